// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows side of the last-moment cleanup (see emergency_exit.h): Ctrl-C,
// Ctrl-Break, a closed console window, logoff and shutdown, and a crash.

namespace platform {

// The console layer hands over the function that gives the console back its
// screen buffer and modes; null clears it. The function runs on the thread the
// system starts for a console event, while the program's thread may still run.
void setConsoleRestore(void (*restore)());

}  // namespace platform
