#pragma once

// The main window. Text flows one way through it:
//
//   file (Open dialog, drop, start-up argument or its file URI; .lnk followed
//         once; paths kept as the system's bytes, shown readably)
//     -> RichEdit1, the source pane (line breaks unified, bytes kept as they
//        are, code page 932 or UTF-8 as DetectEncoding finds)
//     -> NormalizeLineBreaks -> StripAozoraRuby or StripHtmlTags
//     -> RichEdit2, the result pane, in the source pane's encoding
//     -> file (Save dialog, replaced through a new file where it can be) or
//        clipboard (Copy)
//
// Every command is a handler below, run through the application object, which
// shows in its error box whatever a platform operation raised. The document
// state is the three fields at the end.

#include "conversion/Recipe.h"

#include <QByteArray>
#include <QList>
#include <QMainWindow>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPoint;
class TDropDst;
class TRichEdit;
class TShineSpeedButton;
class TTextOpenDialog;
class TTextSaveDialog;

class TForm1 : public QMainWindow {
    Q_OBJECT

  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The start-up step: offers the program's first argument, as the bytes
    // the system gave, to the opening logic. A "file:" URI stands for its
    // path; any other URI is a file that cannot be opened. An error it raises
    // propagates to the caller.
    void OpenStartupArgument(const std::string& argument);
    // Shows the window at its place on the screen, in its fixed size.
    void ShowAtStart();

    // The commands, each named after the control that fires it and the event.
    // Open (Ctrl+O): a file chosen in the open dialog into the source pane,
    // whatever its extension.
    void OpenButtonClick();
    // Save (Ctrl+S): the result pane, byte for byte, to a file named in the
    // save dialog.
    void SaveButtonClick();
    // Aozora_ToPlainText (Ctrl+P): StripAozoraRuby on the source pane.
    void WendrixButtonClick();
    // HTML_ToPlainText (Ctrl+H): StripHtmlTags on the source pane.
    void HtmltoButtonClick();
    // HTML_ToText (Ctrl+Shift+H): the reader's text of the page in the
    // source pane (HtmlToText), UTF-8 where code page 932 would lose some.
    void HTMLToTextT1Click();
    // Copy, ResultCopy (Ctrl+R): the result pane's text to the clipboard.
    void CopyButtonClick();
    // Exit (Ctrl+X): closes the window, which ends the program.
    void Exit1Click();
    // Files dropped on the window: the first one goes to MyTextFileOpen,
    // unless the start-up argument is still being opened.
    void DropDst1FileDrop(const std::vector<std::string>& files, const QPoint& point);

    // Opens FileToOpen: a shortcut is followed once to its target, and a file
    // with a text extension is loaded into the source pane; anything else is
    // passed over.
    void MyTextFileOpen();
    // Whether the path ends in one of the text extensions (.txt .TXT .htm .html).
    static bool IsText(const std::string& path);

    // Paths as the bytes of the file names.
    const std::string& CurrentFileName() const { return currentFileName_; }
    const std::string& FileToOpen() const { return fileToOpen_; }
    bool StartupOpenPending() const { return startupOpenPending_; }

    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    TRichEdit* RichEdit1 = nullptr;
    TRichEdit* RichEdit2 = nullptr;
    TShineSpeedButton* OpenButton = nullptr;
    TShineSpeedButton* SaveButton = nullptr;
    TShineSpeedButton* WendrixButton = nullptr;
    TShineSpeedButton* HtmltoButton = nullptr;
    TShineSpeedButton* CopyButton = nullptr;
    QMenu* File1 = nullptr;
    QMenu* EditE1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* SaveS1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* AozoraToPlainTextP1 = nullptr;
    QAction* HTMLToPlainTextH1 = nullptr;
    QAction* HTMLToTextT1 = nullptr;
    QAction* Copy1 = nullptr;
    TDropDst* DropDst1 = nullptr;
    std::unique_ptr<TTextOpenDialog> TextOpenDialog1;
    std::unique_ptr<TTextSaveDialog> TextSaveDialog1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void CreatePanes(QWidget* client);
    void CreateToolBar(QWidget* client);
    void CreateMenus();
    // The recipe (conversion/Recipe.h) with `strip`, from the source pane to the result pane.
    void Convert(MarkStrip strip);
    void LoadIntoSourcePane(const std::string& path);
    void SetCurrentFileName(const std::string& path, TextEncoding encoding);

    std::string currentFileName_;
    std::string fileToOpen_;
    bool startupOpenPending_ = false;
    bool activatedOnce_ = false;
};
