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

#include "console/text_forms.h"
#include "convert/sample_tables.h"
#include "convert/track_conversion.h"
#include "planning/capacity_budget.h"
#include "planning/format_menus.h"
#include "planning/track_list_editor.h"
#include "prepare/track_preparation.h"
#include "reu/image_layout.h"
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

constexpr std::string_view WindowTitle = "TUNEKITE v03-v04 Packwerk - erstellt von ostwindKR (2020)";
constexpr std::string_view Header = "            TUNEKITE v03_v04 Packwerk - erstellt von ostwindKR";
constexpr std::string_view Ruler =
    "-+--------------------------------------------------------------------------+-";
constexpr int ProgressColumn = 25;

void printLine(console::Console& console, std::string_view text) {
  console.printItem(text);
  console.endLine();
}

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

// Everything one run hands from phase to phase.
struct Run {
  Run(console::Console& console, fileio::FileSystem& files) : console(console), files(files) {}

  console::Console& console;
  fileio::FileSystem& files;
  wav::TrackTable tracks;
  std::string sourceFolder;
  wav::VideoStandard standard = wav::VideoStandard::Pal;
  // The one read buffer of the run, used by the check and again by the conversion.
  std::vector<std::uint8_t> fileBuffer = std::vector<std::uint8_t>(wav::FileBufferSize);
  planning::CapacityBudget budget;
  std::string fileNameSuffix;
  // Set with `--prepare`; `files` is then `prepared`, which serves the tracks.
  const prepare::Options* prepareOptions = nullptr;
  prepare::PreparedFiles* prepared = nullptr;
  std::string tooLongAdvice;  // what `--prepare` knows of the rates that would fit
  std::vector<std::string> advice;
  // What a failure answered Yes left out, for the status and standard error.
  std::vector<std::string> missing;
  std::string imageFailureReason;  // the system's words for what lost the image
  std::string imagePath;           // once the image stands under its name
  bool usageShown = false;

  wav::FileBuffer buffer() { return wav::FileBuffer(fileBuffer.data(), wav::FileBufferSize); }
  std::string pathOf(int track) const { return droppedPath(tracks[track]); }
};

// Opens a dropped file; a refusal goes to the failure report. Returns null when the
// person chose to go on without the file.
std::unique_ptr<fileio::ReadableFile> openInput(Run& run, int track) {
  return openTrackFile(run.files, run.console, run.pathOf(track));
}

[[noreturn]] void wavErrorExit(Run& run) {
  run.console.endLine();
  printLine(run.console, "Es ist ein Fehler beim Lesen der Wave-Datei aufgetreten !");
  run.console.endRun(console::ExitStatus::Refused);
}

// Checks one dropped file, prints its summary line and counts it for the budget.
void takeInTrack(Run& run, int track) {
  console::Console& console = run.console;
  wav::TrackRecord& record = run.tracks[track];
  wav::CheckResult result;
  std::string refusal;  // why, where the check's own failure would say it wrongly
  const wav::StandardChoice choice =
      track == 1 ? wav::StandardChoice::FromThisFile : wav::StandardChoice::Given;
  if (std::unique_ptr<fileio::ReadableFile> file = openInput(run, track)) {
    result = wav::checkTrack(*file, choice, run.buffer(), run.standard, record);
  } else {
    // Going on without the file: nothing in it can pass as a WAV file.
    NoFile nothing;
    result = wav::checkTrack(nothing, choice, run.buffer(), run.standard, record);
    refusal = "it could not be opened";
  }
  if (result.failure == wav::CheckFailure::ReadError) {
    reportReadFailure(run.files, console, run.pathOf(track));
    result.failure = wav::CheckFailure::NotStandardWave;
    refusal = wav::refusalReason(wav::CheckFailure::ReadError);
  }

  if (result.dataChunkFound) printItems(console, wav::sizeSummaryItems(result.dataChunkSize));
  if (result.failure != wav::CheckFailure::None) {
    const std::string name = record.fileName + record.extension;
    // The hint names the file and says what to do; the refusal alone says why.
    if (!run.prepared && prepare::preparable(result.failure, run.fileBuffer)) {
      run.advice.push_back(name +
                           " is not an 8-bit WAV file at a C64 rate; --prepare converts it: give --prepare "
                           "before the files");
    } else {
      run.advice.push_back(
          name + " was refused: " + (refusal.empty() ? wav::refusalReason(result.failure) : refusal));
    }
    const wav::FailureMessage message = wav::failureMessage(result.failure, record);
    if (message.clearsScreen) console.clear();
    for (const wav::PrintLine& line : message.lines) {
      printItems(console, line);
      console.endLine();
    }
    wavErrorExit(run);
  }

  wav::setPlayingTime(record, result.dataChunkSize);
  printItems(console, wav::formatSummaryItems(record));
  console.endLine();
  planning::countTrack(run.budget, record, result.dataChunkSize);
}

[[noreturn]] void refuseTooLong(Run& run) {
  if (!run.tooLongAdvice.empty()) run.advice.push_back(run.tooLongAdvice);
  run.console.clear();
  printLine(run.console, planning::TooLongLine1);
  printLine(run.console, planning::TooLongLine2);
  run.console.endRun(console::ExitStatus::Refused);
}

void decideCapacity(Run& run) {
  if (planning::decideCapacity(run.budget, run.tracks) == planning::CapacityDecision::Fits) return;
  refuseTooLong(run);
}

void showHeader(console::Console& console) {
  console.clear();
  printLine(console, Header);
  printLine(console, Ruler);
}

// A file that cannot be decoded ends the run as a refused WAV file does, and
// tracks far too long as the capacity decision would, only before decoding.
// The preparation's notes go to standard error after the run, whatever its end;
// what the image lacks counts as missing.
// The preparation's progress lines have a screen of their own: the dialogue
// then starts afresh under the header, as it does for ready-made files.
void prepareInputs(Run& run) {
  const PrepareOutcome outcome = prepareTracks(*run.prepareOptions, run.tracks, run.console, *run.prepared);
  run.tooLongAdvice = outcome.tooLongAdvice;
  run.missing = outcome.missing;
  run.advice.insert(run.advice.end(), outcome.notes.begin(), outcome.notes.end());
  if (outcome.kind == PrepareOutcome::Kind::TooLong) refuseTooLong(run);
  for (const std::string& line : outcome.lines) printLine(run.console, line);
  if (outcome.kind == PrepareOutcome::Kind::Undecodable) wavErrorExit(run);
  showHeader(run.console);
}

void reportIfFailed(Run& run, reu::WriteStatus status, std::string_view place) {
  if (!status) return;
  run.imageFailureReason = run.files.lastFailureReason();
  run.console.reportFailure(*status, place, run.imageFailureReason);
}

void convertTrack(Run& run, int track, convert::SampleTable& table, reu::ReuImage& image) {
  console::Console& console = run.console;
  const wav::TrackRecord& record = run.tracks[track];
  convert::selectTrackTables(record, table);

  console.printItem("konvertiere Track");
  console.printItem(console::formatSingle(static_cast<float>(track)) + " ");
  console.printItem("...");
  console.endLine();
  const int progressRow = console.cursorRow() - 1;
  auto showCount = [&](std::string_view numberText) {
    console.moveTo(progressRow, ProgressColumn);
    console.printItem(std::string(numberText) + " ");
    console.printItem("Bytes konvertiert");
    console.endLine();
    console.present();
  };

  const std::string writePlace =
      "Datei schreiben: " + run.sourceFolder + reu::outputFileName(run.fileNameSuffix);
  auto store = [&](std::int64_t offset, std::span<const std::uint8_t> bytes) {
    reportIfFailed(run, image.writeTrackData(offset, bytes, record.reservedBytes), writePlace);
    return !image.lost();
  };
  {
    const std::string silent = "track " + std::to_string(track) + " is silent: " + run.pathOf(track);
    std::unique_ptr<fileio::ReadableFile> file = openInput(run, track);
    if (!file) run.missing.push_back(silent + " could not be opened");
    NoFile nothing;
    convert::ConversionResult result =
        convert::convertTrack(record, table, file ? *file : static_cast<fileio::ReadableFile&>(nothing),
                              run.buffer(), showCount, store);
    if (result == convert::ConversionResult::ReadFailed) {
      reportReadFailure(run.files, console, run.pathOf(track));
      // Going on: the track is stored as silence rather than as a torn mix.
      run.missing.push_back(silent + " could not be read");
      result = convert::convertTrack(record, table, nothing, run.buffer(), showCount, store);
    }
    // A lost image has been reported; nothing more goes into it.
    if (result == convert::ConversionResult::Stopped) return;
  }
  showCount(console::formatInteger(record.dataBytes));
  reportIfFailed(run, image.endTrack(record.reservedBytes), writePlace);
}

// Lays out the image, converts every track into it and closes it. Returns whether
// the image now stands under its final name.
bool writeImage(Run& run) {
  const std::string name = reu::outputFileName(run.fileNameSuffix);
  const std::string path = run.sourceFolder + name;
  reu::ReuImage image;
  fileio::Opened<fileio::NewFile> created = run.files.createFile(path);
  if (!created.file) {
    run.imageFailureReason = run.files.lastFailureReason();
    run.console.reportFailure(created.failure, "Datei erstellen: " + path, run.imageFailureReason);
  }
  reportIfFailed(run, image.create(std::move(created.file)), "Datei schreiben: " + path);
  reportIfFailed(run, image.writeDirectory(run.tracks, run.standard), "Datei schreiben: " + path);
  // One empty line parts the menus from the progress lines.
  run.console.endLine();

  convert::SampleTable table;
  // Once the image is lost and the person went on, converting the rest would
  // write into nothing: the run goes straight to its ending.
  for (int track = 1; track <= run.tracks.trackCount && !image.lost(); ++track)
    convertTrack(run, track, table, image);

  reportIfFailed(run, image.finish(), "Datei schliessen: " + path);
  return !image.lost();
}

void printCompletion(Run& run, bool written) {
  console::Console& console = run.console;
  const std::string name = reu::outputFileName(run.fileNameSuffix);
  console.endLine();
  if (!written) {
    // The person went on past a failure and the image could not be finished:
    // saying it can be played now would be a lie.
    console.printItem("Die Datei ");
    console.printItem(name);
    console.endLine();
    printLine(console, "konnte nicht geschrieben werden.");
    run.advice.push_back(run.sourceFolder + name + " was not written" +
                         (run.imageFailureReason.empty() ? "" : ": " + run.imageFailureReason));
    console.endRun(console::ExitStatus::FailureNotContinued);
  }
  run.imagePath = run.sourceFolder + name;
  printLine(console, "Konvertieren beendet.");
  console.printItem("Die Datei ");
  console.printItem(name);
  console.endLine();
  printLine(console, "kann nun mit TUNEKITE v03 oder hoeher abgespielt werden.");
  if (run.missing.empty()) console.endRun(console::ExitStatus::Success);
  run.advice.insert(run.advice.end(), run.missing.begin(), run.missing.end());
  console.endRun(console::ExitStatus::ImageWrittenAfterFailure);
}

void runPhases(Run& run, const std::vector<std::string>& arguments) {
  console::Console& console = run.console;
  console.setTitle(WindowTitle);
  showHeader(console);
  if (std::ranges::all_of(arguments, [](const std::string& argument) { return argument.empty(); })) {
    printLine(console, "Bitte die zu konvertierende(n) wav-Datei(en)");
    printLine(console, "auf die TUNEKITE_v03_v04_Packwerk.exe per Drag & Drop ziehen !");
    run.usageShown = true;
    console.endRun(console::ExitStatus::Refused);
  }

  run.sourceFolder = buildDropList(arguments, run.files.folderSeparators(), run.tracks);
  // Only the first MaxTracks files make tracks; the rest is named, not dropped silently.
  if (const std::vector<std::string> left = namesNotTaken(arguments, run.files.folderSeparators());
      !left.empty()) {
    std::string names;
    for (const std::string& name : left) names += (names.empty() ? "" : ", ") + name;
    run.advice.push_back(std::to_string(wav::MaxTracks + static_cast<int>(left.size())) +
                         " files were named; an image holds " + std::to_string(wav::MaxTracks) +
                         " tracks: not taken: " + names);
  }
  if (run.prepared) prepareInputs(run);
  for (int track = 1; track <= run.tracks.trackCount; ++track) takeInTrack(run, track);
  decideCapacity(run);
  planning::runTrackListEditor(run.tracks, run.budget.adjustableCount, console);
  run.fileNameSuffix = planning::runFormatMenus(run.tracks, console);
  printCompletion(run, writeImage(run));
}

// A size in MiB, rounded down to a tenth, so that room a little short of the
// image never reads as enough.
std::string mebibytes(std::uint64_t bytes) {
  constexpr std::uint64_t Mebibyte = std::uint64_t{1} << 20;
  const std::uint64_t tenths = bytes / Mebibyte * 10 + bytes % Mebibyte * 10 / Mebibyte;
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "") + " MiB";
}

std::string reasonOr(const fileio::FileSystem& files, std::string_view otherwise) {
  const std::string reason = files.lastFailureReason();
  return reason.empty() ? std::string(otherwise) : reason;
}

}  // namespace

std::string imageFolderProblem(const std::vector<std::string>& arguments, fileio::FileSystem& files) {
  wav::TrackTable tracks;
  const std::string folder = buildDropList(arguments, files.folderSeparators(), tracks);
  if (tracks.trackCount == 0) return {};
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
  // The rename that puts the image in place cannot replace a folder.
  for (std::string_view suffix : planning::fileNameSuffixes()) {
    const std::string path = folder + reu::outputFileName(suffix);
    const fileio::FolderState state = files.folderState(path);
    if (state == fileio::FolderState::Writable || state == fileio::FolderState::NotWritable)
      return "cannot write the image " + path + ": a folder has that name; rename or remove it first";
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
                        fileio::FileSystem& files, const std::optional<prepare::Options>& prepareOptions) {
  prepare::PreparedFiles prepared(files);
  auto run = std::make_unique<Run>(console, prepareOptions ? prepared : files);
  if (prepareOptions) {
    run->prepareOptions = &*prepareOptions;
    run->prepared = &prepared;
  }
  RunOutcome outcome;
  try {
    runPhases(*run, arguments);
  } catch (const console::RunEnded& ended) {
    outcome.status = ended.status;
  }
  outcome.advice = std::move(run->advice);
  outcome.missing = std::move(run->missing);
  outcome.usageShown = run->usageShown;
  outcome.imagePath = std::move(run->imagePath);
  return outcome;
}

}  // namespace run
