#include "run/prepare_phase.h"

#include <array>
#include <memory>
#include <set>
#include <string>

#include "prepare/audio_library.h"
#include "prepare/rate_choice.h"
#include "prepare/track_preparation.h"

namespace run {
namespace {

struct Phase {
  const prepare::Options& options;
  const wav::TrackTable& tracks;
  console::Console& console;
  prepare::PreparedFiles& files;

  // The path exactly as dropped: every track from its own folder.
  std::string pathOf(int track) const {
    return tracks[track].folder + tracks[track].fileName + tracks[track].extension;
  }

  std::unique_ptr<console::ReadableFile> open(int track) {
    console::FailureCode failure = console::FailureCode::FileNotFound;
    std::unique_ptr<console::ReadableFile> file = files.openForReading(pathOf(track), failure);
    if (!file) console.reportFailure(failure, "Datei oeffnen: " + pathOf(track));
    return file;
  }

  void reportReadFailure(int track) {
    console.reportFailure(console::FailureCode::PathFileAccessError, "Datei lesen: " + pathOf(track));
  }

  PrepareOutcome undecodable(int track, const std::string& reason) const {
    return {PrepareOutcome::Kind::Undecodable,
            {"Fehler: Datei kann nicht dekodiert werden:", tracks[track].fileName + tracks[track].extension,
             "Grund: " + reason}};
  }
};

// The kept copy of a track is named after its input and its rate. The rate in
// the name keeps a copy from ever landing on the input it was made from, unless
// that input is the same track already, and adds no dot that the drop list
// would take for the extension. A name that another dropped file or an earlier
// copy of this run already has gets a number after the rate ("Song_7819_2.wav"),
// so that no copy replaces an input or another copy.
std::string keptPath(const std::string& folder, const wav::TrackRecord& record, int rate, int number = 1) {
  const bool separated = folder.back() == '/' || folder.back() == '\\';
  const std::string numbered = number > 1 ? "_" + std::to_string(number) : "";
  return folder + (separated ? "" : "/") + record.fileName + "_" + std::to_string(rate) + numbered + ".wav";
}

void showProgressLine(console::Console& console, int track, int& row, int& column) {
  console.printItem("bereite Track");
  console.printItem(console::formatSingle(static_cast<float>(track)) + " ");
  console.printItem("vor ...");
  column = console.cursorColumn();
  console.endLine();
  row = console.cursorRow() - 1;
}

std::optional<std::vector<std::uint8_t>> readWhole(console::ReadableFile& file) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.length()));
  const std::optional<std::size_t> got = file.readAt(0, bytes);
  if (!got) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

// Each kept track is read back through the run's files, from memory or, for a
// track used as it is, from its input, so that only one copy exists at a time.
void keepTracks(Phase& phase, const std::array<bool, wav::MaxTracks>& ready, int rate) {
  std::set<std::string> taken;
  for (int track = 1; track <= phase.tracks.trackCount; ++track) taken.insert(phase.pathOf(track));
  for (int track = 1; track <= phase.tracks.trackCount; ++track) {
    std::string path = keptPath(phase.options.keepFolder, phase.tracks[track], rate);
    // A ready input kept into its own folder would be its own copy: it stays untouched.
    if (!ready[static_cast<std::size_t>(track - 1)] || path == phase.pathOf(track)) continue;
    for (int number = 2; taken.contains(path); ++number) {
      path = keptPath(phase.options.keepFolder, phase.tracks[track], rate, number);
    }
    taken.insert(path);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (std::unique_ptr<console::ReadableFile> file = phase.open(track)) {
      bytes = readWhole(*file);
      if (!bytes) phase.reportReadFailure(track);
    }
    if (!bytes) continue;
    console::FailureCode failure = console::FailureCode::PathNotFound;
    std::unique_ptr<console::ImageFile> file = phase.files.createImage(path, failure);
    if (!file) {
      phase.console.reportFailure(failure, "Datei erstellen: " + path);
      continue;
    }
    if (!file->writeAt(0, *bytes) || !file->commit()) {
      phase.console.reportFailure(console::FailureCode::PathFileAccessError, "Datei schreiben: " + path);
    }
  }
}

}  // namespace

PrepareOutcome prepareTracks(const prepare::Options& options, const wav::TrackTable& tracks,
                             console::Console& console, prepare::PreparedFiles& prepared) {
  Phase phase{options, tracks, console, prepared};
  const prepare::AudioLibrary& audio = *options.audio;
  prepare::Target target{options.standard, options.rate.value_or(0), options.stereo, options.normalize};

  // All tracks' lengths are known before the first one is made: decoding hours
  // of audio only to refuse them would hold them all in memory for nothing.
  std::vector<prepare::AudioInfo> inputs;
  for (int track = 1; track <= tracks.trackCount; ++track) {
    prepare::Probe probe;
    if (std::unique_ptr<console::ReadableFile> file = phase.open(track))
      probe = prepare::probeAudio(audio, *file);
    if (probe.outcome == prepare::Outcome::Undecodable) return phase.undecodable(track, probe.reason);
    if (probe.outcome == prepare::Outcome::ReadFailed) phase.reportReadFailure(track);
    inputs.push_back(probe.info);
  }
  if (!options.rate) target.sampleRate = prepare::chooseRate(inputs, target);
  if (prepare::clearlyTooLong(inputs, target)) return {PrepareOutcome::Kind::TooLong, {}};

  std::array<bool, wav::MaxTracks> ready{};
  for (int track = 1; track <= tracks.trackCount; ++track) {
    int row = 0;
    int column = 0;
    showProgressLine(console, track, row, column);
    auto showPercent = [&](int percent) {
      console.moveTo(row, column);
      console.printItem(console::formatSingle(static_cast<float>(percent)) + " ");
      console.printItem("%");
      console.endLine();
      console.present();
    };
    std::unique_ptr<console::ReadableFile> file = phase.open(track);
    if (!file) continue;
    prepare::PreparedTrack made = prepare::prepareTrack(audio, *file, target, showPercent);
    file.reset();
    if (made.outcome == prepare::Outcome::Undecodable) return phase.undecodable(track, made.reason);
    if (made.outcome == prepare::Outcome::ReadFailed) {
      phase.reportReadFailure(track);
      continue;
    }
    ready[static_cast<std::size_t>(track - 1)] = true;
    if (made.outcome == prepare::Outcome::Prepared) prepared.add(phase.pathOf(track), std::move(made.wav));
  }
  if (!options.keepFolder.empty()) keepTracks(phase, ready, target.sampleRate);
  return {};
}

}  // namespace run
