// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/prepare_phase.h"

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "console/text_forms.h"
#include "planning/capacity_budget.h"
#include "prepare/audio_library.h"
#include "prepare/rate_choice.h"
#include "prepare/track_preparation.h"
#include "run/drop_list.h"
#include "run/track_files.h"

namespace run {
namespace {

constexpr int PercentDone = 100;

// Which tracks stand as they are. The standard starts as the options set it;
// unless they fixed it, the first track may choose NTSC, as the first file does
// without `--prepare`, so that ready files give the same image either way.
class ReadyTracks {
 public:
  explicit ReadyTracks(const prepare::Options& options)
      : standard_(options.standard), standardChosen_(options.standardChosen) {}

  std::optional<prepare::AudioInfo> check(console::ReadableFile& file, int track) {
    return prepare::checkReady(file, track == 1 && !standardChosen_, standard_);
  }
  wav::VideoStandard standard() const { return standard_; }

 private:
  wav::VideoStandard standard_;
  bool standardChosen_;
};

struct Phase {
  const prepare::Options& options;
  const wav::TrackTable& tracks;
  console::Console& console;
  prepare::PreparedFiles& files;

  std::string pathOf(int track) const { return droppedPath(tracks[track]); }
  std::unique_ptr<console::ReadableFile> open(int track) {
    return openTrackFile(files, console, pathOf(track));
  }
  void reportReadFailure(int track) { run::reportReadFailure(files, console, pathOf(track)); }

  PrepareOutcome undecodable(int track, const std::string& reason) const {
    return {PrepareOutcome::Kind::Undecodable,
            {"Fehler: Datei kann nicht dekodiert werden:", tracks[track].fileName + tracks[track].extension,
             "Grund: " + reason},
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

std::optional<std::vector<std::uint8_t>> readWhole(console::ReadableFile& file) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.length()));
  const std::optional<std::size_t> got = file.readAt(0, bytes);
  if (!got) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

// Each kept track is read back from memory, where every track now is. The name
// is chosen by what stands on the disk, and the copy takes it only while it is
// still free. A name that is the track's own input file already (a link to it)
// holding the very bytes of the copy is that copy: it stays as it is.
void keepTracks(Phase& phase, const Held& held, std::vector<std::string>& missing) {
  const std::string_view separators = phase.files.folderSeparators();
  for (int track = 1; track <= phase.tracks.trackCount; ++track) {
    const auto index = static_cast<std::size_t>(track - 1);
    if (!held.held[index]) continue;
    std::optional<std::vector<std::uint8_t>> bytes;
    if (std::unique_ptr<console::ReadableFile> file = phase.open(track)) bytes = readWhole(*file);
    if (!bytes) continue;
    const console::PathLookup input = phase.files.lookUp(phase.pathOf(track));
    auto isOwnCopy = [&](const std::string& path, const console::PathLookup& there) {
      if (input.state != console::PathLookup::State::Taken || there.identity != input.identity) return false;
      const console::Opened<console::ReadableFile> standing = phase.files.openForReading(path);
      return standing.file && readWhole(*standing.file) == bytes;
    };
    std::string path;
    console::PathLookup there;
    for (int number = 1;; ++number) {
      path = keptPath(phase.options.keepFolder, separators, phase.tracks[track], held.rates[index], number);
      there = phase.files.lookUp(path);
      if (there.state != console::PathLookup::State::Taken || isOwnCopy(path, there)) break;
    }
    if (there.state == console::PathLookup::State::Taken) continue;
    // A name the system could not look at may hold a file: nothing is written there.
    const bool free = there.state == console::PathLookup::State::Free;
    console::Opened<console::NewFile> created =
        free ? phase.files.createNewFile(path)
             : console::Opened<console::NewFile>(console::FailureCode::PathFileAccessError);
    if (!created.file) {
      phase.console.reportFailure(created.failure, "Datei erstellen: " + path,
                                  phase.files.lastFailureReason());
      missing.push_back(path + " was not kept: it could not be created");
      continue;
    }
    if (!created.file->writeAt(0, *bytes) || !created.file->commit()) {
      phase.console.reportFailure(console::FailureCode::PathFileAccessError, "Datei schreiben: " + path,
                                  phase.files.lastFailureReason());
      missing.push_back(path + " was not kept: it could not be written");
    }
  }
}

// One line per track on the preparation's own screen, its percentage updated in
// place. Keys typed meanwhile answer nothing: they are dropped as they come.
class ProgressLine {
 public:
  ProgressLine(console::Console& console, int track) : console_(console) {
    console.printItem("bereite Track");
    console.printItem(console::formatSingle(static_cast<float>(track)) + " ");
    console.printItem("vor ...");
    column_ = console.cursorColumn();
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
  console::Console& console_;
  int row_ = 0;
  int column_ = 0;
};

// What the first look at every track found, in track order.
struct Survey {
  std::vector<prepare::AudioInfo> inputs;
  std::array<bool, wav::MaxTracks> opened{};
};

// All tracks' lengths are known before the first one is read whole: decoding
// hours of audio only to refuse them would hold them all in memory for nothing.
// Returns the refusal of a track that cannot be decoded at all.
std::optional<PrepareOutcome> surveyTracks(Phase& phase, ReadyTracks& readiness, Survey& survey) {
  for (int track = 1; track <= phase.tracks.trackCount; ++track) {
    prepare::AudioInfo info;
    if (std::unique_ptr<console::ReadableFile> file = phase.open(track)) {
      survey.opened[static_cast<std::size_t>(track - 1)] = true;
      if (const std::optional<prepare::AudioInfo> ready = readiness.check(*file, track)) {
        info = *ready;
      } else if (phase.options.audio == nullptr) {
        // Only a file that changed since the program looked at it before the dialogue.
        return phase.undecodable(track, "The decoder was not loaded; start the program again.");
      } else {
        const prepare::Probe probe = prepare::probeAudio(*phase.options.audio, *file);
        if (probe.outcome == prepare::Outcome::Undecodable) return phase.undecodable(track, probe.reason);
        if (probe.outcome == prepare::Outcome::ReadFailed) phase.reportReadFailure(track);
        info = probe.info;
      }
    }
    survey.inputs.push_back(info);
  }
  return std::nullopt;
}

// Reads a ready track or prepares one into memory, its progress on its own line.
// Returns the refusal that stops the phase; a file that cannot be read has been
// reported and is left out.
std::optional<PrepareOutcome> holdTrack(Phase& phase, int track, const Survey& survey,
                                        const prepare::Target& target, const std::string& advice,
                                        Held& held) {
  const auto index = static_cast<std::size_t>(track - 1);
  const prepare::AudioInfo& input = survey.inputs[index];
  ProgressLine progress(phase.console, track);
  if (!survey.opened[index]) return std::nullopt;
  std::unique_ptr<console::ReadableFile> file = phase.open(track);
  if (!file) return std::nullopt;
  if (input.ready) {
    std::optional<std::vector<std::uint8_t>> bytes = readWhole(*file);
    if (!bytes) {
      phase.reportReadFailure(track);
      return std::nullopt;
    }
    phase.files.add(phase.pathOf(track), std::move(*bytes));
    held.rates[index] = input.sampleRate;
    progress.show(PercentDone);
  } else {
    prepare::PreparedTrack made = prepare::prepareTrack(*phase.options.audio, *file, target,
                                                        [&](int percent) { progress.show(percent); });
    if (made.outcome == prepare::Outcome::Undecodable) return phase.undecodable(track, made.reason);
    if (made.outcome == prepare::Outcome::TooLong)
      return PrepareOutcome{PrepareOutcome::Kind::TooLong, {}, advice, {}};
    if (made.outcome == prepare::Outcome::ReadFailed) {
      phase.reportReadFailure(track);
      return std::nullopt;
    }
    phase.files.add(phase.pathOf(track), std::move(made.wav));
    held.rates[index] = target.sampleRate;
  }
  held.held[index] = true;
  return std::nullopt;
}

}  // namespace

PrepareOutcome prepareTracks(const prepare::Options& options, const wav::TrackTable& tracks,
                             console::Console& console, prepare::PreparedFiles& prepared) {
  Phase phase{options, tracks, console, prepared};
  ReadyTracks readiness(options);
  Survey survey;
  if (std::optional<PrepareOutcome> refused = surveyTracks(phase, readiness, survey)) return *refused;

  // No track longer than the whole image at 4 bits can fit.
  constexpr std::int64_t FrameLimit = 2 * planning::SampleAreaCapacity;
  prepare::Target target{readiness.standard(), options.rate.value_or(0), options.stereo, options.normalize,
                         FrameLimit};
  if (!options.rate) target.sampleRate = prepare::chooseRate(survey.inputs, target);
  const std::string advice = prepare::tooLongAdvice(survey.inputs, target, options.rate.has_value());
  if (prepare::clearlyTooLong(survey.inputs, target)) return {PrepareOutcome::Kind::TooLong, {}, advice, {}};

  Held held;
  for (int track = 1; track <= tracks.trackCount; ++track) {
    if (std::optional<PrepareOutcome> refused = holdTrack(phase, track, survey, target, advice, held))
      return *refused;
  }
  std::vector<std::string> missing;
  if (!options.keepFolder.empty()) keepTracks(phase, held, missing);
  // The last keys may have come after the last progress step.
  console.dropTypedKeys();
  return {PrepareOutcome::Kind::Ready, {}, advice, std::move(missing)};
}

bool needsDecoder(const std::vector<std::string>& arguments, const prepare::Options& options,
                  console::FileSystem& files) {
  wav::TrackTable tracks;
  buildDropList(arguments, files.folderSeparators(), tracks);
  ReadyTracks readiness(options);
  for (int track = 1; track <= tracks.trackCount; ++track) {
    const console::Opened<console::ReadableFile> opened = files.openForReading(droppedPath(tracks[track]));
    if (opened.file && !readiness.check(*opened.file, track)) return true;
  }
  return false;
}

}  // namespace run
