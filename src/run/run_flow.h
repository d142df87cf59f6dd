#pragma once
// The run from start to end: header, drop list, intake, planning, image, end prompt.

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/file_access.h"
#include "prepare/prepare_options.h"

namespace run {

// Runs the whole dialogue once on the dropped paths, one argument each (without
// the program name and without options), and reports how it ended. With
// `prepareOptions` the dropped files are first made into tracks of one rate
// (`--prepare`).
console::ExitStatus runConverter(const std::vector<std::string>& arguments, console::Console& console,
                                 console::FileSystem& files,
                                 const std::optional<prepare::Options>& prepareOptions = std::nullopt);

}  // namespace run
