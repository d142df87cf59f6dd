// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows console as the dialogue's terminal: an 80 x 25 screen buffer of its
// own showing the code page 437 glyphs, keys from the console's input, and the
// failure report as a modal message box. Destroying it gives the console back
// its buffer, modes, code pages and title.

#include <memory>

#include "console/terminal.h"

namespace platform {

// True when standard input is a console (and not a pipe or a file).
bool standardInputIsConsole();

std::unique_ptr<console::Terminal> makeWin32ConsoleTerminal();

}  // namespace platform
