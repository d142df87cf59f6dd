// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/prepare_phase.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
#include "wav/wav_format.h"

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
  const std::vector<wav::TrackRecord>& named;
  console::Console& console;
  prepare::PreparedFiles& files;

  std::string pathOf(std::size_t file) const { return droppedPath(named[file]); }
  OpenedTrack open(std::size_t file) { return openTrackFile(files, console, pathOf(file)); }
  // Whether the person chose to go on.
  bool reportReadFailure(std::size_t file) { return run::reportReadFailure(files, console, pathOf(file)); }

  static PrepareOutcome ended() { return {PrepareOutcome::Kind::Ended, {}, {}, {}, {}, {}, {}}; }

  // The screen of a run with no file left: the first file left out, and why.
  std::vector<std::string> undecodableLines(std::size_t file, const std::string& reason) const {
    const texts::RefusalWords& words = console.texts().refusal;
    return {words.undecodable.str(), named[file].fileName + named[file].extension,
            words.undecodableReason.str() + reason};
  }
};

// What the preparation tells, each line under the file it speaks of, so that
// however the tracks were found out (looked at first, or decoded on workers in
// any order) the lines follow the files as named.
class Telling {
 public:
  void note(std::size_t file, std::string line) { lines_.push_back({file, std::move(line), false}); }
  // A line on what the image lacks: the run ends with status 5.
  void lack(std::size_t file, std::string line) { lines_.push_back({file, std::move(line), true}); }

  // Into `notes` and `missing` of a run that goes on.
  void into(PrepareOutcome& outcome) {
    for (const Line& line : ordered()) (line.missing ? outcome.missing : outcome.notes).push_back(line.text);
  }
  // All into `notes`, of a run that ends without an image.
  void allInto(PrepareOutcome& outcome) {
    for (const Line& line : ordered()) outcome.notes.push_back(line.text);
  }

 private:
  struct Line {
    std::size_t file;
    std::string text;
    bool missing;
  };
  std::vector<Line> ordered() {
    std::stable_sort(lines_.begin(), lines_.end(),
                     [](const Line& a, const Line& b) { return a.file < b.file; });
    return lines_;
  }
  std::vector<Line> lines_;
};

// The files now in memory, and the rate each was held at.
struct Held {
  explicit Held(std::size_t files) : held(files, false), rates(files, 0) {}
  std::vector<bool> held;
  std::vector<int> rates;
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
bool keepTracks(Phase& phase, const Held& held, Telling& telling) {
  const std::string_view separators = phase.files.folderSeparators();
  for (std::size_t file = 0; file < held.held.size(); ++file) {
    if (!held.held[file]) continue;
    std::optional<std::vector<std::uint8_t>> bytes;
    {
      const OpenedTrack opened = phase.open(file);
      if (!opened.goOn) return false;
      if (opened.file) bytes = prepare::readWholeFile(*opened.file);
    }
    if (!bytes) continue;
    const fileio::PathLookup input = phase.files.lookUp(phase.pathOf(file));
    auto isOwnCopy = [&](const std::string& path, const fileio::PathLookup& there) {
      if (input.state != fileio::PathLookup::State::Taken || there.identity != input.identity) return false;
      const fileio::Opened<fileio::ReadableFile> standing = phase.files.openForReading(path);
      return standing.file && prepare::readWholeFile(*standing.file) == bytes;
    };
    std::string path;
    fileio::PathLookup there;
    for (int number = 1;; ++number) {
      path = keptPath(phase.options.keepFolder, separators, phase.named[file], held.rates[file], number);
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
      if (!phase.console.reportFailure(created.failure,
                                       phase.console.texts().failurePlace.creating.str() + path,
                                       phase.files.lastFailureReason()))
        return false;
      telling.lack(file, path + " was not kept: it could not be created");
      continue;
    }
    if (!created.file->writeAt(0, *bytes) || !created.file->commit()) {
      if (!phase.console.reportFailure(fileio::FailureCode::PathFileAccessError,
                                       phase.console.texts().failurePlace.writing.str() + path,
                                       phase.files.lastFailureReason()))
        return false;
      telling.lack(file, path + " was not kept: it could not be written");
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
    console.printItem(console.texts().preparingTrack.before);
    console.printItem(console::formatSingle(static_cast<float>(track)) + " ");
    console.printItem(console.texts().preparingTrack.after);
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

// What the first look at the files found, in the order named. The look stops
// once the image has all its tracks: the files after that are not taken.
struct Survey {
  // One of each for every file looked at.
  std::vector<prepare::AudioInfo> inputs;
  std::vector<bool> opened;
  std::vector<bool> leftOut;
  std::vector<std::string> leftOutReason;  // for the screen when nothing is left
  // A track without a length in its header decoded past what any rate can hold.
  bool overLimit = false;

  std::size_t looked() const { return inputs.size(); }
  int takenCount() const { return static_cast<int>(std::count(leftOut.begin(), leftOut.end(), false)); }
  void add(const prepare::AudioInfo& info, bool wasOpened) {
    inputs.push_back(info);
    opened.push_back(wasOpened);
    leftOut.push_back(false);
    leftOutReason.emplace_back();
  }
  void leaveOut(std::size_t file, const std::string& reason) {
    leftOut[file] = true;
    leftOutReason[file] = reason;
  }
  // The tracks of the image, for the rate choice.
  std::vector<prepare::AudioInfo> taken() const {
    std::vector<prepare::AudioInfo> kept;
    for (std::size_t file = 0; file < looked(); ++file) {
      if (!leftOut[file]) kept.push_back(inputs[file]);
    }
    return kept;
  }
  // The number the track of `file` has once the files left out are gone.
  int numberOf(std::size_t file) const {
    return 1 + static_cast<int>(
                   std::count(leftOut.begin(), leftOut.begin() + static_cast<std::ptrdiff_t>(file), false));
  }
  std::optional<std::size_t> firstLeftOut() const {
    const auto first = std::find(leftOut.begin(), leftOut.end(), true);
    if (first == leftOut.end()) return std::nullopt;
    return static_cast<std::size_t>(first - leftOut.begin());
  }
};

// No track longer than the whole image at 4 bits can fit.
constexpr std::int64_t FrameLimit = 2 * rules::SampleAreaSize;

// The note on a file that `--prepare` leaves out as no audio: an image of this
// program, which `--list` reads, or any other file that is not audio.
std::string leftOutNote(const std::string& path, fileio::ReadableFile& file, const std::string& reason) {
  if (reu::isImageFile(file).value_or(false)) {
    return path + " was left out: it is an image of this program; --list shows what it holds";
  }
  return path + " was left out: it is not audio" + (reason.empty() ? "" : " (" + reason + ")");
}

// Audio that gives no track: a file of a known kind that cannot be decoded, and
// one that decodes to nothing.
std::string undecodableNote(const std::string& path, const std::string& reason) {
  return path + " was left out: it could not be decoded" + (reason.empty() ? "" : " (" + reason + ")");
}
constexpr std::string_view NothingDecoded = "It decodes to nothing.";
std::string emptyNote(const std::string& path) {
  return path + " was left out: it holds no sound; it decodes to nothing";
}

// The input frames whose track would be longer than FrameLimit at every rate.
std::int64_t inputFrameLimit(wav::VideoStandard standard, int inputRate) {
  return prepare::outputFrames(FrameLimit, rules::ratesOf(standard).back(), inputRate);
}

// All tracks' lengths are known before the first one is read whole: decoding
// hours of audio only to refuse them would hold them all in memory for nothing.
// A file that is no audio, cannot be decoded or decodes to nothing is left out,
// and the next file takes its place. Returns the end the person chose at a
// failure report.
std::optional<PrepareOutcome> surveyTracks(Phase& phase, ReadyTracks& readiness, Survey& survey,
                                           Telling& telling) {
  for (std::size_t file = 0; file < phase.named.size() && survey.takenCount() < wav::MaxTracks; ++file) {
    prepare::AudioInfo info;
    const OpenedTrack opened = phase.open(file);
    if (!opened.goOn) return Phase::ended();
    survey.add(info, opened.file != nullptr);
    auto leaveOut = [&](const std::string& reason, const std::string& line, bool lacking) {
      survey.leaveOut(file, reason);
      if (lacking) {
        telling.lack(file, line);
      } else {
        telling.note(file, line);
      }
    };
    if (fileio::ReadableFile* readable = opened.file.get()) {
      if (const std::optional<prepare::AudioInfo> ready = readiness.check(*readable)) {
        info = *ready;
      } else if (phase.options.audio == nullptr) {
        // Only a file that changed since the program looked at it before the dialogue.
        const std::string reason = "The decoder was not loaded; start the program again.";
        leaveOut(reason, undecodableNote(phase.pathOf(file), reason), true);
        continue;
      } else {
        const prepare::AudioLibrary& audio = *phase.options.audio;
        prepare::Probe probe = prepare::probeAudio(audio, *readable);
        if (probe.notAudio) {
          leaveOut(probe.reason, leftOutNote(phase.pathOf(file), *readable, probe.reason), false);
          continue;
        }
        if (probe.outcome == prepare::Outcome::Prepared && !probe.lengthKnown) {
          probe = prepare::measureAudio(audio, *readable,
                                        inputFrameLimit(readiness.standard(), probe.info.sampleRate));
          if (probe.outcome == prepare::Outcome::TooLong) survey.overLimit = true;
        }
        if (probe.outcome == prepare::Outcome::Undecodable) {
          leaveOut(probe.reason, undecodableNote(phase.pathOf(file), probe.reason), true);
          continue;
        }
        if (probe.outcome == prepare::Outcome::Prepared && probe.info.frames == 0) {
          leaveOut(std::string(NothingDecoded), emptyNote(phase.pathOf(file)), false);
          continue;
        }
        if (probe.outcome == prepare::Outcome::ReadFailed && !phase.reportReadFailure(file))
          return Phase::ended();
        info = probe.info;
      }
    }
    readiness.taken();
    survey.inputs[file] = info;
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
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", decibels);
  return text;
}

// Tells what preparing found in the track `number` made from `file`: a damaged
// file as what the image lacks, the rest as notes. Digital silence and a mix
// that cancels to nothing are said in words, not as infinite decibels.
void tell(const prepare::Findings& found, std::size_t file, int number, const std::string& path,
          bool normalize, Telling& telling) {
  const std::string track = "track " + std::to_string(number);
  if (found.damaged) {
    telling.lack(
        file, track + " is cut short: " + path + " broke off at " + minutesAndSeconds(found.brokeAtSeconds) +
                  (found.expectedSeconds > 0 ? " of " + minutesAndSeconds(found.expectedSeconds) : "") +
                  (found.damageReason.empty() ? "" : " (" + found.damageReason + ")") +
                  "; the track holds what decoded before");
  }
  // Channels that cancel to nothing are told as such: the file holds sound.
  if (found.nearlySilent && std::isinf(found.peakDecibels)) {
    if (!found.outOfPhase) telling.note(file, track + " is silent: " + path + " holds only silence");
  } else if (found.nearlySilent) {
    telling.note(file, track + " is nearly silent: " + path + " peaks at " + decibelText(found.peakDecibels) +
                           " dBFS" +
                           (normalize ? "; it was raised by no more than " +
                                            std::to_string(static_cast<int>(prepare::MaxGainDecibels)) + " dB"
                                      : ""));
  }
  if (found.outOfPhase) {
    telling.note(file, track + " cancels in mono: the channels of " + path + " are out of phase; mixed, " +
                           (std::isinf(found.mixDecibels)
                                ? std::string("they cancel completely")
                                : "they are " + decibelText(found.mixDecibels) + " dB below the louder one"));
  }
}

// The tracks of the files looked at and not left out, numbered in their order.
wav::TrackTable takenTracks(const std::vector<wav::TrackRecord>& named, const Survey& survey) {
  wav::TrackTable tracks;
  for (std::size_t file = 0; file < survey.looked(); ++file) {
    if (survey.leftOut[file]) continue;
    ++tracks.trackCount;
    tracks[tracks.trackCount] = named[file];
  }
  return tracks;
}

// The tracks as the preparation will leave them, numbered without the files left
// out: a ready file as it stands, any other at the target's rate and channels,
// all at 8 bits. Nothing when a file could not be opened or read: the intake
// judges those tracks.
std::optional<wav::TrackTable> tracksToCome(const std::vector<wav::TrackRecord>& named, const Survey& survey,
                                            const prepare::Target& target) {
  wav::TrackTable coming = takenTracks(named, survey);
  for (std::size_t file = 0; file < survey.looked(); ++file) {
    if (survey.leftOut[file]) continue;
    const prepare::AudioInfo& input = survey.inputs[file];
    if (!survey.opened[file] || input.channels == 0) return std::nullopt;
    wav::TrackRecord& record = coming[survey.numberOf(file)];
    record.channels = input.ready ? input.channels : prepare::outputChannels(input.channels, target);
    record.sampleRate = input.ready ? input.sampleRate : target.sampleRate;
    record.bits = rules::FullBits;
    record.adjustable = rules::allowsPackedBits(record.channels, record.sampleRate);
  }
  return coming;
}

// What the judge sees: the tracks to come and the files looked at.
ComingTracks comingTracks(const Phase& phase, const Survey& survey, const prepare::Target& target) {
  ComingTracks coming{tracksToCome(phase.named, survey, target), {}};
  for (std::size_t file = 0; file < survey.looked(); ++file)
    coming.files.push_back({phase.pathOf(file), survey.leftOut[file]});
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
// worker took it or a later one, and a file left out before has none.
class ProgressLines {
 public:
  ProgressLines(const Phase& phase, const Survey& survey)
      : phase_(phase), survey_(survey), lines_(survey.looked()) {}

  void show(std::size_t file, int percent) {
    drawUpTo(file + 1);
    lines_[file]->show(percent);
  }
  // Draws the lines of the files before `end`.
  void drawUpTo(std::size_t end) {
    for (; drawn_ < end; ++drawn_) {
      if (survey_.leftOut[drawn_]) continue;
      const wav::TrackRecord& record = phase_.named[drawn_];
      lines_[drawn_].emplace(phase_.console, survey_.numberOf(drawn_), record.fileName + record.extension);
    }
  }

 private:
  const Phase& phase_;
  const Survey& survey_;
  std::vector<std::optional<ProgressLine>> lines_;
  std::size_t drawn_ = 0;
};

// Reads the ready tracks and prepares the others into memory, on the workers,
// each with its progress on its own line. A file that cannot be decoded after
// all, or decodes to nothing, is left out as it would have been when looked at.
// Returns the refusal of tracks too long, or the end the person chose at a
// failure report; a file that cannot be opened or read has been reported and,
// when the person went on, is left for the intake to judge.
std::optional<PrepareOutcome> holdTracks(Phase& phase, Survey& survey, const prepare::Target& target,
                                         Held& held, Telling& telling) {
  // Opened here, one after another: opening reports its failures to the person,
  // and the file systems are not made to be opened from several threads.
  std::mutex turns;
  std::vector<prepare::TrackJob> jobs;
  std::vector<std::size_t> jobFiles;
  std::vector<const WorkerFile*> workerFiles;
  for (std::size_t file = 0; file < survey.looked(); ++file) {
    if (survey.leftOut[file] || !survey.opened[file]) continue;
    OpenedTrack opened = phase.open(file);
    if (!opened.goOn) return Phase::ended();
    if (!opened.file) continue;
    auto workerFile = std::make_unique<WorkerFile>(std::move(opened.file), phase.files, turns);
    workerFiles.push_back(workerFile.get());
    jobs.push_back({std::move(workerFile), survey.inputs[file].ready});
    jobFiles.push_back(file);
  }

  ProgressLines lines(phase, survey);
  std::optional<PrepareOutcome> refused;
  auto take = [&](std::size_t job, prepare::PreparedTrack& made) {
    const std::size_t file = jobFiles[job];
    const prepare::AudioInfo& input = survey.inputs[file];
    switch (made.outcome) {
      case prepare::Outcome::Undecodable:
        survey.leaveOut(file, made.reason);
        telling.lack(file, undecodableNote(phase.pathOf(file), made.reason));
        return true;
      case prepare::Outcome::TooLong:
        refused = PrepareOutcome{PrepareOutcome::Kind::TooLong, {}, {}, {}, {}, {}, {}};
        return true;
      case prepare::Outcome::ReadFailed:
        if (reportReadFailure(phase.console, phase.pathOf(file), workerFiles[job]->failureReason()))
          return true;
        refused = Phase::ended();
        return false;
      case prepare::Outcome::Stopped:  // never taken
        return true;
      case prepare::Outcome::Prepared:
        break;
    }
    if (!input.ready && made.wav.size() <= wav::CanonicalHeaderSize) {
      survey.leaveOut(file, std::string(NothingDecoded));
      telling.note(file, emptyNote(phase.pathOf(file)));
      return true;
    }
    if (!input.ready)
      tell(made.findings, file, survey.numberOf(file), phase.pathOf(file), target.normalize, telling);
    phase.files.add(phase.pathOf(file), std::move(made.wav));
    held.rates[file] = input.ready ? input.sampleRate : target.sampleRate;
    held.held[file] = true;
    return true;
  };
  prepare::runTrackJobs(
      phase.options.audio, target, jobs, phase.options.workers,
      [&](std::size_t job, int percent) { lines.show(jobFiles[job], percent); }, take);
  if (refused) return refused;
  lines.drawUpTo(survey.looked());
  return std::nullopt;
}

}  // namespace

PrepareOutcome prepareTracks(const prepare::Options& options, const std::vector<wav::TrackRecord>& named,
                             wav::TrackTable& tracks, console::Console& console,
                             prepare::PreparedFiles& prepared, const TrackJudge& judge) {
  Phase phase{options, named, console, prepared};
  ReadyTracks readiness(options);
  Survey survey;
  Telling telling;
  if (std::optional<PrepareOutcome> ended = surveyTracks(phase, readiness, survey, telling)) return *ended;

  PrepareOutcome told;
  told.notTaken = notTakenNote(named, survey.looked());
  // However it ends before the image, what was found so far is told, and all of
  // it as notes: without an image, nothing is missing from one.
  auto refuse = [&](PrepareOutcome::Kind kind) {
    told.kind = kind;
    telling.allInto(told);
    return told;
  };
  auto nothingLeft = [&] {
    const std::size_t first = survey.firstLeftOut().value_or(0);
    told.lines = phase.undecodableLines(first, survey.leftOutReason[first]);
    return refuse(PrepareOutcome::Kind::Undecodable);
  };
  if (survey.takenCount() == 0) return nothingLeft();

  prepare::Target target{readiness.standard(), options.rate.value_or(0), options.stereo, options.normalize,
                         FrameLimit};
  const std::vector<prepare::AudioInfo> inputs = survey.taken();
  if (!options.rate) target.sampleRate = prepare::chooseRate(inputs, target);
  told.tooLongAdvice = prepare::tooLongAdvice(inputs, target, options.rate.has_value());
  if (survey.overLimit || prepare::clearlyTooLong(inputs, target))
    return refuse(PrepareOutcome::Kind::TooLong);
  auto judged = [&] {
    if (!judge) return false;
    told.refusal = judge(comingTracks(phase, survey, target));
    return !told.refusal.empty();
  };
  if (judged()) return refuse(PrepareOutcome::Kind::Refused);

  Held held(survey.looked());
  const int takenBefore = survey.takenCount();
  if (std::optional<PrepareOutcome> refused = holdTracks(phase, survey, target, held, telling)) {
    if (refused->kind == PrepareOutcome::Kind::Ended) return *refused;
    return refuse(refused->kind);
  }
  if (survey.takenCount() == 0) return nothingLeft();
  // A file that turned out not to decode moves the tracks after it as well.
  if (survey.takenCount() != takenBefore && judged()) return refuse(PrepareOutcome::Kind::Refused);
  if (!options.keepFolder.empty() && !keepTracks(phase, held, telling)) return Phase::ended();
  tracks = takenTracks(named, survey);
  telling.into(told);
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
