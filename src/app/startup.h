#pragma once
// The program's entry and its end: back-end start-up, the driver dialog and the shutdown.
#include <cstdint>

namespace qv {

// The driver picked in the dialog: 0 GDI, 1 Direct2D. 0 at start.
extern int32_t chosenDriver;

// The whole program: start-up, the driver dialog, RunDemo, then ShutdownDemo. It does not
// return; the process ends with exit code 0 (through Hooks().exitProcess).
// A driver named on the command line (0 GDI, 1 Direct2D) skips the dialog; when that driver
// cannot be used, one line on standard error and exit code 2. -1 shows the dialog.
[[noreturn]] void DemoMain(int32_t commandLineDriver = -1);

// Shows the driver dialog (window 2) and waits until "Okay" is pressed, then sets chosenDriver
// and closes the dialog. Closing the dialog calls ShutdownDemo.
void RunDriverDialog();

// Stops the demo's threads, closes its windows and ends the process with exit code 0 through
// Hooks().exitProcess. Main thread only.
[[noreturn]] void ShutdownDemo();

}  // namespace qv
