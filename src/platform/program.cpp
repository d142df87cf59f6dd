#include "platform/program.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "console/console.h"
#include "platform/command_options.h"
#include "platform/cp437.h"
#include "platform/emergency_exit.h"
#include "prepare/prepare_options.h"
#include "run/run_flow.h"

namespace platform {
namespace {

constexpr int AnsweredStatus = 0;
// The same status as a refused run: nothing was read or written.
constexpr int BadOptionsStatus = 1;
// Something nobody planned for escaped the dialogue.
constexpr int UnexpectedFailureStatus = 4;

}  // namespace

int runProgram(const std::vector<std::string>& allArguments, std::string_view version,
               const SystemParts& system) {
  // The prepare options stand before everything else; what follows them is read
  // as it always is.
  const prepare::ParsedArguments parsed = prepare::parseArguments(allArguments);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s\n", std::string(system.programName).c_str(), parsed.error.c_str());
    return BadOptionsStatus;
  }
  const std::vector<std::string>& arguments = parsed.rest;

  // `--help` and `--version` are answered before anything touches the terminal or
  // the signals, so asking never switches the screen or waits for a key.
  if (const std::optional<std::string> answer = commandOptionAnswer(arguments, version)) {
    return system.writeOut(*answer) ? AnsweredStatus : UnexpectedFailureStatus;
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
    const console::ExitStatus status =
        run::runConverter(run::joinCommandLine(arguments), console, *files, parsed.options);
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
