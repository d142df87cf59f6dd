// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The run from start to end: header, drop list, intake, planning, image, end prompt.

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "fileio/file_access.h"
#include "planning/plan_answers.h"
#include "prepare/prepare_options.h"
#include "run/exit_status.h"

namespace run {

struct RunOutcome {
  ExitStatus status = ExitStatus::Success;
  // English lines for standard error once the screen is gone: what the person
  // can do about a refusal (the German screen stays as it is).
  std::vector<std::string> advice;
  // Of those lines, the ones that name what a written image lacks (status 5).
  std::vector<std::string> missing;
  // The run named no file and showed the usage screen.
  bool usageShown = false;
  // The image as it stands under its final name, as the first file's folder
  // names it; empty when the run wrote none.
  std::string imagePath;
};

// The answers given up front (`--4bit`, `--format`, `-o`).
struct RunAnswers {
  planning::PlanAnswers plan;
  // `-o`: an existing folder takes the image under its usual name; anything
  // else is the image's own path. Unset: the usual name beside the first file.
  std::optional<std::string> output;
  // No key can be read (no terminal, and answers were given): an answer the run
  // needs and was not given refuses the run instead of being asked.
  bool noKeys = false;
  // The run has a window of the program's own (`--pause`, or a console of its
  // own): the files were dropped onto a launcher, whose command line the person
  // does not write.
  bool ownsWindow = false;
  // `--on-failure`: every failure question is answered up front. A refused
  // commit of the image is then not tried again, as the same answer would only
  // ask again and again.
  bool failureAnswered = false;
};

// Where the image goes: `folder` (as it is joined to a name, with its separator,
// empty for the current folder) and `fileName`, empty for the usual name.
struct ImagePlace {
  std::string folder;
  std::string fileName;
};
ImagePlace imagePlace(const std::optional<std::string>& output, const std::string& firstFileFolder,
                      fileio::FileSystem& files);

// Why the image cannot be written into the folder of the first of `arguments`,
// as an English line ("cannot write the image into /m/: Read-only file system");
// empty when it can, or when no file was named. Asked before anything is read:
// the folder must exist, take new files, and have room for the whole image, and
// nothing but an earlier image of this program may stand under any of the names
// the run may give the image: no folder, none of the files named (whatever path
// names it) and no other file. With `output` (`-o`) its folder and name are
// checked instead.
std::string imageFolderProblem(const std::vector<std::string>& arguments, fileio::FileSystem& files,
                               const std::optional<std::string>& output = std::nullopt);

// Runs the whole dialogue once on the dropped paths, one argument each (without
// the program name and without options), and reports how it ended. With
// `prepareOptions` the dropped files are first read into memory and, where the
// converter cannot take them as they are, made into tracks of one rate
// (`--prepare`). `answers` stand for the keys of the questions they answer;
// answers that do not fit the tracks end the run after the intake, before the
// track list (with `--prepare`, those the tracks' channels and rates decide
// already before decoding), with a line in `advice` and status Refused.
RunOutcome runConverter(const std::vector<std::string>& arguments, console::Console& console,
                        fileio::FileSystem& files,
                        const std::optional<prepare::Options>& prepareOptions = std::nullopt,
                        const RunAnswers& answers = {});

}  // namespace run
