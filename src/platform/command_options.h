#pragma once
// The two questions a command line may ask instead of naming files: `--help` and
// `--version`, each only as the sole argument. Everything else is a list of
// dropped paths, so a file that happens to be called "--help" is still reachable
// next to another file or as "./--help".

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class CommandOption {
  DroppedPaths,  // run the dialogue on the arguments
  Help,
  Version,
};

// What `arguments` (without the program name) ask for.
CommandOption commandOptionOf(const std::vector<std::string>& arguments);

// The short help, several lines, each ending in "\n".
std::string helpText();

// One line, "tunekite-packwerk <version>\n".
std::string versionText(std::string_view version);

}  // namespace platform
