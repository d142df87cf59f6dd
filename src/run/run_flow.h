#pragma once
// The run from start to end: header, drop list, intake, planning, image, end prompt.

#include <string>
#include <vector>

#include "console/console.h"
#include "console/file_access.h"

namespace run {

// Runs the whole dialogue once on the dropped paths, one argument each (without
// the program name and without options), and reports how it ended.
console::ExitStatus runConverter(const std::vector<std::string>& arguments, console::Console& console,
                                 console::FileSystem& files);

}  // namespace run
