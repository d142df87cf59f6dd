#pragma once
// The program's course from its arguments to its exit status, the same on every
// system; the program entry of each system supplies what differs.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/file_access.h"
#include "console/terminal.h"
#include "platform/audio_loading.h"

namespace platform {

struct SystemParts {
  std::string_view programName;  // names the program in messages on standard error
  std::function<std::unique_ptr<console::Terminal>()> makeTerminal;
  std::function<std::unique_ptr<console::FileSystem>()> makeFileSystem;
  // Writes text to standard output; false when it did not arrive in full.
  std::function<bool(const std::string&)> writeOut;
  // Called only for a run with `--prepare`.
  std::function<LoadedAudio()> loadAudio;
};

// Answers `--help` and `--version`, refuses unknown options (status 1, a line
// and the usage on standard error), or runs the dialogue once on the dropped
// paths and leaves the final screen as text on standard output, where it
// outlives the program's screen. A run with `--prepare` whose decoder or
// resampler cannot be loaded stops before the dialogue (status 1, the reason on
// standard error). Returns the exit status.
int runProgram(const std::vector<std::string>& arguments, std::string_view version,
               const SystemParts& system);

}  // namespace platform
