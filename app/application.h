// Start-up of the window application: creates the main window and the hidden About box, runs the
// message loop and returns 0. An error that escapes a command is shown in the error report and
// the application goes on; one that escapes start-up or the loop ends it.
#pragma once

#include <functional>

namespace velkid {

class TForm1;

// `shown`, when given, runs once the main window is up (the screenshot tool drives the window
// from there).
int RunApplication(int& argc, char** argv, const std::function<void(TForm1&)>& shown = {});

}  // namespace velkid
