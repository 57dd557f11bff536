#include "platform/TApplication.h"

#include "base/Messages.h"
#include "base/WorkProgress.h"

#include "platform/AppHint.h"
#include "platform/Errors.h"
#include "platform/Fonts.h"
#include "platform/MessageBoxes.h"

#include <new>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    InstallFontSubstitutes();
    hints_ = std::make_unique<TAppHintN>();
    title_ = applicationName();
}

// The balloon is a top-level widget, so it has to go while the application
// object still stands.
TApplication::~TApplication() = default;

TApplication* TApplication::Instance() {
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

void TApplication::SetTitle(const QString& title) {
    title_ = title;
    // Not the display name: Qt would append it to every window caption, and
    // the main window's caption must show exactly what the window sets.
    setApplicationName(title);
}

bool TApplication::RunHandler(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (const WorkCancelled&) {
        // The user stopped the command; there is nothing to tell.
    } catch (const WendrixError& error) {
        ShowException(error);
    } catch (const std::bad_alloc&) {
        ShowErrorBox(title_, ErrorBoxText(QString::fromUtf8(messages::OutOfMemory())));
    } catch (const std::exception& error) {
        ShowErrorBox(title_, ErrorBoxText(QString::fromUtf8(error.what())));
    }
    return false;
}

void TApplication::ShowException(const WendrixError& error) {
    ShowErrorBox(title_, ErrorBoxText(error.Message()));
}

QString TApplication::ErrorBoxText(const QString& message) {
    if (message.isEmpty())
        return message;
    // Every character outside ASCII encodes to a lead byte of 0x80 or more in
    // code page 932, so only an ASCII last character can sort at or before
    // the full stop. A surrogate pair ends in a low surrogate, which is not
    // ASCII either.
    const char16_t last = message.back().unicode();
    if (last < 0x80 && last <= u'.')
        return message;
    return message + u'.';
}
