// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/run_flow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/text_forms.h"
#include "convert/sample_tables.h"
#include "convert/track_conversion.h"
#include "planning/capacity_budget.h"
#include "planning/format_menus.h"
#include "planning/track_list_editor.h"
#include "prepare/track_preparation.h"
#include "reu/image_layout.h"
#include "reu/image_reading.h"
#include "reu/reu_image.h"
#include "rules/c64_rules.h"
#include "run/drop_list.h"
#include "run/prepare_phase.h"
#include "run/track_files.h"
#include "wav/refusal_texts.h"
#include "wav/track_summary.h"
#include "wav/track_table.h"
#include "wav/wav_check.h"

namespace run {
namespace {

constexpr std::string_view Ruler =
    "-+--------------------------------------------------------------------------+-";
constexpr int ProgressColumn = 25;

using console::printLine;

void printItems(console::Console& console, const wav::PrintLine& items) {
  for (const std::string& item : items) console.printItem(item);
}

// A file of no bytes: what the run reads in place of a file that could not be
// opened when the person chose to go on anyway.
class NoFile : public fileio::ReadableFile {
 public:
  std::uint64_t length() const override { return 0; }
  std::optional<std::size_t> readAt(std::uint64_t, std::span<std::uint8_t>) override { return 0; }
};

std::string reasonOr(const fileio::FileSystem& files, std::string_view otherwise) {
  const std::string reason = files.lastFailureReason();
  return reason.empty() ? std::string(otherwise) : reason;
}

bool isFolder(fileio::FolderState state) {
  return state == fileio::FolderState::Writable || state == fileio::FolderState::NotWritable;
}

// Why the image must not take the place of what stands under `path`, as the
// rest of a line "cannot write the image PATH: ..."; empty when it may: nothing
// stands there, or an earlier image of this program does, also one named among
// the files (which `--prepare` leaves out), or a symbolic link that is not
// itself named, as the rename replaces the link. Any other file keeps its place: one
// of the files named (told by identity, so that no spelling of it slips
// through, or by its path for one that is not there) or any other.
// `byOption`: the name came from -o, and another -o is the way out.
std::string replacementProblem(fileio::FileSystem& files, const std::string& path,
                               const std::vector<std::string>& named, bool byOption) {
  using State = fileio::PathLookup::State;
  // The rename that puts the image in place cannot replace a folder.
  if (isFolder(files.folderState(path))) return "a folder has that name; rename or remove it first";
  const fileio::PathLookup there = files.lookUp(path);
  if (there.state == State::Failed) return reasonOr(files, "what stands under that name cannot be looked up");
  const std::string full = files.fullPath(path);
  const bool isNamed = std::ranges::any_of(named, [&](const std::string& file) {
    if (file.empty()) return false;
    if (there.state == State::Taken) {
      const fileio::PathLookup input = files.lookUp(file);
      if (input.state == State::Taken && input.identity == there.identity) return true;
    }
    return files.fullPath(file) == full;
  });
  const std::string namedLine = byOption ? "it is one of the files named; give -o another name"
                                         : "it is one of the files named; rename it, or give -o another name";
  if (there.state == State::Free) return isNamed ? namedLine : std::string();
  // The rename replaces a symbolic link itself, never what it points to.
  if (there.link && std::ranges::none_of(named, [&](const std::string& file) {
        return !file.empty() && files.fullPath(file) == full;
      }))
    return {};
  const std::string unreadable =
      "the file under that name cannot be read to tell whether it is an earlier image: ";
  const fileio::Opened<fileio::ReadableFile> standing = files.openForReading(path);
  if (!standing.file) return unreadable + reasonOr(files, fileio::failureDescription(standing.failure));
  const std::optional<bool> image = reu::isImageFile(*standing.file);
  if (!image) return unreadable + reasonOr(files, "it could not be read");
  if (*image) return {};
  if (isNamed) return namedLine;
  return std::string("a file that is no image of this program has that name; ") +
         (byOption ? "give -o another name or remove it first"
                   : "rename or remove it first, or give -o another name");
}

// How a phase left the run: nothing when the run goes on, or the status it ended
// with. Whatever the run ends with is on the screen by then, and the end-of-run
// prompt, where the run ends at one, has been answered.
using Ended = std::optional<ExitStatus>;
constexpr Ended GoesOn = std::nullopt;

// What the phases share. What the person is told after the run (the advice, what
// the image lacks, where it went) is gathered in `outcome` as the phases find it.
struct Run {
  Run(console::Console& console, fileio::FileSystem& files, fileio::FileSystem& disk, bool prepared,
      const std::vector<std::string>& arguments, RunOutcome& outcome)
      : console(console),
        files(files),
        disk(disk),
        prepared(prepared),
        arguments(arguments),
        outcome(outcome) {}

  console::Console& console;
  // With `--prepare`, the prepared files, which serve the tracks.
  fileio::FileSystem& files;
  // The files as they stand on the disk, whatever `files` serves in their place.
  fileio::FileSystem& disk;
  bool prepared = false;
  const std::vector<std::string>& arguments;  // every file named
  // A refused commit of the image is tried again at each Yes; not when the
  // failure question is answered up front, where Yes would only ask again.
  bool retriesCommit = true;
  bool ownsWindow = false;  // see RunAnswers
  RunOutcome& outcome;
  wav::TrackTable tracks;
  std::string sourceFolder;
  ImagePlace image;  // where the image goes
  wav::VideoStandard standard = wav::VideoStandard::Pal;
  // The one read buffer of the run, used by the check and again by the conversion.
  std::vector<std::uint8_t> fileBuffer = std::vector<std::uint8_t>(wav::FileBufferSize);

  wav::FileBuffer buffer() { return wav::FileBuffer(fileBuffer.data(), wav::FileBufferSize); }
  std::string pathOf(int track) const { return droppedPath(tracks[track]); }
};

// Opens a dropped file; a refusal goes to the failure report, where the person
// chooses whether the run goes on without the file.
OpenedTrack openInput(Run& run, int track) {
  return openTrackFile(run.files, run.console, run.pathOf(track));
}

// The run ends at the end-of-run prompt, once it is answered.
ExitStatus endAtPrompt(console::Console& console, ExitStatus status) {
  console.showEndPrompt();
  return status;
}

// Key input ended while the dialogue waited; the console has said so, and the
// program says why on standard error once the screen is gone.
ExitStatus endForEndedInput(console::Console& console) {
  return endAtPrompt(console, ExitStatus::KeyInputEnded);
}

ExitStatus wavErrorExit(Run& run) {
  run.console.endLine();
  printLine(run.console, run.console.texts().refusal.readError);
  return endAtPrompt(run.console, ExitStatus::Refused);
}

// Checks one dropped file, prints its summary line and counts it for the budget.
Ended takeInTrack(Run& run, int track, planning::CapacityBudget& budget) {
  console::Console& console = run.console;
  wav::TrackRecord& record = run.tracks[track];
  wav::CheckResult result;
  std::string refusal;  // why, where the check's own failure would say it wrongly
  const wav::StandardChoice choice =
      track == 1 ? wav::StandardChoice::FromThisFile : wav::StandardChoice::Given;
  OpenedTrack opened = openInput(run, track);
  if (!opened.goOn) return ExitStatus::FailureNotContinued;
  if (std::unique_ptr<fileio::ReadableFile> file = std::move(opened.file)) {
    result = wav::checkTrack(*file, choice, run.buffer(), run.standard, record);
  } else {
    // Going on without the file: nothing in it can pass as a WAV file.
    NoFile nothing;
    result = wav::checkTrack(nothing, choice, run.buffer(), run.standard, record);
    refusal = "it could not be opened";
  }
  if (result.failure == wav::CheckFailure::ReadError) {
    if (!reportReadFailure(run.files, console, run.pathOf(track))) return ExitStatus::FailureNotContinued;
    result.failure = wav::CheckFailure::NotStandardWave;
    refusal = wav::refusalReason(wav::CheckFailure::ReadError);
  }

  if (result.dataChunkFound) printItems(console, wav::sizeSummaryItems(result.dataChunkSize, console.texts()));
  if (result.failure != wav::CheckFailure::None) {
    const std::string name = record.fileName + record.extension;
    // The hint names the file and says what to do; the refusal alone says why.
    if (!run.prepared && prepare::preparable(result.failure, run.fileBuffer)) {
      // Dropped files come with the launcher's options: its other entry prepares them.
      run.outcome.advice.push_back(
          name + " is not an 8-bit WAV file at a C64 rate; " +
          (run.ownsWindow ? "drop it onto TUNEKITE Packwerk (the launcher's main action, or Send To "
                            "\"TUNEKITE Packwerk\"), which prepares it"
                          : "--prepare converts it: give --prepare before the files"));
    } else {
      run.outcome.advice.push_back(
          name + " was refused: " + (refusal.empty() ? wav::refusalReason(result.failure) : refusal));
    }
    const wav::FailureMessage message = wav::failureMessage(result.failure, record, console.texts());
    if (message.clearsScreen) console.clear();
    for (const wav::PrintLine& line : message.lines) {
      printItems(console, line);
      console.endLine();
    }
    return wavErrorExit(run);
  }

  wav::setPlayingTime(record, result.dataChunkSize);
  printItems(console, wav::formatSummaryItems(record, console.texts()));
  console.endLine();
  planning::countTrack(budget, record, result.dataChunkSize);
  return GoesOn;
}

// `advice`: what `--prepare` knows of the rates that would fit, if anything.
ExitStatus refuseTooLong(Run& run, const std::string& advice) {
  run.outcome.advice.push_back(!advice.empty()
                                   ? advice
                                   : "the tracks do not fit the image, even with every track that "
                                     "can be packed at 4 bits: choose fewer or shorter files");
  run.console.clear();
  printLine(run.console, run.console.texts().refusal.tooLong.first);
  printLine(run.console, run.console.texts().refusal.tooLong.second);
  return endAtPrompt(run.console, ExitStatus::Refused);
}

void showHeader(console::Console& console) {
  console.clear();
  printLine(console, console.texts().header);
  printLine(console, Ruler);
}

// Answers that do not fit end the run at once, with the line that says why on
// standard error; nothing was written.
Ended refuseAnswers(Run& run, const std::string& problem) {
  if (problem.empty()) return GoesOn;
  run.outcome.advice.push_back(problem);
  return ExitStatus::Refused;
}

// A file that cannot be decoded ends the run as a refused WAV file does, and
// tracks far too long as the capacity decision would, only before decoding.
// The preparation's notes go to standard error after the run, whatever its end;
// what the image lacks counts as missing.
// The preparation's progress lines have a screen of their own: the dialogue
// then starts afresh under the header, as it does for ready-made files.
// A run ended at a failure report tells nothing of the preparation.
Ended takePrepared(Run& run, const PrepareOutcome& prepared) {
  if (prepared.kind == PrepareOutcome::Kind::Ended) return ExitStatus::FailureNotContinued;
  run.outcome.missing = prepared.missing;
  run.outcome.advice.insert(run.outcome.advice.end(), prepared.notes.begin(), prepared.notes.end());
  // The files past the last track come after those the notes speak of.
  if (!prepared.notTaken.empty()) run.outcome.advice.push_back(prepared.notTaken);
  if (prepared.kind == PrepareOutcome::Kind::Refused) return refuseAnswers(run, prepared.refusal);
  if (prepared.kind == PrepareOutcome::Kind::TooLong) return refuseTooLong(run, prepared.tooLongAdvice);
  for (const std::string& line : prepared.lines) printLine(run.console, line);
  if (prepared.kind == PrepareOutcome::Kind::Undecodable) {
    run.outcome.advice.push_back("no file could be made into a track");
    return wavErrorExit(run);
  }
  showHeader(run.console);
  return GoesOn;
}

// The image while it is written, and what failures left of it.
struct ImageWriting {
  reu::ReuImage image;
  std::string failureReason;  // the system's words for what lost the image
  bool ended = false;         // the person ended the run at a failure report
};

// Returns whether the run goes on.
bool reportIfFailed(Run& run, ImageWriting& writing, reu::WriteStatus status, std::string_view place) {
  if (!status) return true;
  writing.failureReason = run.files.lastFailureReason();
  if (!run.console.reportFailure(*status, place, writing.failureReason)) writing.ended = true;
  return !writing.ended;
}

// Returns whether the run goes on.
bool convertTrack(Run& run, int track, convert::SampleTable& table, ImageWriting& writing,
                  const std::string& writePlace) {
  console::Console& console = run.console;
  const wav::TrackRecord& record = run.tracks[track];
  convert::selectTrackTables(record, table);

  const texts::ScreenTexts& words = console.texts();
  console.printItem(words.convertingTrack.before);
  console.printItem(console::formatSingle(static_cast<float>(track)) + " ");
  console.printItem(words.convertingTrack.after);
  console.endLine();
  const int progressRow = console.cursorRow() - 1;
  auto showCount = [&](std::string_view numberText) {
    console.moveTo(progressRow, ProgressColumn);
    console.printItem(std::string(numberText) + " ");
    console.printItem(words.bytesConverted);
    console.endLine();
    console.present();
  };

  reu::ReuImage& image = writing.image;
  auto store = [&](std::int64_t offset, std::span<const std::uint8_t> bytes) {
    return reportIfFailed(run, writing, image.writeTrackData(offset, bytes, record.reservedBytes),
                          writePlace) &&
           !image.lost();
  };
  {
    const std::string silent = "track " + std::to_string(track) + " is silent: " + run.pathOf(track);
    OpenedTrack opened = openInput(run, track);
    if (!opened.goOn) return false;
    const std::unique_ptr<fileio::ReadableFile> file = std::move(opened.file);
    if (!file) run.outcome.missing.push_back(silent + " could not be opened");
    NoFile nothing;
    convert::ConversionResult result =
        convert::convertTrack(record, table, file ? *file : static_cast<fileio::ReadableFile&>(nothing),
                              run.buffer(), showCount, store);
    if (result == convert::ConversionResult::ReadFailed) {
      if (!reportReadFailure(run.files, console, run.pathOf(track))) return false;
      // Going on: the track is stored as silence rather than as a torn mix.
      run.outcome.missing.push_back(silent + " could not be read");
      result = convert::convertTrack(record, table, nothing, run.buffer(), showCount, store);
    }
    // A lost image has been reported; nothing more goes into it.
    if (result == convert::ConversionResult::Stopped) return !writing.ended;
  }
  showCount(console::formatInteger(record.dataBytes));
  return reportIfFailed(run, writing, image.endTrack(record.reservedBytes), writePlace);
}

// Puts the finished image under its name, which was looked at before the run
// and is looked at again: a file may have taken it meanwhile (a kept track,
// anything saved there), and it stays. A refused commit keeps the finished image
// aside, and each Yes at the failure report looks and tries again, as often as
// the person answers Yes: the file may have been moved away, or the program that
// held an older image open have let go of it. No drops the image, and an older
// one stays as it was. Returns whether the run goes on.
bool commitImage(Run& run, ImageWriting& writing, const std::string& path) {
  reu::ReuImage& image = writing.image;
  while (!image.lost()) {
    const std::string problem =
        replacementProblem(run.disk, path, run.arguments, !run.image.fileName.empty());
    const reu::WriteStatus status =
        problem.empty() ? image.commit() : reu::WriteStatus(fileio::FailureCode::PathFileAccessError);
    if (!status) return true;
    writing.failureReason = problem.empty() ? run.files.lastFailureReason() : problem;
    if (!run.console.reportFailure(*status, run.console.texts().failurePlace.closing.str() + path,
                                   writing.failureReason)) {
      writing.ended = true;
      return false;
    }
    if (!run.retriesCommit) image.drop();
  }
  return true;
}

// How writing the image came out, when the run went on to its end.
struct WrittenImage {
  bool written = false;       // the image stands under its final name
  std::string failureReason;  // the system's words for what lost it
};

// Lays out the image `name`, converts every track into it and closes it.
// Nothing comes back when the person ended the run at a failure report.
std::optional<WrittenImage> writeImage(Run& run, const std::string& name) {
  const std::string path = run.image.folder + name;
  ImageWriting writing;
  reu::ReuImage& image = writing.image;
  const texts::FailurePlaces& places = run.console.texts().failurePlace;
  fileio::Opened<fileio::NewFile> created = run.files.createFile(path);
  if (!created.file) {
    writing.failureReason = run.files.lastFailureReason();
    if (!run.console.reportFailure(created.failure, places.creating.str() + path, writing.failureReason))
      return std::nullopt;
  }
  const std::string writePlace = places.writing.str() + path;
  if (!reportIfFailed(run, writing, image.create(std::move(created.file)), writePlace) ||
      !reportIfFailed(run, writing, image.writeDirectory(run.tracks, run.standard), writePlace))
    return std::nullopt;
  // One empty line parts the menus from the progress lines.
  run.console.endLine();

  convert::SampleTable table;
  // Once the image is lost and the person went on, converting the rest would
  // write into nothing: the run goes straight to its ending.
  for (int track = 1; track <= run.tracks.trackCount && !image.lost(); ++track) {
    if (!convertTrack(run, track, table, writing, writePlace)) return std::nullopt;
  }

  if (!reportIfFailed(run, writing, image.complete(), places.closing.str() + path) ||
      !commitImage(run, writing, path))
    return std::nullopt;
  return WrittenImage{!image.lost(), writing.failureReason};
}

ExitStatus printCompletion(Run& run, const std::string& name, const WrittenImage& image) {
  console::Console& console = run.console;
  const texts::ScreenTexts& words = console.texts();
  console.endLine();
  if (!image.written) {
    // The person went on past a failure and the image could not be finished:
    // saying it can be played now would be a lie.
    console.printItem(words.theFile);
    console.printItem(console::nameOnScreen(name));
    console.endLine();
    printLine(console, words.couldNotBeWritten);
    run.outcome.advice.push_back(run.image.folder + name + " was not written" +
                                 (image.failureReason.empty() ? "" : ": " + image.failureReason));
    return endAtPrompt(console, ExitStatus::FailureNotContinued);
  }
  run.outcome.imagePath = run.image.folder + name;
  printLine(console, words.conversionFinished);
  console.printItem(words.theFile);
  console.printItem(console::nameOnScreen(name));
  console.endLine();
  printLine(console, words.canNowBePlayed);
  if (run.outcome.missing.empty()) return endAtPrompt(console, ExitStatus::Success);
  run.outcome.advice.insert(run.outcome.advice.end(), run.outcome.missing.begin(), run.outcome.missing.end());
  return endAtPrompt(console, ExitStatus::ImageWrittenAfterFailure);
}

ExitStatus showUsage(Run& run) {
  printLine(run.console, run.console.texts().noFilesGiven.first);
  printLine(run.console, run.console.texts().noFilesGiven.second);
  run.outcome.usageShown = true;
  return endAtPrompt(run.console, ExitStatus::Refused);
}

// Without `--prepare`, only the first MaxTracks files make tracks; the rest is
// named, not dropped silently.
void takeDropList(Run& run, const std::vector<std::string>& arguments,
                  const std::vector<wav::TrackRecord>& named) {
  buildDropList(arguments, run.files.folderSeparators(), run.tracks);
  if (std::string note = notTakenNote(named, wav::MaxTracks); !note.empty())
    run.outcome.advice.push_back(std::move(note));
}

// After the intake, before the track list: the answers judged against the
// tracks, and without keys, whatever the run needs and was not given.
Ended checkAnswers(Run& run, const RunAnswers& answers) {
  const planning::PlanAnswers& plan = answers.plan;
  if (const Ended ended = refuseAnswers(run, planning::answersProblem(run.tracks, plan, false))) return ended;
  if (answers.noKeys) {
    if (const Ended ended = refuseAnswers(run, planning::missingAnswer(run.tracks, plan))) return ended;
  }
  return refuseAnswers(run, planning::capacityProblem(run.tracks, plan));
}

// From the intake to the format menus: how the run ended, or nothing when the
// image is to be written, with the suffix of its name in `suffix`.
Ended planImage(Run& run, const RunAnswers& answers, const std::string& tooLongAdvice, std::string& suffix) {
  console::Console& console = run.console;
  planning::CapacityBudget budget;
  for (int track = 1; track <= run.tracks.trackCount; ++track) {
    if (const Ended ended = takeInTrack(run, track, budget)) return *ended;
  }
  if (planning::decideCapacity(budget, run.tracks) != planning::CapacityDecision::Fits)
    return refuseTooLong(run, tooLongAdvice);
  if (const Ended ended = checkAnswers(run, answers)) return *ended;

  if (!planning::runTrackListEditor(run.tracks, budget.adjustableCount, console, answers.plan.packedTracks))
    return endForEndedInput(console);
  // Answers that hang on bits chosen in the list are judged once they are.
  if (!answers.plan.packedTracks) {
    if (const Ended ended = refuseAnswers(run, planning::answersProblem(run.tracks, answers.plan, true)))
      return *ended;
  }
  const std::optional<std::string> chosen = planning::runFormatMenus(run.tracks, console, answers.plan);
  if (!chosen) return endForEndedInput(console);
  suffix = *chosen;
  return GoesOn;
}

// `prepareOptions`: set with `--prepare`, `prepared` then serving the tracks as `run.files`.
ExitStatus runPhases(Run& run, const std::vector<std::string>& arguments,
                     const std::optional<prepare::Options>& prepareOptions, prepare::PreparedFiles& prepared,
                     const RunAnswers& answers) {
  console::Console& console = run.console;
  console.setTitle(console.texts().windowTitle);
  showHeader(console);
  const std::vector<wav::TrackRecord> named = namedFiles(arguments, run.files.folderSeparators());
  if (named.empty()) return showUsage(run);

  run.sourceFolder = named.front().folder;
  run.image = imagePlace(answers.output, run.sourceFolder, run.files);
  std::string tooLongAdvice;  // what `--prepare` knows of the rates that would fit
  if (prepareOptions) {
    // The answers that the tracks' channels and rates decide are judged before
    // decoding, and first whether a file left out moves the tracks they name.
    auto judge = [&answers](const ComingTracks& coming) {
      std::string problem = planning::leftOutShift(answers.plan, coming.files);
      if (!problem.empty() || !coming.tracks) return problem;
      problem = planning::answersProblem(*coming.tracks, answers.plan, false);
      if (problem.empty() && answers.noKeys) problem = planning::missingAnswer(*coming.tracks, answers.plan);
      return problem;
    };
    const PrepareOutcome preparation =
        prepareTracks(*prepareOptions, named, run.tracks, console, prepared, judge);
    if (const Ended ended = takePrepared(run, preparation)) return *ended;
    tooLongAdvice = preparation.tooLongAdvice;
  } else {
    takeDropList(run, arguments, named);
  }

  std::string suffix;
  if (const Ended ended = planImage(run, answers, tooLongAdvice, suffix)) {
    // No image: what the preparation found it would lack is told all the same.
    run.outcome.advice.insert(run.outcome.advice.end(), run.outcome.missing.begin(),
                              run.outcome.missing.end());
    return *ended;
  }
  // The player tells tracks apart only by the names the image holds.
  for (std::string& note : sameNameNotes(run.tracks)) run.outcome.advice.push_back(std::move(note));

  const std::string name = run.image.fileName.empty() ? reu::outputFileName(suffix) : run.image.fileName;
  const std::optional<WrittenImage> image = writeImage(run, name);
  if (!image) return ExitStatus::FailureNotContinued;
  return printCompletion(run, name, *image);
}

// A size in MiB, rounded down to a tenth, so that room a little short of the
// image never reads as enough.
std::string mebibytes(std::uint64_t bytes) {
  constexpr std::uint64_t Mebibyte = std::uint64_t{1} << 20;
  const std::uint64_t tenths = bytes / Mebibyte * 10 + bytes % Mebibyte * 10 / Mebibyte;
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " MiB";
}

}  // namespace

ImagePlace imagePlace(const std::optional<std::string>& output, const std::string& firstFileFolder,
                      fileio::FileSystem& files) {
  if (!output) return {firstFileFolder, {}};
  const std::string separators(files.folderSeparators());
  const std::string& path = *output;
  if (isFolder(files.folderState(path))) {
    const bool ended = !path.empty() && separators.find(path.back()) != std::string::npos;
    return {ended ? path : path + separators.front(), {}};
  }
  const std::size_t folderEnd = path.find_last_of(separators);
  if (folderEnd == std::string::npos) return {{}, path};
  return {path.substr(0, folderEnd + 1), path.substr(folderEnd + 1)};
}

std::string imageFolderProblem(const std::vector<std::string>& arguments, fileio::FileSystem& files,
                               const std::optional<std::string>& output) {
  wav::TrackTable tracks;
  const std::string firstFolder = buildDropList(arguments, files.folderSeparators(), tracks);
  if (tracks.trackCount == 0) return {};
  const ImagePlace place = imagePlace(output, firstFolder, files);
  const std::string& folder = place.folder;
  // A bare file name lies in the current folder.
  const std::string checked = folder.empty() ? "." : folder;
  const std::string cannot = "cannot write the image into " + checked + ": ";
  switch (files.folderState(checked)) {
    case fileio::FolderState::Writable:
      break;
    case fileio::FolderState::Missing:
      return cannot + reasonOr(files, "no such folder");
    case fileio::FolderState::NotAFolder:
      return cannot + reasonOr(files, "not a folder");
    case fileio::FolderState::NotWritable:
      return cannot + reasonOr(files, "no file can be made in it");
  }
  // The format menu picks the usual name only later: every name the run may
  // write is looked at now, before anything is read.
  std::vector<std::string> names;
  for (std::string_view suffix : planning::fileNameSuffixes()) names.push_back(reu::outputFileName(suffix));
  const bool byOption = !place.fileName.empty();
  if (byOption) names = {place.fileName};
  for (const std::string& name : names) {
    const std::string path = folder + name;
    if (const std::string problem = replacementProblem(files, path, arguments, byOption); !problem.empty())
      return "cannot write the image " + path + ": " + problem;
  }
  // The image is built beside an older one before it replaces it: it needs its
  // full size free, whatever stands there. A system that cannot tell is trusted.
  if (const std::optional<std::uint64_t> room = files.freeSpace(checked);
      room && *room < static_cast<std::uint64_t>(rules::ImageSize))
    return cannot + "too little room: " + mebibytes(*room) + " free, the image needs " +
           mebibytes(static_cast<std::uint64_t>(rules::ImageSize));
  return {};
}

RunOutcome runConverter(const std::vector<std::string>& arguments, console::Console& console,
                        fileio::FileSystem& files, const std::optional<prepare::Options>& prepareOptions,
                        const RunAnswers& answers) {
  prepare::PreparedFiles prepared(files);
  RunOutcome outcome;
  Run run(console, prepareOptions ? prepared : files, files, prepareOptions.has_value(), arguments, outcome);
  run.retriesCommit = !answers.failureAnswered;
  run.ownsWindow = answers.ownsWindow;
  outcome.status = runPhases(run, arguments, prepareOptions, prepared, answers);
  // A report answered No ends the dialogue with its own status, whichever phase
  // was left to finish behind a console that shows nothing more.
  if (console.endingFailure()) outcome.status = ExitStatus::FailureNotContinued;
  return outcome;
}

}  // namespace run
