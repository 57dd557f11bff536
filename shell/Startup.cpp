#include "shell/Startup.h"

#include "platform/TApplication.h"
#include "shell/Unit1.h"

int RunWendrix(TApplication& application, const std::string& firstArgument) {
    TForm1 form;
    // An error while the start-up file is opened is shown like any other, and
    // the window then opens with an empty source pane.
    application.RunHandler([&] { form.OpenStartupArgument(firstArgument); });
    if (!application.RunHandler([&] { form.ShowAtStart(); }))
        return 1;
    return application.exec();
}
