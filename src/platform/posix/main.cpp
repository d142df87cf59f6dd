// The program entry: picks the terminal, runs the dialogue once, and leaves the
// final screen as text on standard output, where it outlives the window.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/posix/files.h"
#include "platform/program.h"
#include "platform/terminals.h"

// The version comes from the CMake project, so that `--version` and the release agree.
#ifndef PACKWERK_VERSION
#error "PACKWERK_VERSION must be defined by the build"
#endif

namespace {

constexpr const char* UsageHint = "Usage: tunekite-packwerk FILE.wav... (up to 14 WAV files; see --help)\n";

// False when the text did not reach standard output in full (a closed pipe, a full disk).
bool writeOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = platform::runProgram(
      arguments, PACKWERK_VERSION,
      {"tunekite-packwerk",
       [] {
         return ::isatty(STDIN_FILENO) ? platform::makeCursesTerminal() : platform::makeScriptedTerminal();
       },
       platform::makePosixFileSystem, writeOut, platform::loadAudioLibrary});
  // The usage screen speaks of dropping files onto the Windows program; here
  // files are named on the command line.
  const bool namedNothing = std::none_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
    return !argument.empty() && argument != "--";
  });
  if (status == static_cast<int>(console::ExitStatus::Refused) && namedNothing) {
    std::fputs(UsageHint, stderr);
  }
  return status;
}
