#include "platform/program.h"

#include <cstdio>
#include <exception>

#include "console/console.h"
#include "platform/command_options.h"
#include "platform/cp437.h"
#include "platform/emergency_exit.h"
#include "run/run_flow.h"

namespace platform {
namespace {

constexpr int AnsweredStatus = 0;
constexpr int RefusedStatus = 1;
// Something nobody planned for escaped the dialogue.
constexpr int UnexpectedFailureStatus = 4;

// An unreadable file exists all the same: only a missing one may be an option.
bool namesExistingFile(console::FileSystem& files, const std::string& path) {
  console::FailureCode failure = console::FailureCode::FileNotFound;
  if (files.openForReading(path, failure)) return true;
  return failure != console::FailureCode::FileNotFound && failure != console::FailureCode::PathNotFound;
}

}  // namespace

int runProgram(const std::vector<std::string>& arguments, std::string_view version,
               const SystemParts& system) {
  // Options are answered or refused before anything touches the terminal or the
  // signals, so asking never switches the screen or waits for a key.
  const CommandLine command = readCommandLine(arguments, version, [&](const std::string& path) {
    return namesExistingFile(*system.makeFileSystem(), path);
  });
  if (command.action == CommandAction::Answer) {
    return system.writeOut(command.text) ? AnsweredStatus : UnexpectedFailureStatus;
  }
  if (command.action == CommandAction::Refuse) {
    std::fputs(command.text.c_str(), stderr);
    return RefusedStatus;
  }

  // Before the terminal layer starts, so that it leaves these signals to us.
  installEmergencyHandlers();

  // The terminal is set up first and torn down last: however the run ends, the
  // person gets the terminal back as it was before the final screen is written.
  std::unique_ptr<console::Terminal> terminal;
  const std::string name(system.programName);
  try {
    terminal = system.makeTerminal();
    const std::unique_ptr<console::FileSystem> files = system.makeFileSystem();
    console::Console console(*terminal);
    const console::ExitStatus status = run::runConverter(command.paths, console, *files);
    const console::Screen screen = console.screen();
    terminal.reset();
    system.writeOut(screenAsText(screen));
    return static_cast<int>(status);
  } catch (const std::exception& failure) {
    terminal.reset();
    std::fprintf(stderr, "%s: %s\n", name.c_str(), failure.what());
  } catch (...) {
    terminal.reset();
    std::fprintf(stderr, "%s: unerwarteter Abbruch\n", name.c_str());
  }
  return UnexpectedFailureStatus;
}

}  // namespace platform
