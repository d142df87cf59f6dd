#pragma once
// The run from start to end: header, drop list, intake, planning, image, end prompt.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/file_access.h"
#include "prepare/prepare_options.h"

namespace run {

// The program arguments joined by single spaces, as the drop list expects them.
std::string joinCommandLine(const std::vector<std::string>& arguments);

// Runs the whole dialogue once and reports how it ended. With `prepareOptions`
// the dropped files are first made into tracks of one rate (`--prepare`).
console::ExitStatus runConverter(std::string_view commandLine, console::Console& console,
                                 console::FileSystem& files,
                                 const std::optional<prepare::Options>& prepareOptions = std::nullopt);

}  // namespace run
