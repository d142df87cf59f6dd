// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The POSIX side of the last-moment cleanup (see emergency_exit.h): a stop by the
// terminal (Ctrl-Z) gives the terminal back as it was before the program took it,
// and `fg` takes it again. Everything here is safe to run inside a signal handler.

namespace platform {

// The terminal layer hands over the bytes that take the terminal again after a
// stop (alternate screen, keypad mode, title, size); the terminal modes standard
// input has right now are taken along, to be set again on continuing. Null clears
// them. A stop itself sends the bytes of setTerminalRestore and its saved modes.
void setTerminalResume(const char* escapeBytes);

// True once after each stop and continue: the terminal's content and size are
// then unknown, and the screen must be drawn anew.
bool takeContinuedAfterStop();

}  // namespace platform
