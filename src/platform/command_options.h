#pragma once
// What a command line asks for: the dialogue on dropped paths, or an answer
// instead of it. Paths come first: an argument that names an existing file is a
// path even when it starts with "-", and every argument after "--" is a path.
// Only the sole argument `--help`/`-h` or `--version`/`-V` asks a question.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class CommandAction {
  RunDialogue,  // `paths` are the dropped files
  Answer,       // print `text` on standard output, exit status 0
  Refuse,       // print `text` on standard error, exit status 1
};

struct CommandLine {
  CommandAction action = CommandAction::RunDialogue;
  std::string text;                // the answer, or the refusal ending in the usage line
  std::vector<std::string> paths;  // without the "--" that ends the options
};

// Reads `arguments` (without the program name). `isExistingFile` tells whether an
// argument starting with "-" names a file; it is asked about nothing else. An
// argument that starts with "-" before any "--", names no file and is no option
// that may stand where it stands is refused with an English line naming it.
CommandLine readCommandLine(const std::vector<std::string>& arguments, std::string_view version,
                            const std::function<bool(const std::string&)>& isExistingFile);

}  // namespace platform
