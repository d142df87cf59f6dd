// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/prepare_phase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "console/cp437.h"
#include "console/screen.h"
#include "console/text_forms.h"
#include "prepare/audio_library.h"
#include "prepare/rate_choice.h"
#include "prepare/track_preparation.h"
#include "prepare/track_workers.h"
#include "reu/image_reading.h"
#include "rules/c64_rules.h"
#include "run/drop_list.h"
#include "run/track_files.h"

namespace run {
namespace {

// Which tracks stand as they are. The standard starts as the options set it;
// unless they fixed it, the first track that is not left out may choose NTSC
// when it is ready, as the first file does without `--prepare`, so that ready
// files give the same image either way.
class ReadyTracks {
 public:
  explicit ReadyTracks(const prepare::Options& options)
      : standard_(options.standard), standardChosen_(options.standardChosen) {}

  std::optional<prepare::AudioInfo> check(fileio::ReadableFile& file) {
    return prepare::checkReady(file, !anyTaken_ && !standardChosen_, standard_);
  }
  // The track just checked becomes a track of the image.
  void taken() { anyTaken_ = true; }
  wav::VideoStandard standard() const { return standard_; }

 private:
  wav::VideoStandard standard_;
  bool standardChosen_;
  bool anyTaken_ = false;
};

struct Phase {
  const prepare::Options& options;
  const wav::TrackTable& tracks;
  console::Console& console;
  prepare::PreparedFiles& files;

  std::string pathOf(int track) const { return droppedPath(tracks[track]); }
  OpenedTrack open(int track) { return openTrackFile(files, console, pathOf(track)); }
  // Whether the person chose to go on.
  bool reportReadFailure(int track) { return run::reportReadFailure(files, console, pathOf(track)); }

  static PrepareOutcome ended() { return {PrepareOutcome::Kind::Ended, {}, {}, {}, {}, {}}; }

  PrepareOutcome undecodable(int track, const std::string& reason) const {
    return {PrepareOutcome::Kind::Undecodable,
            {"Fehler: Datei kann nicht dekodiert werden:", tracks[track].fileName + tracks[track].extension,
             "Grund: " + reason},
            {},
            {},
            {},
            {}};
  }
};

// The tracks now in memory, and the rate each was held at.
struct Held {
  std::array<bool, wav::MaxTracks> held{};
  std::array<int, wav::MaxTracks> rates{};
};

// The kept copy of a track is named after its input and its rate, and adds no
// dot that the drop list would take for the extension. A name that anything
// stands under, an input of this run (by whatever spelling), a copy made a
// moment ago or a file of an earlier run, gets a number after the rate
// ("Song_7819_2.wav"): no copy ever replaces a file.
std::string keptPath(const std::string& folder, std::string_view separators, const wav::TrackRecord& record,
                     int rate, int number = 1) {
  const bool separated = separators.find(folder.back()) != std::string_view::npos;
  const std::string numbered = number > 1 ? "_" + std::to_string(number) : "";
  return folder + (separated ? "" : std::string(1, separators.front())) + record.fileName + "_" +
         std::to_string(rate) + numbered + ".wav";
}

// Each kept track is read back from memory, where every track now is. The name
// is chosen by what stands on the disk, and the copy takes it only while it is
// still free. A name that is the track's own input file already (a link to it)
// holding the very bytes of the copy is that copy: it stays as it is.
// False when the person ended the run at a failure report.
bool keepTracks(Phase& phase, const Held& held, std::vector<std::string>& missing) {
  const std::string_view separators = phase.files.folderSeparators();
  for (int track = 1; track <= phase.tracks.trackCount; ++track) {
    const auto index = static_cast<std::size_t>(track - 1);
    if (!held.held[index]) continue;
    std::optional<std::vector<std::uint8_t>> bytes;
    {
      const OpenedTrack opened = phase.open(track);
      if (!opened.goOn) return false;
      if (opened.file) bytes = prepare::readWholeFile(*opened.file);
    }
    if (!bytes) continue;
    const fileio::PathLookup input = phase.files.lookUp(phase.pathOf(track));
    auto isOwnCopy = [&](const std::string& path, const fileio::PathLookup& there) {
      if (input.state != fileio::PathLookup::State::Taken || there.identity != input.identity) return false;
      const fileio::Opened<fileio::ReadableFile> standing = phase.files.openForReading(path);
      return standing.file && prepare::readWholeFile(*standing.file) == bytes;
    };
    std::string path;
    fileio::PathLookup there;
    for (int number = 1;; ++number) {
      path = keptPath(phase.options.keepFolder, separators, phase.tracks[track], held.rates[index], number);
      there = phase.files.lookUp(path);
      if (there.state != fileio::PathLookup::State::Taken || isOwnCopy(path, there)) break;
    }
    if (there.state == fileio::PathLookup::State::Taken) continue;
    // A name the system could not look at may hold a file: nothing is written there.
    const bool free = there.state == fileio::PathLookup::State::Free;
    fileio::Opened<fileio::NewFile> created =
        free ? phase.files.createNewFile(path)
             : fileio::Opened<fileio::NewFile>(fileio::FailureCode::PathFileAccessError);
    if (!created.file) {
      if (!phase.console.reportFailure(created.failure, "Datei erstellen: " + path,
                                       phase.files.lastFailureReason()))
        return false;
      missing.push_back(path + " was not kept: it could not be created");
      continue;
    }
    if (!created.file->writeAt(0, *bytes) || !created.file->commit()) {
      if (!phase.console.reportFailure(fileio::FailureCode::PathFileAccessError, "Datei schreiben: " + path,
                                       phase.files.lastFailureReason()))
        return false;
      missing.push_back(path + " was not kept: it could not be written");
    }
  }
  return true;
}

// One line per track on the preparation's own screen, its percentage updated in
// place and the file's name after it, cut to the screen's width. Keys typed
// meanwhile answer nothing: they are dropped as they come.
class ProgressLine {
 public:
  ProgressLine(console::Console& console, int track, const std::string& name) : console_(console) {
    console.printItem("bereite Track");
    console.printItem(console::formatSingle(static_cast<float>(track)) + " ");
    console.printItem("vor ...");
    column_ = console.cursorColumn();
    console.tabTo(NameColumn);
    console.printItem(shortened(console::nameOnScreen(name)));
    console.endLine();
    row_ = console.cursorRow() - 1;
  }

  void show(int percent) {
    console_.moveTo(row_, column_);
    console_.printItem(console::formatSingle(static_cast<float>(percent)) + " ");
    console_.printItem("%");
    console_.endLine();
    console_.dropTypedKeys();
    console_.present();
  }

 private:
  // Past "bereite Track 14 vor ... 100 %", and short of the last column, so that
  // the line never wraps.
  static constexpr int NameColumn = 33;
  static constexpr std::size_t NameRoom = console::ScreenColumns - NameColumn;
  static std::string shortened(const std::string& onScreen) {
    if (onScreen.size() <= NameRoom) return onScreen;
    return onScreen.substr(0, NameRoom - 3) + "...";
  }

  console::Console& console_;
  int row_ = 0;
  int column_ = 0;
};

// What the first look at every track found, in track order.
struct Survey {
  std::vector<prepare::AudioInfo> inputs;
  std::array<bool, wav::MaxTracks> opened{};
  std::array<bool, wav::MaxTracks> leftOut{};
  std::string firstLeftOutReason;
  // A track without a length in its header decoded past what any rate can hold.
  bool overLimit = false;

  // The tracks of the image, for the rate choice.
  std::vector<prepare::AudioInfo> taken() const {
    std::vector<prepare::AudioInfo> kept;
    for (std::size_t index = 0; index < inputs.size(); ++index) {
      if (!leftOut[index]) kept.push_back(inputs[index]);
    }
    return kept;
  }
  // The number a track will have once the left-out ones are gone.
  int numberOf(int track) const {
    return 1 + static_cast<int>(std::count(leftOut.begin(), leftOut.begin() + track - 1, false));
  }
};

// No track longer than the whole image at 4 bits can fit.
constexpr std::int64_t FrameLimit = 2 * rules::SampleAreaSize;

// The note on a file that `--prepare` leaves out: an image of this program, which
// `--list` reads, or any other file that is not audio.
std::string leftOutNote(const std::string& path, fileio::ReadableFile& file, const std::string& reason) {
  if (reu::readImage(file).isImage) {
    return path + " was left out: it is an image of this program; --list shows what it holds";
  }
  return path + " was left out: it is not audio" + (reason.empty() ? "" : " (" + reason + ")");
}

// The input frames whose track would be longer than FrameLimit at every rate.
std::int64_t inputFrameLimit(wav::VideoStandard standard, int inputRate) {
  return prepare::outputFrames(FrameLimit, rules::ratesOf(standard).back(), inputRate);
}

// All tracks' lengths are known before the first one is read whole: decoding
// hours of audio only to refuse them would hold them all in memory for nothing.
// Returns the refusal of a track that cannot be decoded at all, or the end the
// person chose at a failure report.
std::optional<PrepareOutcome> surveyTracks(Phase& phase, ReadyTracks& readiness, Survey& survey,
                                           std::vector<std::string>& notes) {
  int leftOut = 0;
  int firstLeftOut = 0;
  for (int track = 1; track <= phase.tracks.trackCount; ++track) {
    const auto index = static_cast<std::size_t>(track - 1);
    prepare::AudioInfo info;
    const OpenedTrack opened = phase.open(track);
    if (!opened.goOn) return Phase::ended();
    if (fileio::ReadableFile* file = opened.file.get()) {
      survey.opened[index] = true;
      if (const std::optional<prepare::AudioInfo> ready = readiness.check(*file)) {
        info = *ready;
      } else if (phase.options.audio == nullptr) {
        // Only a file that changed since the program looked at it before the dialogue.
        return phase.undecodable(track, "The decoder was not loaded; start the program again.");
      } else {
        const prepare::AudioLibrary& audio = *phase.options.audio;
        prepare::Probe probe = prepare::probeAudio(audio, *file);
        if (probe.notAudio) {
          survey.leftOut[index] = true;
          if (leftOut++ == 0) {
            firstLeftOut = track;
            survey.firstLeftOutReason = probe.reason;
          }
          notes.push_back(leftOutNote(phase.pathOf(track), *file, probe.reason));
          survey.inputs.push_back(info);
          continue;
        }
        if (probe.outcome == prepare::Outcome::Undecodable) return phase.undecodable(track, probe.reason);
        if (probe.outcome == prepare::Outcome::Prepared && !probe.lengthKnown) {
          probe = prepare::measureAudio(audio, *file,
                                        inputFrameLimit(readiness.standard(), probe.info.sampleRate));
          if (probe.outcome == prepare::Outcome::TooLong) survey.overLimit = true;
          if (probe.outcome == prepare::Outcome::Undecodable) return phase.undecodable(track, probe.reason);
        }
        if (probe.outcome == prepare::Outcome::ReadFailed && !phase.reportReadFailure(track))
          return Phase::ended();
        info = probe.info;
      }
    }
    readiness.taken();
    survey.inputs.push_back(info);
  }
  // With nothing left there is no run to go on with: refused as any file that cannot be decoded.
  if (leftOut > 0 && leftOut == phase.tracks.trackCount) {
    return phase.undecodable(firstLeftOut, survey.firstLeftOutReason);
  }
  return std::nullopt;
}

std::string minutesAndSeconds(double seconds) {
  constexpr int SecondsPerMinute = console::SecondsPerMinute;
  const auto tenths = static_cast<long long>(seconds * 10 + 0.5);
  char text[40];
  std::snprintf(text, sizeof text, "%lld:%04.1f", tenths / (10 * SecondsPerMinute),
                static_cast<double>(tenths % (10 * SecondsPerMinute)) / 10);
  return text;
}

std::string decibelText(double decibels) {
  if (std::isinf(decibels)) return decibels < 0 ? "-inf" : "inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", decibels);
  return text;
}

// Tells what preparing found in track `number` made from `path`: a damaged file
// in `missing`, the rest in `notes`.
void tell(const prepare::Findings& found, int number, const std::string& path, bool normalize,
          std::vector<std::string>& notes, std::vector<std::string>& missing) {
  const std::string track = "track " + std::to_string(number);
  if (found.damaged) {
    missing.push_back(track + " is cut short: " + path + " broke off at " +
                      minutesAndSeconds(found.brokeAtSeconds) +
                      (found.expectedSeconds > 0 ? " of " + minutesAndSeconds(found.expectedSeconds) : "") +
                      (found.damageReason.empty() ? "" : " (" + found.damageReason + ")") +
                      "; the track holds what decoded before");
  }
  if (found.nearlySilent) {
    notes.push_back(track + " is nearly silent: " + path + " peaks at " + decibelText(found.peakDecibels) +
                    " dBFS" +
                    (normalize ? "; it was raised by no more than " +
                                     std::to_string(static_cast<int>(prepare::MaxGainDecibels)) + " dB"
                               : ""));
  }
  if (found.outOfPhase) {
    notes.push_back(track + " cancels in mono: the channels of " + path +
                    " are out of phase; mixed, they are " + decibelText(found.mixDecibels) +
                    " dB below the louder one");
  }
}

// The tracks left out are taken from the table; the rest move up.
void dropLeftOut(wav::TrackTable& tracks, const Survey& survey) {
  int kept = 0;
  for (int track = 1; track <= tracks.trackCount; ++track) {
    if (survey.leftOut[static_cast<std::size_t>(track - 1)]) continue;
    ++kept;
    if (kept != track) tracks[kept] = tracks[track];
  }
  for (int track = kept + 1; track <= tracks.trackCount; ++track) tracks[track] = wav::TrackRecord{};
  tracks.trackCount = kept;
}

// The tracks as the preparation will leave them, numbered without the files left
// out: a ready file as it stands, any other at the target's rate and channels,
// all at 8 bits. Nothing when a file could not be opened or read: the intake
// judges those tracks.
std::optional<wav::TrackTable> tracksToCome(const wav::TrackTable& tracks, const Survey& survey,
                                            const prepare::Target& target) {
  wav::TrackTable coming = tracks;
  for (int track = 1; track <= tracks.trackCount; ++track) {
    const auto index = static_cast<std::size_t>(track - 1);
    if (survey.leftOut[index]) continue;
    const prepare::AudioInfo& input = survey.inputs[index];
    if (!survey.opened[index] || input.channels == 0) return std::nullopt;
    wav::TrackRecord& record = coming[track];
    record.channels = input.ready ? input.channels : prepare::outputChannels(input.channels, target);
    record.sampleRate = input.ready ? input.sampleRate : target.sampleRate;
    record.bits = rules::FullBits;
    record.adjustable = rules::allowsPackedBits(record.channels, record.sampleRate);
  }
  dropLeftOut(coming, survey);
  return coming;
}

// Each worker's file. The file systems keep the words for their last failure in
// one place for the system and every file it opened, written when a read fails:
// the workers' reads take turns (a read is short beside the decoding), and each
// file keeps the words for its own failure, for the report the run's thread gives.
class WorkerFile : public fileio::ReadableFile {
 public:
  WorkerFile(std::unique_ptr<fileio::ReadableFile> file, const fileio::FileSystem& files, std::mutex& turns)
      : file_(std::move(file)), files_(files), turns_(turns) {}

  std::uint64_t length() const override { return file_->length(); }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    const std::lock_guard turn(turns_);
    const std::optional<std::size_t> got = file_->readAt(offset, into);
    if (!got) failureReason_ = files_.lastFailureReason();
    return got;
  }
  std::uint64_t nextDataAt(std::uint64_t offset) override {
    const std::lock_guard turn(turns_);
    return file_->nextDataAt(offset);
  }
  const std::string& failureReason() const { return failureReason_; }

 private:
  std::unique_ptr<fileio::ReadableFile> file_;
  const fileio::FileSystem& files_;
  std::mutex& turns_;
  std::string failureReason_;
};

// The progress lines, in track order from the top: a track's line appears once a
// worker took it or a later one, and a track that is left out has none.
class ProgressLines {
 public:
  ProgressLines(const Phase& phase, const Survey& survey) : phase_(phase), survey_(survey) {}

  void show(int track, int percent) {
    drawUpTo(track);
    lines_[static_cast<std::size_t>(track - 1)]->show(percent);
  }
  void drawUpTo(int track) {
    for (; drawn_ < track; ++drawn_) {
      const auto index = static_cast<std::size_t>(drawn_);
      if (survey_.leftOut[index]) continue;
      const wav::TrackRecord& record = phase_.tracks[drawn_ + 1];
      lines_[index].emplace(phase_.console, survey_.numberOf(drawn_ + 1), record.fileName + record.extension);
    }
  }

 private:
  const Phase& phase_;
  const Survey& survey_;
  std::array<std::optional<ProgressLine>, wav::MaxTracks> lines_;
  int drawn_ = 0;
};

// Reads the ready tracks and prepares the others into memory, on the workers,
// each with its progress on its own line. Returns the refusal that stops the
// phase, or the end the person chose at a failure report; a file that cannot be
// opened or read has been reported and, when the person went on, is left out.
std::optional<PrepareOutcome> holdTracks(Phase& phase, const Survey& survey, const prepare::Target& target,
                                         Held& held, PrepareOutcome& told) {
  // Opened here, one after another: opening reports its failures to the person,
  // and the file systems are not made to be opened from several threads.
  std::mutex turns;
  std::vector<prepare::TrackJob> jobs;
  std::vector<int> jobTracks;
  std::vector<const WorkerFile*> workerFiles;
  for (int track = 1; track <= phase.tracks.trackCount; ++track) {
    const auto index = static_cast<std::size_t>(track - 1);
    if (survey.leftOut[index] || !survey.opened[index]) continue;
    OpenedTrack opened = phase.open(track);
    if (!opened.goOn) return Phase::ended();
    if (!opened.file) continue;
    auto workerFile = std::make_unique<WorkerFile>(std::move(opened.file), phase.files, turns);
    workerFiles.push_back(workerFile.get());
    jobs.push_back({std::move(workerFile), survey.inputs[index].ready});
    jobTracks.push_back(track);
  }

  ProgressLines lines(phase, survey);
  std::optional<PrepareOutcome> refused;
  auto take = [&](std::size_t job, prepare::PreparedTrack& made) {
    const int track = jobTracks[job];
    const auto index = static_cast<std::size_t>(track - 1);
    switch (made.outcome) {
      case prepare::Outcome::Undecodable:
        refused = phase.undecodable(track, made.reason);
        return true;
      case prepare::Outcome::TooLong:
        refused = PrepareOutcome{PrepareOutcome::Kind::TooLong, {}, told.tooLongAdvice, {}, {}, {}};
        return true;
      case prepare::Outcome::ReadFailed:
        if (reportReadFailure(phase.console, phase.pathOf(track), workerFiles[job]->failureReason()))
          return true;
        refused = Phase::ended();
        return false;
      case prepare::Outcome::Stopped:  // never taken
        return true;
      case prepare::Outcome::Prepared:
        break;
    }
    const prepare::AudioInfo& input = survey.inputs[index];
    if (!input.ready) {
      tell(made.findings, survey.numberOf(track), phase.pathOf(track), target.normalize, told.notes,
           told.missing);
    }
    phase.files.add(phase.pathOf(track), std::move(made.wav));
    held.rates[index] = input.ready ? input.sampleRate : target.sampleRate;
    held.held[index] = true;
    return true;
  };
  prepare::runTrackJobs(
      phase.options.audio, target, jobs, phase.options.workers,
      [&](std::size_t job, int percent) { lines.show(jobTracks[job], percent); }, take);
  if (refused) return refused;
  lines.drawUpTo(phase.tracks.trackCount);
  return std::nullopt;
}

}  // namespace

PrepareOutcome prepareTracks(const prepare::Options& options, wav::TrackTable& tracks,
                             console::Console& console, prepare::PreparedFiles& prepared,
                             const TrackJudge& judge) {
  Phase phase{options, tracks, console, prepared};
  ReadyTracks readiness(options);
  Survey survey;
  PrepareOutcome told;
  if (std::optional<PrepareOutcome> refused = surveyTracks(phase, readiness, survey, told.notes))
    return *refused;

  prepare::Target target{readiness.standard(), options.rate.value_or(0), options.stereo, options.normalize,
                         FrameLimit};
  const std::vector<prepare::AudioInfo> inputs = survey.taken();
  if (!options.rate) target.sampleRate = prepare::chooseRate(inputs, target);
  told.tooLongAdvice = prepare::tooLongAdvice(inputs, target, options.rate.has_value());
  if (survey.overLimit || prepare::clearlyTooLong(inputs, target)) {
    told.kind = PrepareOutcome::Kind::TooLong;
    return told;
  }
  if (judge) {
    if (std::optional<wav::TrackTable> coming = tracksToCome(tracks, survey, target)) {
      if (std::string refusal = judge(*coming); !refusal.empty()) {
        told.kind = PrepareOutcome::Kind::Refused;
        told.refusal = std::move(refusal);
        return told;
      }
    }
  }

  Held held;
  if (std::optional<PrepareOutcome> refused = holdTracks(phase, survey, target, held, told)) return *refused;
  if (!options.keepFolder.empty() && !keepTracks(phase, held, told.missing)) return Phase::ended();
  dropLeftOut(tracks, survey);
  // The last keys may have come after the last progress step.
  console.dropTypedKeys();
  return told;
}

bool needsDecoder(const std::vector<std::string>& arguments, const prepare::Options& options,
                  fileio::FileSystem& files) {
  wav::TrackTable tracks;
  buildDropList(arguments, files.folderSeparators(), tracks);
  ReadyTracks readiness(options);
  for (int track = 1; track <= tracks.trackCount; ++track) {
    const fileio::Opened<fileio::ReadableFile> opened = files.openForReading(droppedPath(tracks[track]));
    if (opened.file && !readiness.check(*opened.file)) return true;
    readiness.taken();
  }
  return false;
}

}  // namespace run
