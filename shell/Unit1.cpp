#include "shell/Unit1.h"

#include "base/Messages.h"
#include "base/TextEncoding.h"

#include "conversion/LineBreaks.h"
#include "documents/FileNames.h"
#include "documents/ShellLink.h"
#include "documents/TextFiles.h"
#include "platform/BusyCursor.h"
#include "platform/Errors.h"
#include "platform/Fonts.h"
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

namespace {

// Colours as the window was designed, in RGB.
const QColor windowColor(202, 223, 210);
const QColor panelColor(232, 242, 225);
const QColor paneColor(244, 245, 233);
const QColor labelColor(207, 91, 48);
const QColor versionColor(73, 171, 107);
const QColor buttonFaceColor(202, 218, 240);

constexpr int fontHeight = 15;
const QSize clientSize(792, 540);
const QPoint designedPlace(243, 157);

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

void setBackground(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// After the path in the caption while the file named there is UTF-8.
constexpr char utf8CaptionTag[] = " [UTF-8]";

QByteArray localBytes(const QString& path) {
    return QFile::encodeName(path);
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), TextOpenDialog1(std::make_unique<TTextOpenDialog>()),
      TextSaveDialog1(std::make_unique<TTextSaveDialog>()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Wendrix"));
    setFont(MsPGothicFont(fontHeight));

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setBackground(client, windowColor);
    setCentralWidget(client);

    CreateToolBar(client);
    CreatePanes(client);
    CreateMenus();

    DropDst1 = new TDropDst(this);
    DropDst1->setObjectName(QStringLiteral("DropDst1"));
    connect(DropDst1, &TDropDst::FileDrop, this,
            [this](const QStringList& files, const QPoint& point) {
                TApplication::Instance()->RunHandler([&] { DropDst1FileDrop(files, point); });
            });

    // The panes keep their designed size; a smaller window cuts them off.
    resize(clientSize.width(), clientSize.height() + menuBar()->sizeHint().height());
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::CreateToolBar(QWidget* client) {
    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, clientSize.width(), 33);
    setBackground(Panel1, panelColor);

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
         windowColor,
         QColor(0, 0, 255),
         &TForm1::OpenButtonClick},
        {&SaveButton,
         "SaveButton",
         "Save",
         QStringLiteral("Text"),
         {88, 4, 49, 25},
         windowColor,
         QColor(136, 74, 68),
         &TForm1::SaveButtonClick},
        {&WendrixButton,
         "WendrixButton",
         "Aozora_ToPlainText",
         QStringLiteral("青空文庫ルビ取り"),
         {152, 4, 146, 25},
         paneColor,
         QColor(79, 125, 82),
         &TForm1::WendrixButtonClick},
        {&HtmltoButton,
         "HtmltoButton",
         "HTML_ToPlainText",
         QStringLiteral("HTMLタグ取り"),
         {314, 4, 146, 25},
         windowColor,
         QColor(0, 64, 0),
         &TForm1::HtmltoButtonClick},
        {&CopyButton,
         "CopyButton",
         "Copy",
         QStringLiteral("Result Copy"),
         {477, 4, 49, 25},
         windowColor,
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
        button->Colors.Color = buttonFaceColor;
        button->ActiveColors.Color = design.activeColor;
        button->PressedColors.Color = button->palette().color(QPalette::Light);
        button->setFont(TimesNewRomanFont(fontHeight));
        button->FontColor = QColor(0, 0, 128);
        button->ActiveFont = MsPGothicFont(fontHeight);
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
    setTextColor(Label1, versionColor);
}

void TForm1::CreatePanes(QWidget* client) {
    Label2 = new QLabel(QStringLiteral("source"), client);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(179, 40, 44, 15);
    setTextColor(Label2, labelColor);

    Label3 = new QLabel(QStringLiteral("result"), client);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(560, 40, 36, 15);
    setTextColor(Label3, labelColor);
    // Labels size themselves to their caption, so a look-alike font that runs a
    // little wider than the designed one does not cut the word off.
    for (QLabel* label : {Label2, Label3})
        label->resize(std::max(label->width(), label->sizeHint().width()), label->height());

    const auto makePane = [&](const char* name, int left) {
        auto* pane = new TRichEdit(client);
        pane->setObjectName(QString::fromLatin1(name));
        pane->setGeometry(left, 61, 363, 457);
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Base, paneColor);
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
             {Open1, SaveS1, Exit1, AozoraToPlainTextP1, HTMLToPlainTextH1, Copy1}) {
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
    move(designedPlace);
    show();
}

void TForm1::FormCreate() {}

void TForm1::Exit1Click() {
    close();
}

void TForm1::WendrixButtonClick() {
    Convert([](std::string_view text, TextEncoding encoding) {
        return StripAozoraRuby(text, encoding);
    });
}

void TForm1::HtmltoButtonClick() {
    // "<" and ">" are never part of another character in either encoding, so
    // tags are found byte by byte in both.
    Convert([](std::string_view text, TextEncoding) { return StripHtmlTags(text); });
}

// The result takes the source's encoding. A UTF-8 byte order mark is no text:
// it stays out of the conversion and goes in front of the result.
void TForm1::Convert(StripResult (*strip)(std::string_view, TextEncoding)) {
    BusyCursor busy;
    const TextEncoding encoding = RichEdit1->Encoding();
    std::string text = RichEdit1->Text();
    const bool byteOrderMark =
        encoding == TextEncoding::Utf8 && text.starts_with(kUtf8ByteOrderMark);
    if (byteOrderMark)
        text.erase(0, kUtf8ByteOrderMark.size());
    const std::string source = NormalizeLineBreaks(text);
    RichEdit2->Clear();
    StripResult result = strip(source, encoding);
    if (result.unclosed)
        ShowInformationBox(this, QString::fromUtf8(messages::UnclosedMarkCaption),
                           QString::fromUtf8(messages::UnclosedMark));
    if (byteOrderMark)
        result.text.insert(0, kUtf8ByteOrderMark);
    RichEdit2->SetText(result.text, encoding);
}

bool TForm1::IsText(const QString& path) {
    return IsTextExtension(localBytes(path).toStdString());
}

void TForm1::MyTextFileOpen() {
    if (IsShortcutExtension(localBytes(fileToOpen_).toStdString())) {
        const TShellOptions link = ResolveShellLink(localBytes(fileToOpen_).toStdString());
        fileToOpen_ = QFile::decodeName(QByteArray::fromStdString(link.Path));
    }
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
    SuspendedRepaint suspended(RichEdit1);
    LoadIntoSourcePane(TextOpenDialog1->FileName);
}

void TForm1::LoadIntoSourcePane(const QString& path) {
    // The file is read whole before anything changes, so a failed open leaves
    // the pane, the caption and the file name as they were.
    BusyCursor busy;
    const SourceText source = LoadSourceText(path);
    RichEdit1->SetText(source.text, source.encoding);
    SetCurrentFileName(path, source.encoding);
    TextSaveDialog1->InitialDir = QFile::decodeName(
        QByteArray::fromStdString(ExtractFilePath(localBytes(path).toStdString())));
}

// The caption names the file and, when it is UTF-8, says so; a code page 932
// file shows its bare path, as the window always did.
void TForm1::SetCurrentFileName(const QString& path, TextEncoding encoding) {
    currentFileName_ = path;
    setWindowTitle(encoding == TextEncoding::Utf8 ? path + QString::fromUtf8(utf8CaptionTag)
                                                  : path);
}

void TForm1::DropDst1FileDrop(const QStringList& files, const QPoint& /*point*/) {
    if (startupOpenPending_ || files.isEmpty())
        return;
    fileToOpen_ = files.first();
    MyTextFileOpen();
    startupOpenPending_ = false;
}

void TForm1::OpenStartupArgument(const QString& argument) {
    const std::string path = localBytes(argument).toStdString();
    if (!IsTextExtension(path) && !IsShortcutExtension(path))
        return;
    fileToOpen_ = argument;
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
    const QString path = TextSaveDialog1->FileName;
    BusyCursor busy;
    SaveTextFile(path, RichEdit2->Text());
    SetCurrentFileName(path, RichEdit2->Encoding());
}

void TForm1::CopyButtonClick() {
    RichEdit2->SelectAll();
    RichEdit2->CopyToClipboard();
    RichEdit2->SetCaretToStart();
}
