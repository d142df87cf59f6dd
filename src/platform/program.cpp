// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/failure_question.h"
#include "console/screen_text.h"
#include "run/command_options.h"
#include "platform/answered_terminal.h"
#include "platform/emergency_exit.h"
#include "prepare/prepare_options.h"
#include "run/drop_list.h"
#include "run/image_extraction.h"
#include "run/image_listing.h"
#include "run/prepare_phase.h"
#include "run/run_flow.h"
#include "texts/language_choice.h"

namespace platform {
namespace {

constexpr int AnsweredStatus = static_cast<int>(run::ExitStatus::Success);
// The same status as a refused run: nothing was read or written.
constexpr int RefusedStatus = static_cast<int>(run::ExitStatus::Refused);
// Something nobody planned for escaped the dialogue.
constexpr int UnexpectedFailureStatus = static_cast<int>(run::ExitStatus::UnexpectedFailure);

// The last line in a window the program owns, before it waits.
constexpr std::string_view PressAnyKey = "Press any key to close this window.\n";
// Why a run ended with status 3, which its German screen says only as "Abbruch".
constexpr std::string_view KeyInputEndedLine =
    "key input ended while the dialogue waited for a key; give the answers as options (--4bit, --format) or run "
    "it in a terminal";

// Every line the program writes to standard error goes through here, so that
// each system writes it as its console shows it.
void printError(const SystemServices& system, const std::string& text) {
  if (system.writeError) {
    system.writeError(text);
    return;
  }
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

// One line of the program's own: "NAME: TEXT".
void printErrorLine(const SystemServices& system, const std::string& line) {
  printError(system, system.syntax.programName + ": " + line + "\n");
}

std::string finalText(console::Screen screen, console::FinalScreenText kept) {
  switch (kept) {
    case console::FinalScreenText::WholeScreen:
      return console::screenAsText(screen);
    case console::FinalScreenText::WithoutPrompt:
      // The prompt has been answered; in the scrollback it would only ask again.
      for (console::Cell& cell : screen.cells[console::ScreenRows - 1]) cell = {};
      return console::screenAsText(screen);
    case console::FinalScreenText::None:
      break;
  }
  return {};
}

// Everything the program prints on standard output goes through here: when the
// text does not arrive in full (a full disk, a closed pipe), one line on
// standard error says so, with the system's words where it gave some, and the
// result is false.
bool printOut(const SystemServices& system, const std::string& text) {
  if (text.empty()) return true;
  errno = 0;
  if (system.writeOut(text)) return true;
  const int error = errno;
  const std::string reason = error != 0 ? std::string(": ") + std::strerror(error) : std::string();
  printErrorLine(system, "cannot write to standard output" + reason);
  return false;
}

// A run whose report did not reach standard output ends with status 4, unless
// it already ends with a status of its own that says more.
int statusAfterPrinting(int status, bool printed) {
  return printed || status != AnsweredStatus ? status : UnexpectedFailureStatus;
}

// An unreadable file exists all the same: only a missing one may be an option.
bool namesExistingFile(fileio::FileSystem& files, const std::string& path) {
  const fileio::Opened<fileio::ReadableFile> opened = files.openForReading(path);
  if (opened.file) return true;
  return !fileio::isAbsent(opened.failure);
}

// Says in one line what escaped a command, from within the handler that caught it.
int reportEscaped(const SystemServices& system) {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    printErrorLine(system, "out of memory; close other programs and try again");
  } catch (const std::exception& failure) {
    printErrorLine(system, failure.what());
  } catch (...) {
    printErrorLine(system, "internal error; please report it with the files and keys that led to it");
  }
  return UnexpectedFailureStatus;
}

// `--list` and `--extract`: what they found or wrote on standard output, what
// went wrong on standard error, as lines of the program's own.
int runImageCommand(const run::CommandLine& command, fileio::FileSystem& files, const SystemServices& system) {
  std::string out;
  std::vector<std::string> errors;
  run::ExitStatus status{};
  try {
    if (command.action == run::CommandAction::ListImages) {
      run::ListingOutcome listing = run::listImages(command.paths, command.json, files);
      out = std::move(listing.out);
      errors = std::move(listing.errors);
      status = listing.status;
    } else {
      run::ExtractionOutcome extraction = run::extractImage(command.paths[0], command.paths[1], files);
      for (const std::string& path : extraction.written) out += path + "\n";
      errors = std::move(extraction.errors);
      status = extraction.status;
    }
  } catch (...) {
    return reportEscaped(system);
  }
  const bool printed = printOut(system, out);
  for (const std::string& line : errors) printErrorLine(system, line);
  return statusAfterPrinting(static_cast<int>(status), printed);
}

// What the run leaves on standard error once the terminal is given back: the
// failure that ended it, what the person can do about a refusal, the usage, and
// where the image went.
void reportAfterRun(const SystemServices& system, const std::optional<console::FailureReport>& failure,
                    bool failureStayed, const run::RunOutcome& outcome, fileio::FileSystem& files) {
  // The failure box went with the screen; what ended the run must stay
  // readable, with the system's words that the box leaves out. A question
  // asked on standard error is still there: only those words follow it.
  if (failure && !failureStayed) {
    printError(system, console::failureTitle(*failure, texts::english()) + ": " + failure->description + " (" + failure->place +
                           ")" + (failure->reason.empty() ? "" : ": " + failure->reason) + "\n");
  } else if (failure && !failure->reason.empty()) {
    printErrorLine(system, failure->place + ": " + failure->reason);
  }
  for (const std::string& line : outcome.advice) printErrorLine(system, line);
  if (outcome.status == run::ExitStatus::KeyInputEnded) printErrorLine(system, std::string(KeyInputEndedLine));
  // The usage screen speaks of dropping files onto the program; from a shell,
  // files are named on the command line.
  if (outcome.usageShown) printError(system, run::usageLine(system.syntax));
  // The end screen names the image but not its folder, which is the first
  // file's and need not be where the person is.
  if (!outcome.imagePath.empty()) printErrorLine(system, "the image is " + files.fullPath(outcome.imagePath));
}

// The dialogue from the first screen to the last. The terminal is set up first
// and torn down last: however the run ends, the person gets the terminal back as
// it was before the final screen is written. `ownsWindow`: the window closes
// with the program, which then waits for a key.
int runDialogue(const run::CommandLine& command, const std::optional<prepare::Options>& prepareOptions,
                const SystemServices& system, bool ownsWindow) {
  std::unique_ptr<console::Terminal> terminal;
  try {
    terminal = system.makeTerminal();
    run::RunAnswers answers{.plan = command.answers, .output = command.output};
    answers.ownsWindow = ownsWindow;
    answers.failureAnswered = command.continueAfterFailure.has_value();
    // A person in a window of the program's own presses one key, the one that
    // closes it after the notes; the end prompt does not ask for another. Keys
    // from a pipe or a file were written for the prompt and still answer it.
    const bool windowTakesTheKey = ownsWindow && (!system.inputIsTerminal || system.inputIsTerminal());
    // Once the dialogue's answers are options, keys piped in are not read: with
    // no person to ask, what is missing is refused by name.
    answers.noKeys = command.answers.anyGiven() && system.inputIsTerminal && !system.inputIsTerminal();
    if (answers.noKeys || command.continueAfterFailure)
      terminal = std::make_unique<AnsweredTerminal>(std::move(terminal), !answers.noKeys,
                                                    command.continueAfterFailure,
                                                    [&system](const std::string& text) { printError(system, text); });
    const std::unique_ptr<fileio::FileSystem> files = system.makeFileSystem();
    const texts::Language language =
        texts::chooseLanguage(command.language, system.environmentVariable, system.interfaceLanguage);
    console::Console console(*terminal,
                             windowTakesTheKey ? console::EndPrompt::LeftToTheWindow : console::EndPrompt::TakesAKey,
                             texts::screenTexts(language));
    const run::RunOutcome outcome = run::runConverter(command.paths, console, *files, prepareOptions, answers);
    console::FinalScreenText kept = terminal->finalScreenText();
    // The prompt took no key: in the text it would ask for one above the notes,
    // where the window's own question is the one that waits.
    if (windowTakesTheKey && kept == console::FinalScreenText::WholeScreen)
      kept = console::FinalScreenText::WithoutPrompt;
    const std::string text = finalText(console.screen(), kept);
    const bool failureStayed = terminal->failureReportsStay();
    terminal.reset();
    // A written image stays when only its final screen is lost.
    const bool printed = printOut(system, text);
    reportAfterRun(system, console.endingFailure(), failureStayed, outcome, *files);
    return statusAfterPrinting(static_cast<int>(outcome.status), printed);
  } catch (...) {
    // The terminal goes first, so that the line is not lost with its screen.
    terminal.reset();
    return reportEscaped(system);
  }
}

// Answers, refuses or runs the command; everything it prints is said by the time
// it returns.
int runCommand(const std::vector<std::string>& arguments, std::string_view version,
               const SystemServices& system, fileio::FileSystem& lookup, bool ownsWindow) {
  // Options are answered or refused before anything touches the terminal or the
  // signals, so asking never switches the screen or waits for a key.
  run::CommandLine command =
      run::readCommandLine(arguments, version, system.syntax,
                           {[&](const std::string& path) { return namesExistingFile(lookup, path); },
                            [&](const std::string& path) { return lookup.folderState(path); },
                            [&](const std::string& path) { return lookup.makeFolder(path); }});
  if (command.action == run::CommandAction::Answer) {
    return statusAfterPrinting(AnsweredStatus, printOut(system, command.text));
  }
  if (command.action == run::CommandAction::Refuse) {
    printError(system, command.text);
    return RefusedStatus;
  }
  // Before anything is written, so that a signal still removes a file half made.
  installEmergencyHandlers();
  if (command.action == run::CommandAction::ListImages || command.action == run::CommandAction::ExtractImage)
    return runImageCommand(command, lookup, system);

  // Sorted once, here: the cut to MaxTracks, the image's folder beside the first
  // file and every phase after them see the files in the same order.
  if (command.sort) command.paths = run::sortedByName(command.paths, lookup.folderSeparators());

  // A folder that cannot take the image is told now, like a bad `--keep`
  // folder, and not after the person went through every menu and the decoding.
  try {
    if (const std::string problem = run::imageFolderProblem(command.paths, lookup, command.output);
        !problem.empty()) {
      printErrorLine(system, problem);
      return RefusedStatus;
    }
  } catch (...) {
    return reportEscaped(system);
  }

  // Loaded only now, and only when a file needs them: answering an option, a run
  // without `--prepare` and one on ready files need neither library, and a
  // missing one is told before the screen switches.
  std::optional<prepare::Options> prepareOptions = command.prepare;
  LoadedAudio audio;
  if (prepareOptions && run::needsDecoder(command.paths, *prepareOptions, lookup)) {
    audio = system.loadAudio();
    if (!audio.failure.empty()) {
      printErrorLine(system, audio.failure);
      return RefusedStatus;
    }
    prepareOptions->audio = &audio.library;
  }
  // PACKWERK_WORKERS, unset in a person's run, lets tests and benchmarks choose.
  if (prepareOptions) prepareOptions->workers = prepare::workerCount(std::getenv("PACKWERK_WORKERS"));

  return runDialogue(command, prepareOptions, system, ownsWindow);
}

}  // namespace

int runProgram(const std::vector<std::string>& arguments, std::string_view version,
               const SystemServices& system) {
  const std::unique_ptr<fileio::FileSystem> lookup = system.makeFileSystem();
  // Known before the command is judged: a refused command waits as well.
  const bool ownsWindow =
      run::asksToPause(arguments,
                       [&](const std::string& path) { return namesExistingFile(*lookup, path); }) ||
      (system.ownsWindow && system.ownsWindow());
  const int status = runCommand(arguments, version, system, *lookup, ownsWindow);
  // Everything has been said; a window that closes with the program would take
  // it away unread.
  if (ownsWindow) {
    printError(system, std::string(PressAnyKey));
    if (system.waitForKey) system.waitForKey();
  }
  return status;
}

}  // namespace platform
