// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a command line asks for: the dialogue on dropped paths, with or without
// `--prepare` and its options, reading images back (`--list`, `--extract`), or
// an answer instead of it. Every option the program knows is read here and
// nowhere else.
//
// Paths come first: an argument that names an existing file is a path even when
// it starts with "-", and every argument after "--" is a path. Options go before
// the files; only the sole argument `--help`/`-h` or `--version`/`-V` asks a
// question (`--pause` may stand beside it). Values follow their option as the next argument or after "="
// (`--rate 7819`, `--rate=7819`).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/file_access.h"
#include "planning/plan_answers.h"
#include "prepare/prepare_options.h"
#include "texts/screen_texts.h"

namespace run {

enum class CommandAction {
  RunDialogue,   // `paths` are the dropped files
  Answer,        // print `text` on standard output, exit status 0
  Refuse,        // print `text` on standard error, exit status 1
  ListImages,    // `--list`: `paths` are one or more images, `json` the form
  ExtractImage,  // `--extract`: `paths` are the image and the folder, which is writable
};

// How the program speaks of itself, which differs by system.
struct CommandSyntax {
  std::string programName;           // as it was started, without its folder
  std::string_view helpReference;    // the help's last line: where the rest is told
  bool slashQuestionIsHelp = false;  // "/?" asks for the help, as on Windows
};

// What reading the options asks of the file system: whether an argument that
// starts with "-" names a file, and what the folder after `--keep` or the image
// of `--extract` is. Nothing
// else is looked up, and nothing at all for a command that is refused anyway.
// The one thing made is a missing `--keep` folder, by `makeFolder` (false when
// it could not be made, as when its parent folder is missing), once the command
// is otherwise sound.
struct PathQueries {
  std::function<bool(const std::string&)> isExistingFile;
  std::function<fileio::FolderState(const std::string&)> folderState;
  std::function<bool(const std::string&)> makeFolder;
};

struct CommandLine {
  CommandAction action = CommandAction::RunDialogue;
  std::string text;                         // the answer, or the refusal ending in the usage line
  std::vector<std::string> paths;           // without the options and the "--" that ends them
  std::optional<prepare::Options> prepare;  // set when `--prepare` was given
  bool sort = false;                        // `--sort`: the paths become tracks in the order of their names
  bool json = false;                        // `--list --json`
  planning::PlanAnswers answers = {};       // `--4bit`, `--format`
  std::optional<std::string> output = {};   // `-o`, `--output`
  std::optional<bool> continueAfterFailure = {};  // `--on-failure continue|stop`
  std::optional<texts::Language> language = {};   // `--language en|de`
};

// Reads `arguments` (without the program name). A refusal is one English line
// naming what is wrong and how to mend it, then the usage line.
CommandLine readCommandLine(const std::vector<std::string>& arguments, std::string_view version,
                            const CommandSyntax& syntax, const PathQueries& paths);

// Whether `--pause` stands among the options (before any "--"): the window was
// opened for this run and waits for a key at its end. Asked before the rest of
// the command is judged, so that a refusal waits as well; an argument that names
// an existing file is a file, as everywhere.
bool asksToPause(const std::vector<std::string>& arguments,
                 const std::function<bool(const std::string&)>& isExistingFile);

// Whether `argument` is an option whose value follows as the next argument
// (`-o`, `--keep`, `--rate`...; not `--rate=7819`): that next argument is no file.
bool takesNextArgument(std::string_view argument);

// "Usage: NAME ..." with its line end: after a refusal, and for a run that named no file.
std::string usageLine(const CommandSyntax& syntax);

// The program's name as `started` (its first argument) shows it: without the
// folder, with "\" as a separator too where `backslashSeparates`; `fallback`
// when nothing is left.
std::string programNameFrom(std::string_view started, bool backslashSeparates, std::string_view fallback);

}  // namespace run
