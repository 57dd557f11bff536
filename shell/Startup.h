#pragma once

#include <string>

class TApplication;

// The program from the main window's creation to its end: shows the window,
// then, with the message loop running, offers the first argument to the
// opening logic, and runs the loop until the window closes. Errors on the way
// reach the application's error box; one that keeps the window from being
// shown ends the program, since there is then no window to go on with.
// Returns the process's exit code.
int RunWendrix(TApplication& application, const std::string& firstArgument);
