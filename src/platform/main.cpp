// The program entry: picks the terminal, runs the dialogue once, and leaves the
// final screen as text on standard output, where it outlives the window.

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_options.h"
#include "platform/cp437.h"
#include "platform/emergency_exit.h"
#include "platform/posix_files.h"
#include "platform/terminals.h"
#include "run/console.h"
#include "run/run_flow.h"

// The version comes from the CMake project, so that `--version` and the release agree.
#ifndef PACKWERK_VERSION
#error "PACKWERK_VERSION must be defined by the build"
#endif

namespace {

// Something nobody planned for escaped the dialogue.
constexpr int UnexpectedFailureStatus = 4;
constexpr int AnsweredStatus = 0;

// False when the text did not reach standard output in full (a closed pipe, a full disk).
bool writeOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

struct Outcome {
  int status = 0;
  run::Screen screen;
};

Outcome runOnce(const std::string& commandLine, std::unique_ptr<run::Terminal>& terminal) {
  // The terminal is set up first and torn down last: whatever the run shows,
  // and however it ends, the person gets the terminal back as it was.
  terminal = ::isatty(STDIN_FILENO) ? platform::makeCursesTerminal() : platform::makeScriptedTerminal();
  const std::unique_ptr<run::FileSystem> files = platform::makePosixFileSystem();
  run::Console console(*terminal);
  Outcome outcome;
  try {
    outcome.status = static_cast<int>(run::runConverter(commandLine, console, *files));
  } catch (const run::RunEnded& ended) {
    outcome.status = static_cast<int>(ended.status);
  }
  outcome.screen = console.screen();
  return outcome;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // `--help` and `--version` are answered before anything touches the terminal or
  // the signals, so asking never switches the screen or waits for a key.
  if (const std::optional<std::string> answer = platform::commandOptionAnswer(arguments, PACKWERK_VERSION)) {
    return writeOut(*answer) ? AnsweredStatus : UnexpectedFailureStatus;
  }

  // Before the terminal layer starts: ncurses then leaves these signals to us.
  platform::installEmergencyHandlers();

  std::unique_ptr<run::Terminal> terminal;
  Outcome outcome;
  try {
    outcome = runOnce(run::joinCommandLine(arguments), terminal);
  } catch (const std::exception& failure) {
    terminal.reset();
    std::fprintf(stderr, "tunekite-packwerk: %s\n", failure.what());
    return UnexpectedFailureStatus;
  } catch (...) {
    terminal.reset();
    std::fprintf(stderr, "tunekite-packwerk: unerwarteter Abbruch\n");
    return UnexpectedFailureStatus;
  }
  terminal.reset();
  writeOut(platform::screenAsText(outcome.screen));
  return outcome.status;
}
