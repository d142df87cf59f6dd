#pragma once
// The two ways to reach a person: a real terminal through ncurses, and scripted
// key input from a pipe or file. Destroying a terminal restores what it changed.

#include <memory>

#include "run/terminal.h"

namespace platform {

std::unique_ptr<run::Terminal> makeCursesTerminal();
std::unique_ptr<run::Terminal> makeScriptedTerminal();

}  // namespace platform
