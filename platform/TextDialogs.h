#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QFileDialog;
class QWidget;

// Windows writes a dialog's filter as "Description|patterns|Description|patterns"
// with the patterns of one entry separated by ";". These turn it into what Qt's
// file dialog understands.
namespace textfilter {

struct Entry {
    QString description;
    QStringList patterns;
};

// An unpaired description at the end names no patterns, so it is dropped.
QList<Entry> Parse(const QString& filter);

// One Qt name filter per entry, "Description (pattern pattern)", with "*.*"
// widened to "*" so that names without a dot are listed too.
QStringList QtNameFilters(const QString& filter);

// The entry's first pattern from its first "." on, without the dot: "*.txt"
// gives "txt", "*.*" gives "*", a pattern without a dot gives nothing.
// `index` is 1-based; an index outside the list means the first entry.
QString DefaultExtension(const QString& filter, int index);

} // namespace textfilter

// The shared part of the open and save dialogs: Qt's own file dialog, taking
// its filter as a "Description|patterns" list and its folder and name as
// fields, with a "Preview(&P)" box that shows the start of the selected file
// as code page 932 or UTF-8 text, whichever loading would take it for.
class TTextDialog {
  public:
    virtual ~TTextDialog();

    QString Filter;
    QString FileName;
    QString InitialDir;
    // 1-based. The entry selected when the dialog opens; after a confirmed
    // choice, the entry that was selected at that moment.
    int FilterIndex = 1;
    bool Preview = false;
    QString Title;

    // After a confirmed choice, its full path as the system's bytes; FileName
    // then shows it as the caption would (a name that is no UTF-8, listed by
    // the open dialog, has no exact QString).
    std::string FileNameBytes;

    // True on a confirmed choice, whose full path is then in FileName and
    // FileNameBytes.
    bool Execute(QWidget* parent);

    // The next Execute of any of these dialogs hands its fully configured,
    // shown dialog to `answer` instead of waiting for the user; `answer`
    // drives it (selects a filter, types a name, accepts or rejects).
    static void SetNextAnswer(std::function<void(QFileDialog&)> answer);

  protected:
    enum class Purpose { Open, Save };
    explicit TTextDialog(Purpose purpose);

  private:
    Purpose purpose_;
};

class TTextOpenDialog : public TTextDialog {
  public:
    TTextOpenDialog();
};

class TTextSaveDialog : public TTextDialog {
  public:
    TTextSaveDialog();
};
