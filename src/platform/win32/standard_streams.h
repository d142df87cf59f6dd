// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Standard output and standard error, and the console window the program may
// have been given alone. A console shows wide text in any code page; a file or
// a pipe gets the UTF-8 bytes it would get on other systems.

#include <windows.h>

#include <cstdio>
#include <string>

namespace platform {

// Writes `text` to the standard stream whose handle is `handle` and whose C
// stream is `stream`: through WriteConsoleW when the handle is a console, as
// bytes through `stream` otherwise. False when not all of it got there.
bool writeStandardText(HANDLE handle, std::FILE* stream, const std::string& text);

// Whether a console shared by `processCount` processes (GetConsoleProcessList)
// was opened for this program alone: Explorer opens one for a program started
// by a double-click or a drop, and closes it when the program ends; a console
// the person opened also holds its shell.
bool consoleIsOwnedBy(DWORD processCount);

// Whether `record` is a key going down that a person means as "any key": a
// modifier alone (Shift, Ctrl, Alt, the Windows keys, the locks) is not, so
// that switching windows with Alt+Tab does not close this one.
bool isKeyPress(const INPUT_RECORD& record);

// Whether this program's console is its own (see consoleIsOwnedBy); false
// without a console.
bool ownsConsoleWindow();

// Waits until a key is pressed in the console, forgetting keys pressed before;
// returns at once when standard input is no console.
void waitForConsoleKey();

}  // namespace platform
