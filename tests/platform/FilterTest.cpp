#include "DialogDriver.h"
#include "platform/TextDialogs.h"
#include "tests/support/DialogFilters.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ConversionCase {
    const char* name;
    QString filter;
    QStringList nameFilters;
    QStringList shown; // the entries as the dialog's type box lists them
};

void PrintTo(const ConversionCase& c, std::ostream* os) {
    *os << c.name;
}

class FilterConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(FilterConversion, GivesQtNameFiltersThatShowTheDescription) {
    const ConversionCase& c = GetParam();
    EXPECT_EQ(textfilter::QtNameFilters(c.filter), c.nameFilters);

    QStringList shown;
    QStringList dialogFilters;
    TTextOpenDialog dialog;
    dialog.Filter = c.filter;
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        dialogFilters = fileDialog.nameFilters();
        auto* types = fileDialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        fileDialog.reject();
    });
    dialog.Execute(nullptr);
    EXPECT_EQ(dialogFilters, c.nameFilters);
    EXPECT_EQ(shown, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Filters, FilterConversion,
                         testing::Values(ConversionCase{"OpenCommand",
                                                        kOpenFilter,
                                                        {"Text(*.txt) (*.txt)",
                                                         "HTML (*.HTML *.HTM)"},
                                                        {"Text(*.txt)", "HTML"}},
                                         ConversionCase{"SaveCommand",
                                                        kSaveFilter,
                                                        {"Text(*.txt) (*.txt)", "All(*.*) (*)"},
                                                        {"Text(*.txt)", "All(*.*)"}},
                                         ConversionCase{"UnpairedDescriptionDropped",
                                                        "Text|*.txt|Orphan",
                                                        {"Text (*.txt)"},
                                                        {"Text"}},
                                         ConversionCase{"SpacesAroundPatterns",
                                                        "Documents (old)|*.doc ; *.txt",
                                                        {"Documents (old) (*.doc *.txt)"},
                                                        {"Documents (old)"}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ExtensionCase {
    const char* name;
    QString filter;
    int index;
    QString extension;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) {
    *os << c.name;
}

class DefaultExtensionOfEntry : public testing::TestWithParam<ExtensionCase> {};

TEST_P(DefaultExtensionOfEntry, IsFirstPatternFromItsFirstDot) {
    const ExtensionCase& c = GetParam();
    EXPECT_EQ(textfilter::DefaultExtension(c.filter, c.index), c.extension);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, DefaultExtensionOfEntry,
    testing::Values(ExtensionCase{"Text", kOpenFilter, 1, "txt"},
                    ExtensionCase{"Html", kOpenFilter, 2, "HTML"},
                    ExtensionCase{"All", kSaveFilter, 2, "*"},
                    ExtensionCase{"IndexPastEndMeansFirst", kSaveFilter, 3, "txt"},
                    ExtensionCase{"IndexZeroMeansFirst", kOpenFilter, 0, "txt"},
                    ExtensionCase{"TwoDots", "Archive|*.tar.gz;*.tgz", 1, "tar.gz"},
                    ExtensionCase{"NoDot", "Everything|*", 1, ""},
                    ExtensionCase{"EmptyFilter", "", 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ListingCase {
    const char* name;
    QString filter;
    int index;
    QStringList listed;
};

void PrintTo(const ListingCase& c, std::ostream* os) {
    *os << c.name;
}

class ListingUnderEntry : public testing::TestWithParam<ListingCase> {};

// Windows matches patterns without regard to case, and "*.*" lists every file.
TEST_P(ListingUnderEntry, ShowsTheFilesThatMatch) {
    const ListingCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"README", "a.txt", "b.HTM", "c.html", "d.htm.bak"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QStringList listed;
    TTextOpenDialog dialog;
    dialog.Filter = c.filter;
    dialog.FilterIndex = c.index;
    dialog.InitialDir = dir.path();
    TTextDialog::SetNextAnswer([&](QFileDialog& fileDialog) {
        listed = dialogdriver::ListedNames(fileDialog);
        fileDialog.reject();
    });
    dialog.Execute(nullptr);
    listed.sort();
    EXPECT_EQ(listed, c.listed);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, ListingUnderEntry,
    testing::Values(
        ListingCase{"Text", kOpenFilter, 1, {"a.txt"}},
        ListingCase{"Html", kOpenFilter, 2, {"b.HTM", "c.html"}},
        ListingCase{"All", kSaveFilter, 2, {"README", "a.txt", "b.HTM", "c.html", "d.htm.bak"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
