#pragma once

// The main window. Text flows one way through it:
//
//   file (Open dialog, drop, start-up argument; .lnk followed once)
//     -> RichEdit1, the source pane (line breaks unified, bytes kept as they
//        are, code page 932 or UTF-8 as DetectEncoding finds)
//     -> NormalizeLineBreaks -> StripAozoraRuby or StripHtmlTags
//     -> RichEdit2, the result pane, in the source pane's encoding
//     -> file (Save dialog, written atomically) or clipboard (Copy)
//
// Every command is a handler below, run through the application object, which
// shows in its error box whatever a platform operation raised. The document
// state is the three fields at the end.

#include "conversion/Markup.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>
#include <string_view>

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

    // The start-up step: offers the program's first argument to the opening
    // logic. An error it raises propagates to the caller.
    void OpenStartupArgument(const QString& argument);
    // Shows the window at its designed place and size.
    void ShowAtStart();

    void OpenButtonClick();
    void SaveButtonClick();
    void WendrixButtonClick();
    void HtmltoButtonClick();
    void CopyButtonClick();
    void Exit1Click();
    void DropDst1FileDrop(const QStringList& files, const QPoint& point);
    void FormCreate();

    void MyTextFileOpen();
    static bool IsText(const QString& path);

    const QString& CurrentFileName() const { return currentFileName_; }
    const QString& FileToOpen() const { return fileToOpen_; }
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
    void Convert(StripResult (*strip)(std::string_view, TextEncoding));
    void LoadIntoSourcePane(const QString& path);
    void SetCurrentFileName(const QString& path, TextEncoding encoding);

    QString currentFileName_;
    QString fileToOpen_;
    bool startupOpenPending_ = false;
    bool activatedOnce_ = false;
};
