// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's arguments as UTF-8, with the wildcards of the command line
// expanded (platform/command_line.h).

#include <string>
#include <vector>

#include "platform/command_line.h"

namespace platform {

// The entries of the folder of `pattern` whose names the system matches with
// it (FindFirstFileW); none where the folder is missing or the name is invalid.
std::vector<MatchedEntry> matchingEntries(const std::string& pattern);

// The arguments of `argv` after the program's name, wide text made UTF-8, with
// each unquoted wildcard replaced by the files it matches. Which arguments
// stood in quotes only the raw command line tells; where its split does not
// give the C runtime's `argv` word for word, the arguments stay as they are.
std::vector<std::string> programArguments(int argc, wchar_t** argv);

}  // namespace platform
