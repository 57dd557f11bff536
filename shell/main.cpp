#include "platform/TApplication.h"
#include "shell/CommandLine.h"
#include "shell/DesktopIdentity.h"
#include "shell/Startup.h"

#include <csignal>

int main(int argc, char** argv) {
    // A save past the user's file-size limit then fails as a write, which the
    // window reports, instead of killing the program with its temporary file.
    std::signal(SIGXFSZ, SIG_IGN);
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Wendrix"));
    UseDesktopIdentity();
    return RunWendrix(application, FirstArgument(argc, argv));
}
