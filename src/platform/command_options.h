#pragma once
// The two questions a command line may ask instead of naming files: `--help` and
// `--version`, each only as the sole argument. Everything else is a list of
// dropped paths, so a file that happens to be called "--help" is still reachable
// next to another file or as "./--help".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The text that `arguments` (without the program name) ask to be printed: the
// short help for `--help`, "tunekite-packwerk <version>" for `--version`; none
// when they are dropped paths and the dialogue is to run.
std::optional<std::string> commandOptionAnswer(const std::vector<std::string>& arguments,
                                               std::string_view version);

}  // namespace platform
