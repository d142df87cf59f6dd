// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's course from its arguments to its exit status, the same on every
// system; the program entry of each system supplies what differs.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/file_access.h"
#include "console/terminal.h"
#include "platform/audio_loading.h"
#include "run/command_options.h"
#include "texts/screen_texts.h"

namespace platform {

// What each system's program entry hands to the common course: how to reach its
// terminal, its files, its standard output and its audio libraries.
struct SystemServices {
  // Names the program and says where its help goes on, in the help and in every
  // line on standard error.
  run::CommandSyntax syntax;
  std::function<std::unique_ptr<console::Terminal>()> makeTerminal;
  std::function<std::unique_ptr<fileio::FileSystem>()> makeFileSystem;
  // Writes text to standard output, flushed; false when it did not arrive in
  // full, errno then holding the reason where the system gave one.
  std::function<bool(const std::string&)> writeOut;
  // Called only for a run with `--prepare` in which some file needs decoding.
  std::function<LoadedAudio()> loadAudio;
  // Writes text to standard error: as wide text where standard error is a Windows
  // console, as UTF-8 bytes everywhere else.
  std::function<void(const std::string&)> writeError;
  // Whether the window the program runs in was opened for this run alone and
  // closes when it ends (a Windows console that no other program shares); `--pause`
  // says so on any system. Empty: never.
  std::function<bool()> ownsWindow;
  // Waits for a key pressed in that window, once everything has been said.
  std::function<void()> waitForKey;
  // Whether standard input is a terminal, where a person can answer what the
  // options left open. Empty: it is.
  std::function<bool()> inputIsTerminal = {};
  // The environment's variable of that name, nullptr where it is not set; the
  // dialogue's language follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG
  // (texts/language_choice.h). Empty: nothing is set.
  std::function<const char*(std::string_view)> environmentVariable = {};
  // The language the system shows its user, where it tells one (Windows); asked
  // only when the environment names none. Empty: it tells none.
  std::function<std::optional<texts::Language>()> interfaceLanguage = {};
};

// Answers `--help` and `--version`, refuses unsound options (status 1, a line
// and the usage on standard error), or runs the dialogue once on the dropped
// paths and leaves the final screen as text on standard output, where it
// outlives the program's screen; what the person can do about a refusal follows
// on standard error. A run with `--prepare` whose files need the decoder or
// resampler and cannot load them stops before the dialogue (status 1, the reason
// on standard error). `--list` and `--extract` do not start the terminal, but
// they get the signal handlers as a dialogue does, so that a signal still
// removes a file that `--extract` has half written: their report goes to
// standard output (the listing, or each written path on a line), each error to
// standard error as a line of the program's name. Text that does not reach
// standard output is told in one line on standard error and ends the run with
// status 4, unless it already ends with another status that is not 0; an image
// already written stays. Returns the exit status.
int runProgram(const std::vector<std::string>& arguments, std::string_view version,
               const SystemServices& system);

}  // namespace platform
