#include "shell/Startup.h"

#include "platform/TApplication.h"
#include "shell/Unit1.h"

#include <QTimer>

int RunWendrix(TApplication& application, const std::string& firstArgument) {
    TForm1 form;
    if (!application.RunHandler([&] { form.ShowAtStart(); }))
        return 1;
    // The window is on the screen at once; the start-up file comes in once
    // the message loop runs, with the window answering as it loads. An error
    // while it is opened is shown like any other, and the window goes on
    // with an empty source pane.
    QTimer::singleShot(0, &form, [&] {
        application.RunHandler([&] { form.OpenStartupArgument(firstArgument); });
    });
    return application.exec();
}
