// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two ways to reach a person: a real terminal through ncurses, and scripted
// key input from a pipe or file. Destroying a terminal restores what it changed.

#include <functional>
#include <memory>
#include <string>

#include "console/terminal.h"

namespace platform {

std::unique_ptr<console::Terminal> makeCursesTerminal();
std::unique_ptr<console::Terminal> makeScriptedTerminal();
// The same, asking its failure question through `writeError`: the door every
// line to standard error goes through.
std::unique_ptr<console::Terminal> makeScriptedTerminal(std::function<void(const std::string&)> writeError);

}  // namespace platform
