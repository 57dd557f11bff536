#include "platform/TextDialogs.h"

#include "base/CharacterBoundary.h"
#include "base/DisplayCodec.h"
#include "base/Messages.h"
#include "base/RegularFile.h"
#include "base/ShownPath.h"
#include "base/TextEncoding.h"
#include "base/Utf8.h"
#include "platform/ForeignNameRows.h"
#include "platform/MessageBoxes.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include <string_view>
#include <utility>

namespace textfilter {

QList<Entry> Parse(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QList<Entry> entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        Entry entry{parts[i], {}};
        for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty())
                entry.patterns << trimmed;
        }
        entries << entry;
    }
    return entries;
}

QStringList QtNameFilters(const QString& filter) {
    QStringList nameFilters;
    for (const Entry& entry : Parse(filter)) {
        QStringList patterns;
        for (const QString& pattern : entry.patterns) {
            // On Windows "*.*" also lists names without a dot; Qt's wildcard
            // would demand one.
            patterns << (pattern == u"*.*" ? QStringLiteral("*") : pattern);
        }
        // Qt takes the patterns from the last parentheses and, with
        // HideNameFilterDetails, shows only what stands before them, so the
        // entry reads exactly as the description. It also collapses runs of
        // spaces; doing that here lets the selected filter be found again.
        nameFilters
            << QStringLiteral("%1 (%2)").arg(entry.description, patterns.join(u' ')).simplified();
    }
    return nameFilters;
}

QString DefaultExtension(const QString& filter, int index) {
    const QList<Entry> entries = Parse(filter);
    if (entries.isEmpty())
        return {};
    const Entry& entry = (index >= 1 && index <= entries.size()) ? entries[index - 1] : entries[0];
    if (entry.patterns.isEmpty())
        return {};
    const QString& first = entry.patterns.first();
    const qsizetype dot = first.indexOf(u'.');
    return dot < 0 ? QString() : first.mid(dot + 1);
}

} // namespace textfilter

namespace {

constexpr std::uint64_t kPreviewBytes = 4096;

std::function<void(QFileDialog&)>& NextAnswer() {
    static std::function<void(QFileDialog&)> answer;
    return answer;
}

// Cutting the file at a fixed size may split a character; its first bytes
// would show as a stray replacement mark at the end.
std::string_view WithoutSplitCharacter(std::string_view bytes, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8)
        return bytes.substr(0, bytes.size() - utf8::CutOffEndLength(bytes));
    size_t i = 0;
    while (i < bytes.size()) {
        if (!cp932::IsLeadByte(static_cast<unsigned char>(bytes[i])))
            ++i;
        else if (i + 1 == bytes.size())
            return bytes.substr(0, i);
        else
            i += 2;
    }
    return bytes;
}

// Only regular files are read: opening a FIFO would wait for a writer and a
// device may never end. The encoding is found in what is read, as loading
// finds it in the whole file; a UTF-8 byte order mark is not shown.
QString ReadPreview(const QString& path) {
    const std::string name = QFile::encodeName(path).toStdString();
    const FileRead file = ReadRegularFile(name, kPreviewBytes, OverLimit::TakePrefix);
    if (file.status != ReadStatus::Ok)
        return {};
    const TextEncoding encoding = DetectEncoding(file.bytes, name);
    std::string_view bytes = file.bytes;
    if (encoding == TextEncoding::Utf8 && bytes.starts_with(kUtf8ByteOrderMark))
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    const std::u16string text = Decode(WithoutSplitCharacter(bytes, encoding), encoding);
    QString shown = QString::fromStdU16String(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

// The check box and the text area below the file list. The area follows the
// dialog's current file while the box is ticked.
class PreviewPanel : public QWidget {
  public:
    PreviewPanel(QFileDialog& dialog, bool ticked) : QWidget(&dialog) {
        box_ = new QCheckBox(QStringLiteral("Preview(&P)"), this);
        box_->setObjectName(QStringLiteral("previewCheck"));
        text_ = new QPlainTextEdit(this);
        text_->setObjectName(QStringLiteral("previewText"));
        text_->setReadOnly(true);
        text_->setLineWrapMode(QPlainTextEdit::NoWrap);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(box_, 0, Qt::AlignLeft);
        layout->addWidget(text_);

        box_->setChecked(ticked);
        text_->setVisible(ticked);
        connect(box_, &QCheckBox::toggled, this, [this](bool on) {
            text_->setVisible(on);
            Refresh();
        });
        connect(&dialog, &QFileDialog::currentChanged, this, [this](const QString& path) {
            current_ = path;
            Refresh();
        });
    }

    bool Ticked() const { return box_->isChecked(); }

  private:
    void Refresh() { text_->setPlainText(box_->isChecked() ? ReadPreview(current_) : QString()); }

    QCheckBox* box_;
    QPlainTextEdit* text_;
    QString current_;
};

bool HasWildcard(const QString& name) {
    return name.contains(u'*') || name.contains(u'?');
}

// Windows takes a name with wildcards in the name field as a filter for the
// list rather than as the choice; Qt's dialog would return "<dir>/*.txt" as a
// file name and a save would create a file of that name. But "*" and "?" are
// legal in names here: a name that names an existing file is that file.
class WindowsLikeFileDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

    // The added rows go before Qt's children do: the file system model they
    // stand on is deleted first, while the views may still read them.
    ~WindowsLikeFileDialog() override {
        if (foreignRows_) {
            setProxyModel(nullptr);
            delete foreignRows_;
        }
    }
    WindowsLikeFileDialog(const WindowsLikeFileDialog&) = delete;
    WindowsLikeFileDialog& operator=(const WindowsLikeFileDialog&) = delete;

    // The file taken by a wildcard name, when Qt's own choice was bypassed.
    const QString& NamedFile() const { return namedFile_; }
    // The file chosen among the names that are not UTF-8, as the system's bytes.
    const QByteArray& ForeignFile() const { return foreignFile_; }

    // Lists the files whose names are not UTF-8 with the others, and lets
    // them be chosen: picked in the list, they fill the name field, and
    // confirmed, named there or activated, they are the dialog's choice.
    void ListForeignNames() {
        foreignRows_ = new ForeignNameRows(this);
        setProxyModel(foreignRows_);
        if (auto* model = findChild<QFileSystemModel*>())
            connect(model, &QFileSystemModel::rootPathChanged, this,
                    [this] { foreignRows_->Refresh(); });
        connect(this, &QFileDialog::filterSelected, this, [this] { foreignRows_->Refresh(); });
        for (const char* name : {"listView", "treeView"}) {
            auto* view = findChild<QAbstractItemView*>(QString::fromLatin1(name));
            if (!view)
                continue;
            view->installEventFilter(this);
            view->viewport()->installEventFilter(this);
            if (name == std::string_view("listView"))
                connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                        [this](const QModelIndex& current) {
                            auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                            if (nameEdit && foreignRows_->IsForeign(current))
                                nameEdit->setText(
                                    current.sibling(current.row(), 0).data().toString());
                        });
        }
        foreignRows_->Refresh();
    }

    void accept() override {
        const auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QString typed = nameEdit ? nameEdit->text() : QString();
        if (foreignRows_ && !typed.contains(u'/')) {
            foreignFile_ = foreignRows_->NameBytes(typed);
            if (!foreignFile_.isEmpty()) {
                QDialog::accept();
                return;
            }
        }
        if (!HasWildcard(typed)) {
            const QStringList chosen = selectedFiles();
            if (!chosen.isEmpty() && !MayReplace(chosen.first()))
                return;
            QFileDialog::accept();
            return;
        }
        const QString named = ExistingFileNamed(typed);
        if (!named.isEmpty()) {
            if (!MayReplace(named))
                return;
            namedFile_ = named;
            QDialog::accept();
            return;
        }
        if (auto* model = findChild<QFileSystemModel*>()) {
            QStringList patterns;
            for (const QString& pattern :
                 typed.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts))
                patterns << (pattern == u"*.*" ? QStringLiteral("*") : pattern);
            model->setNameFilters(patterns);
            if (foreignRows_)
                foreignRows_->Refresh();
        }
    }

  protected:
    // Qt's dialog takes an activated row for a folder to go into or a file
    // it knows by its path; an added row is neither, so it is taken here.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (foreignRows_ &&
            (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::KeyPress)) {
            QAbstractItemView* view = qobject_cast<QAbstractItemView*>(watched);
            if (!view && watched->parent())
                view = qobject_cast<QAbstractItemView*>(watched->parent());
            QModelIndex index;
            if (view && event->type() == QEvent::MouseButtonDblClick)
                index = view->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            else if (view && (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return ||
                              static_cast<QKeyEvent*>(event)->key() == Qt::Key_Enter))
                index = view->currentIndex();
            if (foreignRows_->IsForeign(index)) {
                if (auto* nameEdit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    nameEdit->setText(index.sibling(index.row(), 0).data().toString());
                accept();
                return true;
            }
        }
        return QFileDialog::eventFilter(watched, event);
    }

  private:
    // A save onto a file that is there asks first; No leaves the file alone
    // and the dialog open for another name. A folder is not asked about: the
    // dialog goes into it.
    bool MayReplace(const QString& path) {
        if (acceptMode() != QFileDialog::AcceptSave)
            return true;
        const QFileInfo info(path);
        if ((!info.exists() && !info.isSymLink()) || info.isDir())
            return true;
        const std::string name = QFile::encodeName(path).toStdString();
        return AskYesNo(this, QCoreApplication::applicationName(),
                        QString::fromStdString(messages::OverwriteQuestion(name)));
    }

    // The file that `typed` names, read from the dialog's folder, first with
    // the default extension added as Qt adds it to a name without a dot, then
    // as typed; empty when neither is a file.
    QString ExistingFileNamed(const QString& typed) const {
        const QString path = QDir(directory()).absoluteFilePath(typed);
        QStringList candidates;
        if (!defaultSuffix().isEmpty() && !QFileInfo(path).fileName().contains(u'.'))
            candidates << path + u'.' + defaultSuffix();
        candidates << path;
        for (const QString& candidate : candidates) {
            const QFileInfo info(candidate);
            if (info.exists() && !info.isDir())
                return QDir::cleanPath(info.absoluteFilePath());
        }
        return {};
    }

    QString namedFile_;
    QByteArray foreignFile_;
    ForeignNameRows* foreignRows_ = nullptr;
};

// Windows hands back the target of a shortcut chosen in the open dialog; a
// symbolic link is this platform's shortcut. A dangling link stays as chosen.
QString FollowLinks(const QString& path) {
    constexpr int kMaxHops = 40;
    QFileInfo info(path);
    for (int hops = 0; info.isSymLink() && hops < kMaxHops; ++hops)
        info.setFile(info.symLinkTarget());
    return info.exists() && !info.isSymLink() ? info.absoluteFilePath() : path;
}

} // namespace

TTextDialog::TTextDialog(Purpose purpose) : purpose_(purpose) {}

TTextDialog::~TTextDialog() = default;

TTextOpenDialog::TTextOpenDialog() : TTextDialog(Purpose::Open) {}

TTextSaveDialog::TTextSaveDialog() : TTextDialog(Purpose::Save) {}

void TTextDialog::SetNextAnswer(std::function<void(QFileDialog&)> answer) {
    NextAnswer() = std::move(answer);
}

bool TTextDialog::Execute(QWidget* parent) {
    WindowsLikeFileDialog dialog(parent);
    // The question before replacing a file is the dialog's own (MayReplace),
    // in the program's words, not Qt's.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite |
                      QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(purpose_ == Purpose::Open ? QFileDialog::AcceptOpen
                                                   : QFileDialog::AcceptSave);
    dialog.setSizeGripEnabled(true);
    if (!Title.isEmpty())
        dialog.setWindowTitle(Title);
    if (!InitialDir.isEmpty() && QFileInfo(InitialDir).isDir())
        dialog.setDirectory(InitialDir);

    const QStringList nameFilters = textfilter::QtNameFilters(Filter);
    const int index = (FilterIndex >= 1 && FilterIndex <= nameFilters.size()) ? FilterIndex : 1;
    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        dialog.selectNameFilter(nameFilters[index - 1]);
    }
    // Qt keeps the suffix it is given when the user picks another filter, as
    // Windows keeps the default extension of the entry selected at opening.
    // "*" (from "*.*") means "as typed".
    const QString extension = textfilter::DefaultExtension(Filter, index);
    if (extension != u"*")
        dialog.setDefaultSuffix(extension);

    // selectFile() would read "*.txt" as a file to look up in the current
    // folder; the field is to show the text as it is.
    if (auto* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        nameEdit->setText(FileName);

    if (purpose_ == Purpose::Open)
        dialog.ListForeignNames();

    auto* preview = new PreviewPanel(dialog, Preview);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(preview, grid->rowCount(), 0, 1, grid->columnCount());

    if (auto answer = std::exchange(NextAnswer(), nullptr)) {
        QTimer::singleShot(0, &dialog, [&dialog, answer = std::move(answer)] {
            answer(dialog);
            // An answer that leaves the dialog open would hang the caller.
            if (dialog.isVisible())
                dialog.reject();
        });
    }
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    Preview = preview->Ticked();
    if (!confirmed)
        return false;

    if (!dialog.ForeignFile().isEmpty()) {
        FileNameBytes = dialog.ForeignFile().toStdString();
        FileName = QString::fromStdString(ShownPath(FileNameBytes));
    } else {
        QString chosen = dialog.NamedFile();
        if (chosen.isEmpty()) {
            const QStringList selected = dialog.selectedFiles();
            if (selected.isEmpty())
                return false;
            chosen = selected.first();
        }
        FileName = purpose_ == Purpose::Open ? FollowLinks(chosen) : chosen;
        FileNameBytes = QFile::encodeName(FileName).toStdString();
    }
    // With the details hidden, Qt reports the selected filter as the text
    // shown, which two entries may share; the position in the box is exact.
    if (const auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        types && types->currentIndex() >= 0 && types->currentIndex() < nameFilters.size())
        FilterIndex = types->currentIndex() + 1;
    return true;
}
