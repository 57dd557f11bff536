#include "shell/Unit1.h"

#include "base/EncodingConversion.h"
#include "base/FileUri.h"
#include "base/Messages.h"
#include "base/ShownPath.h"
#include "base/TextEncoding.h"

#include "conversion/HtmlText.h"
#include "conversion/Recipe.h"
#include "documents/FileNames.h"
#include "documents/ShellLink.h"
#include "documents/TextFiles.h"
#include "platform/BusyCursor.h"
#include "platform/Errors.h"
#include "platform/Fonts.h"
#include "platform/LongWork.h"
#include "platform/MessageBoxes.h"
#include "platform/TApplication.h"
#include "platform/TDropDst.h"
#include "platform/TRichEdit.h"
#include "platform/TShineSpeedButton.h"
#include "platform/TextDialogs.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

#include <sys/stat.h>

namespace {

// The window's colours, in RGB.
const QColor kWindowColor(202, 223, 210);
const QColor kPanelColor(232, 242, 225);
const QColor kPaneColor(244, 245, 233);
const QColor kLabelColor(207, 91, 48);
const QColor kVersionColor(73, 171, 107);
const QColor kButtonFaceColor(202, 218, 240);

constexpr int kFontHeight = 15;
const QSize kClientSize(792, 540);
// The window opens here on the screen rather than centred.
const QPoint kPlaceAtStart(243, 157);

// Repainting of a pane stays suspended until the scope ends, also by an error.
class SuspendedRepaint {
  public:
    explicit SuspendedRepaint(TRichEdit* pane) : pane_(pane) { pane_->BeginUpdate(); }
    ~SuspendedRepaint() { pane_->EndUpdate(); }
    SuspendedRepaint(const SuspendedRepaint&) = delete;
    SuspendedRepaint& operator=(const SuspendedRepaint&) = delete;

  private:
    TRichEdit* pane_;
};

void SetBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void SetTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// After the path in the caption while the file named there is UTF-8.
constexpr char kUtf8CaptionTag[] = " [UTF-8]";

std::string LocalBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), TextOpenDialog1(std::make_unique<TTextOpenDialog>()),
      TextSaveDialog1(std::make_unique<TTextSaveDialog>()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Wendrix"));
    // Task bars and icons name the program, whatever file the caption shows.
    setWindowIconText(QStringLiteral("Wendrix"));
    setFont(MsPGothicFont(kFontHeight));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    SetBackground(client, kWindowColor);
    setCentralWidget(client);

    CreateToolBar(client);
    CreatePanes(client);
    CreateMenus();

    DropDst1 = new TDropDst(this);
    DropDst1->setObjectName(QStringLiteral("DropDst1"));
    connect(DropDst1, &TDropDst::FileDrop, this,
            [this](const QList<QByteArray>& files, const QPoint& point) {
                std::vector<std::string> paths;
                for (const QByteArray& file : files)
                    paths.push_back(file.toStdString());
                TApplication::Instance()->RunHandler([&] { DropDst1FileDrop(paths, point); });
            });

    // The panes keep their fixed size; a smaller window cuts them off.
    resize(kClientSize.width(), kClientSize.height() + menuBar()->sizeHint().height());
}

TForm1::~TForm1() = default;

void TForm1::CreateToolBar(QWidget* client) {
    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, kClientSize.width(), 33);
    SetBackground(Panel1, kPanelColor);

    struct ButtonDesign {
        TShineSpeedButton** field;
        const char* name;
        const char* caption;
        QString hint;
        QRect geometry;
        QColor activeColor;
        QColor activeFontColor;
        void (TForm1::*command)();
    };
    const ButtonDesign designs[] = {
        {&OpenButton,
         "OpenButton",
         "Open",
         QStringLiteral("Text or Html"),
         {24, 4, 49, 25},
         kWindowColor,
         QColor(0, 0, 255),
         &TForm1::OpenButtonClick},
        {&SaveButton,
         "SaveButton",
         "Save",
         QStringLiteral("Text"),
         {88, 4, 49, 25},
         kWindowColor,
         QColor(136, 74, 68),
         &TForm1::SaveButtonClick},
        {&WendrixButton,
         "WendrixButton",
         "Aozora_ToPlainText",
         QStringLiteral("青空文庫ルビ取り"),
         {152, 4, 146, 25},
         kPaneColor,
         QColor(79, 125, 82),
         &TForm1::WendrixButtonClick},
        {&HtmltoButton,
         "HtmltoButton",
         "HTML_ToPlainText",
         QStringLiteral("HTMLタグ取り"),
         {314, 4, 146, 25},
         kWindowColor,
         QColor(0, 64, 0),
         &TForm1::HtmltoButtonClick},
        {&CopyButton,
         "CopyButton",
         "Copy",
         QStringLiteral("Result Copy"),
         {477, 4, 49, 25},
         kWindowColor,
         QColor(136, 74, 68),
         &TForm1::CopyButtonClick},
    };
    for (const ButtonDesign& design : designs) {
        auto* button = new TShineSpeedButton(Panel1);
        button->setObjectName(QString::fromLatin1(design.name));
        button->setText(QString::fromLatin1(design.caption));
        button->setToolTip(design.hint);
        button->setGeometry(design.geometry);
        button->setFocusPolicy(Qt::NoFocus);
        button->UpFrame = false;
        button->ActiveColorsEnabled = true;
        button->Colors.Color = kButtonFaceColor;
        button->ActiveColors.Color = design.activeColor;
        button->setFont(TimesNewRomanFont(kFontHeight));
        button->FontColor = QColor(0, 0, 128);
        button->ActiveFont = MsPGothicFont(kFontHeight);
        button->ActiveFontColor = design.activeFontColor;
        const auto command = design.command;
        connect(button, &QAbstractButton::clicked, this, [this, command] {
            TApplication::Instance()->RunHandler([&] { (this->*command)(); });
        });
        *design.field = button;
    }

    Label1 = new QLabel(QStringLiteral("Wendrix ver1.00"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(545, 12, 226, 15);
    Label1->resize(std::max(Label1->width(), Label1->sizeHint().width()), Label1->height());
    SetTextColor(Label1, kVersionColor);
}

void TForm1::CreatePanes(QWidget* client) {
    Label2 = new QLabel(QStringLiteral("source"), client);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(179, 40, 44, 15);
    SetTextColor(Label2, kLabelColor);

    Label3 = new QLabel(QStringLiteral("result"), client);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(560, 40, 36, 15);
    SetTextColor(Label3, kLabelColor);
    // Labels size themselves to their caption, so a look-alike font that runs a
    // little wider than the one asked for does not cut the word off.
    for (QLabel* label : {Label2, Label3})
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());

    const auto makePane = [&](const char* name, int left) {
        auto* pane = new TRichEdit(client);
        pane->setObjectName(QString::fromLatin1(name));
        pane->setGeometry(left, 61, 363, 457);
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Base, kPaneColor);
        pane->setPalette(palette);
        // The menu's keys must reach the menu even while a pane has the focus.
        pane->installEventFilter(this);
        connect(pane, &TRichEdit::PasteRefused, this, [pane](qsizetype characters) {
            TApplication::Instance()->ShowException(TextTooLargeError(QString::fromStdString(
                messages::PasteTooLarge(static_cast<std::uint64_t>(characters),
                                        static_cast<std::uint64_t>(pane->CharacterLimit())))));
        });
        return pane;
    };
    RichEdit1 = makePane("RichEdit1", 20);
    RichEdit2 = makePane("RichEdit2", 407);
    RichEdit2->SetText("\r\n");
    setTabOrder(RichEdit1, RichEdit2);
}

void TForm1::CreateMenus() {
    const auto addItem = [this](QMenu* menu, const char* name, const QString& caption,
                                const QKeySequence& shortcut, void (TForm1::*command)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, command] {
            TApplication::Instance()->RunHandler([&] { (this->*command)(); });
        });
        return action;
    };

    File1 = menuBar()->addMenu(QStringLiteral("File(&F)"));
    File1->setObjectName(QStringLiteral("File1"));
    Open1 = addItem(File1, "Open1", QStringLiteral("Open(&O)"), QKeySequence(Qt::CTRL | Qt::Key_O),
                    &TForm1::OpenButtonClick);
    SaveS1 = addItem(File1, "SaveS1", QStringLiteral("Save(&S)"),
                     QKeySequence(Qt::CTRL | Qt::Key_S), &TForm1::SaveButtonClick);
    N1 = File1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Exit1 = addItem(File1, "Exit1", QStringLiteral("Exit(&X)"), QKeySequence(Qt::CTRL | Qt::Key_X),
                    &TForm1::Exit1Click);

    EditE1 = menuBar()->addMenu(QStringLiteral("Edit(&E)"));
    EditE1->setObjectName(QStringLiteral("EditE1"));
    AozoraToPlainTextP1 =
        addItem(EditE1, "AozoraToPlainTextP1", QStringLiteral("Aozora_ToPlainText(&P)"),
                QKeySequence(Qt::CTRL | Qt::Key_P), &TForm1::WendrixButtonClick);
    HTMLToPlainTextH1 = addItem(EditE1, "HTMLToPlainTextH1", QStringLiteral("HTML_ToPlainText(&H)"),
                                QKeySequence(Qt::CTRL | Qt::Key_H), &TForm1::HtmltoButtonClick);
    HTMLToTextT1 =
        addItem(EditE1, "HTMLToTextT1", QStringLiteral("HTML_ToText(&T)"),
                QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), &TForm1::HTMLToTextT1Click);
    Copy1 = addItem(EditE1, "Copy1", QStringLiteral("ResultCopy(&R)"),
                    QKeySequence(Qt::CTRL | Qt::Key_R), &TForm1::CopyButtonClick);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // A pane claims Ctrl+X (cut) and other keys before shortcuts are looked up.
    // Declining the claim for the menu's own keys lets the menu win.
    if (event->type() == QEvent::ShortcutOverride &&
        (watched == RichEdit1 || watched == RichEdit2)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction* action :
             {Open1, SaveS1, Exit1, AozoraToPlainTextP1, HTMLToPlainTextH1, HTMLToTextT1, Copy1}) {
            if (action->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Only the tool bar follows the window's width.
    Panel1->setGeometry(0, 0, centralWidget()->width(), Panel1->height());
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!activatedOnce_) {
        activatedOnce_ = true;
        RichEdit1->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void TForm1::ShowAtStart() {
    move(kPlaceAtStart);
    show();
}

void TForm1::Exit1Click() {
    close();
}

void TForm1::WendrixButtonClick() {
    Convert(MarkStrip::AozoraRuby);
}

void TForm1::HtmltoButtonClick() {
    Convert(MarkStrip::HtmlTags);
}

// The reader's text of the page comes out in code page 932 when the page is
// and every character of the text fits it, else in UTF-8, so that nothing is
// lost; a UTF-8 result keeps the source's byte order mark.
void TForm1::HTMLToTextT1Click() {
    BusyCursor busy;
    const TextEncoding encoding = RichEdit1->Encoding();
    const std::string page = RichEdit1->Text();
    RichEdit2->Clear();
    HtmlTextResult result = HtmlToText(page, encoding, {});
    if (result.failure)
        ShowInformationBox(this, QString::fromUtf8(messages::kUnclosedMarkCaption),
                           QString::fromUtf8(messages::kPageNotParsed) + QStringLiteral("\n") +
                               QString::fromStdString(result.failure->reason));
    if (encoding == TextEncoding::Cp932) {
        ConvertedText written = Utf8ToCp932(result.text, Unconvertible::Refuse);
        if (!written.fault) {
            RichEdit2->SetText(written.text, TextEncoding::Cp932);
            return;
        }
    } else if (page.starts_with(kUtf8ByteOrderMark)) {
        result.text.insert(0, kUtf8ByteOrderMark);
    }
    RichEdit2->SetText(result.text, TextEncoding::Utf8);
}

// The result takes the source's encoding (and its byte order mark). The
// result pane changes only once the result is all laid in, so Cancel leaves
// both panes as they were.
void TForm1::Convert(MarkStrip strip) {
    BusyCursor busy;
    LongWork work(this);
    // One buffer goes from the source pane through the strip into the result
    // pane, so that no second copy of a large text is ever held.
    const TextEncoding encoding = RichEdit1->Encoding();
    std::string text = ReadPaneText(work, *RichEdit1, 0.0, 0.2);
    work.Progress().BeginStage(messages::kStageConverting, 0.2, 0.4);
    StripFindings result;
    work.OnWorker([&] { result = ApplyRecipe(strip, text, encoding); });
    // The message is read with the result pane empty; its earlier text comes
    // back if the new one does not go in.
    std::unique_ptr<PaneText> earlier;
    if (result.unclosed) {
        work.HideProgress();
        earlier = RichEdit2->PutAside();
        ShowInformationBox(this, QString::fromUtf8(messages::kUnclosedMarkCaption),
                           QString::fromUtf8(messages::kUnclosedMark));
    }
    try {
        try {
            SetPaneText(work, *RichEdit2, text, encoding, 0.4, 1.0);
        } catch (const std::bad_alloc&) {
            // Where memory is short, the earlier result goes first, so that
            // the new one may fit.
            earlier.reset();
            RichEdit2->Clear();
            SetPaneText(work, *RichEdit2, text, encoding, 0.4, 1.0);
        }
    } catch (...) {
        if (earlier)
            RichEdit2->TakeText(std::move(earlier));
        throw;
    }
}

bool TForm1::IsText(const std::string& path) {
    return IsTextExtension(path);
}

void TForm1::MyTextFileOpen() {
    if (IsShortcutExtension(fileToOpen_))
        fileToOpen_ = ResolveShellLink(fileToOpen_).Path;
    if (!IsText(fileToOpen_))
        return;
    LoadIntoSourcePane(fileToOpen_);
    startupOpenPending_ = false;
}

void TForm1::OpenButtonClick() {
    TextOpenDialog1->Filter = QStringLiteral("Text(*.txt)|*.txt|HTML|*.HTML;*.HTM");
    TextOpenDialog1->FileName = QStringLiteral("*.txt");
    if (!TextOpenDialog1->Execute(this))
        return;
    std::string path = LocalBytes(TextOpenDialog1->FileName);
    // A shortcut picked here opens its target, as one dropped or given at
    // start-up does; one that leads nowhere, or to another shortcut, cannot
    // be opened as a text.
    if (IsShortcutExtension(path)) {
        const std::string target = ResolveShellLink(path).Path;
        if (target.empty() || IsShortcutExtension(target))
            throw FileOpenError(OpenErrorMessage(path));
        path = target;
    }
    SuspendedRepaint suspended(RichEdit1);
    LoadIntoSourcePane(path);
}

void TForm1::LoadIntoSourcePane(const std::string& path) {
    // The file is read whole before anything changes, so a failed open leaves
    // the pane, the caption and the file name as they were, as does Cancel.
    BusyCursor busy;
    LongWork work(this);
    work.Progress().BeginStage(messages::kStageReading, 0.0, 0.3);
    SourceText source;
    work.OnWorker([&] { source = LoadSourceText(path); });
    SetPaneText(work, *RichEdit1, source.text, source.encoding, 0.3, 1.0);
    SetCurrentFileName(path, source.encoding);
    TextSaveDialog1->InitialDir =
        QFile::decodeName(QByteArray::fromStdString(ExtractFilePath(path)));
}

// The caption names the file and, when it is UTF-8, says so; a code page 932
// file shows its bare path, as the window always did.
void TForm1::SetCurrentFileName(const std::string& path, TextEncoding encoding) {
    currentFileName_ = path;
    QString caption = QString::fromStdString(ShownPath(path));
    if (encoding == TextEncoding::Utf8)
        caption += QString::fromUtf8(kUtf8CaptionTag);
    setWindowTitle(caption);
}

void TForm1::DropDst1FileDrop(const std::vector<std::string>& files, const QPoint& /*point*/) {
    if (startupOpenPending_ || files.empty())
        return;
    fileToOpen_ = files.front();
    MyTextFileOpen();
}

void TForm1::OpenStartupArgument(const std::string& argument) {
    std::string path = argument;
    // A desktop may start the program with a URI. Only a local file is
    // opened; any other URI is refused without touching the network. A file
    // that is there under the name as given is that file, whatever it looks
    // like.
    struct stat info {};
    if (LooksLikeUri(argument) && ::lstat(argument.c_str(), &info) != 0) {
        const auto local = LocalPathOfFileUri(argument);
        if (!local)
            throw FileOpenError(OpenErrorMessage(argument));
        path = *local;
    }
    if (!IsTextExtension(path) && !IsShortcutExtension(path))
        return;
    fileToOpen_ = path;
    startupOpenPending_ = true;
    // Cleared whatever the outcome, so that drops work afterwards even when the
    // file was refused or could not be read.
    struct ClearPending {
        bool& flag;
        ~ClearPending() { flag = false; }
    } clearPending{startupOpenPending_};
    MyTextFileOpen();
}

void TForm1::SaveButtonClick() {
    TextSaveDialog1->Filter = QStringLiteral("Text(*.txt)|*.txt|All(*.*)|*.*");
    TextSaveDialog1->FileName = QStringLiteral("*.txt");
    if (!TextSaveDialog1->Execute(this))
        return;
    const std::string path = LocalBytes(TextSaveDialog1->FileName);
    BusyCursor busy;
    LongWork work(this);
    // The result goes to the file as it is encoded, a piece at a time, rather
    // than as one more copy of the whole text.
    OnWorkerWithPaneText(work, *RichEdit2, 0.0, 1.0,
                         [&](const PaneBytes& text) { SaveTextFile(path, text); });
    SetCurrentFileName(path, RichEdit2->Encoding());
}

void TForm1::CopyButtonClick() {
    BusyCursor busy;
    RichEdit2->SelectAll();
    RichEdit2->CopyToClipboard();
    RichEdit2->SetCaretToStart();
}
