#include "run/prepare_phase.h"

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "planning/capacity_budget.h"
#include "prepare/audio_library.h"
#include "prepare/rate_choice.h"
#include "prepare/track_preparation.h"
#include "run/drop_list.h"

namespace run {
namespace {

constexpr int PercentDone = 100;

std::string pathOf(const wav::TrackTable& tracks, int track) {
  return tracks[track].folder + tracks[track].fileName + tracks[track].extension;
}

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

  std::string pathOf(int track) const { return run::pathOf(tracks, track); }

  std::unique_ptr<console::ReadableFile> open(int track) {
    console::FailureCode failure = console::FailureCode::FileNotFound;
    std::unique_ptr<console::ReadableFile> file = files.openForReading(pathOf(track), failure);
    if (!file) console.reportFailure(failure, "Datei oeffnen: " + pathOf(track), files.lastFailureReason());
    return file;
  }

  void reportReadFailure(int track) {
    console.reportFailure(console::FailureCode::PathFileAccessError, "Datei lesen: " + pathOf(track),
                          files.lastFailureReason());
  }

  PrepareOutcome undecodable(int track, const std::string& reason) const {
    return {PrepareOutcome::Kind::Undecodable,
            {"Fehler: Datei kann nicht dekodiert werden:", tracks[track].fileName + tracks[track].extension,
             "Grund: " + reason},
            {},
            {}};
  }
};

// The kept copy of a track is named after its input and its rate. The rate in
// the name keeps a copy from ever landing on the input it was made from, unless
// that input is the same track already, and adds no dot that the drop list
// would take for the extension. A name that another dropped file or an earlier
// copy of this run already has gets a number after the rate ("Song_7819_2.wav"),
// so that no copy replaces an input or another copy.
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

// Each kept track is read back from memory, where every track now is.
void keepTracks(Phase& phase, const std::array<bool, wav::MaxTracks>& held,
                const std::array<int, wav::MaxTracks>& rates, std::vector<std::string>& missing) {
  std::set<std::string> taken;
  for (int track = 1; track <= phase.tracks.trackCount; ++track) taken.insert(phase.pathOf(track));
  const std::string_view separators = phase.files.folderSeparators();
  for (int track = 1; track <= phase.tracks.trackCount; ++track) {
    const auto index = static_cast<std::size_t>(track - 1);
    std::string path = keptPath(phase.options.keepFolder, separators, phase.tracks[track], rates[index]);
    // A ready input kept into its own folder would be its own copy: it stays untouched.
    if (!held[index] || path == phase.pathOf(track)) continue;
    for (int number = 2; taken.contains(path); ++number) {
      path = keptPath(phase.options.keepFolder, separators, phase.tracks[track], rates[index], number);
    }
    taken.insert(path);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (std::unique_ptr<console::ReadableFile> file = phase.open(track)) bytes = readWhole(*file);
    if (!bytes) continue;
    console::FailureCode failure = console::FailureCode::PathNotFound;
    std::unique_ptr<console::ImageFile> file = phase.files.createImage(path, failure);
    if (!file) {
      phase.console.reportFailure(failure, "Datei erstellen: " + path, phase.files.lastFailureReason());
      missing.push_back(path + " was not kept: it could not be created");
      continue;
    }
    if (!file->writeAt(0, *bytes) || !file->commit()) {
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

}  // namespace

PrepareOutcome prepareTracks(const prepare::Options& options, const wav::TrackTable& tracks,
                             console::Console& console, prepare::PreparedFiles& prepared) {
  Phase phase{options, tracks, console, prepared};
  ReadyTracks readiness(options);

  // All tracks' lengths are known before the first one is read whole: decoding
  // hours of audio only to refuse them would hold them all in memory for nothing.
  std::vector<prepare::AudioInfo> inputs;
  std::array<bool, wav::MaxTracks> opened{};
  for (int track = 1; track <= tracks.trackCount; ++track) {
    prepare::AudioInfo info;
    if (std::unique_ptr<console::ReadableFile> file = phase.open(track)) {
      opened[static_cast<std::size_t>(track - 1)] = true;
      if (const std::optional<prepare::AudioInfo> ready = readiness.check(*file, track)) {
        info = *ready;
      } else if (options.audio == nullptr) {
        // Only a file that changed since the program looked at it before the dialogue.
        return phase.undecodable(track, "The decoder was not loaded; start the program again.");
      } else {
        const prepare::Probe probe = prepare::probeAudio(*options.audio, *file);
        if (probe.outcome == prepare::Outcome::Undecodable) return phase.undecodable(track, probe.reason);
        if (probe.outcome == prepare::Outcome::ReadFailed) phase.reportReadFailure(track);
        info = probe.info;
      }
    }
    inputs.push_back(info);
  }
  // No track longer than the whole image at 4 bits can fit.
  constexpr std::int64_t FrameLimit = 2 * planning::SampleAreaCapacity;
  prepare::Target target{readiness.standard(), options.rate.value_or(0), options.stereo, options.normalize,
                         FrameLimit};
  if (!options.rate) target.sampleRate = prepare::chooseRate(inputs, target);
  const std::string advice = prepare::tooLongAdvice(inputs, target, options.rate.has_value());
  if (prepare::clearlyTooLong(inputs, target)) return {PrepareOutcome::Kind::TooLong, {}, advice, {}};

  std::array<bool, wav::MaxTracks> held{};
  std::array<int, wav::MaxTracks> rates{};
  for (int track = 1; track <= tracks.trackCount; ++track) {
    const auto index = static_cast<std::size_t>(track - 1);
    const prepare::AudioInfo& input = inputs[index];
    ProgressLine progress(console, track);
    if (!opened[index]) continue;
    std::unique_ptr<console::ReadableFile> file = phase.open(track);
    if (!file) continue;
    if (input.ready) {
      std::optional<std::vector<std::uint8_t>> bytes = readWhole(*file);
      if (!bytes) {
        phase.reportReadFailure(track);
        continue;
      }
      prepared.add(phase.pathOf(track), std::move(*bytes));
      rates[index] = input.sampleRate;
      progress.show(PercentDone);
    } else {
      prepare::PreparedTrack made =
          prepare::prepareTrack(*options.audio, *file, target, [&](int percent) { progress.show(percent); });
      if (made.outcome == prepare::Outcome::Undecodable) return phase.undecodable(track, made.reason);
      if (made.outcome == prepare::Outcome::TooLong) return {PrepareOutcome::Kind::TooLong, {}, advice, {}};
      if (made.outcome == prepare::Outcome::ReadFailed) {
        phase.reportReadFailure(track);
        continue;
      }
      prepared.add(phase.pathOf(track), std::move(made.wav));
      rates[index] = target.sampleRate;
    }
    held[index] = true;
  }
  std::vector<std::string> missing;
  if (!options.keepFolder.empty()) keepTracks(phase, held, rates, missing);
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
    console::FailureCode failure = console::FailureCode::FileNotFound;
    const std::unique_ptr<console::ReadableFile> file = files.openForReading(pathOf(tracks, track), failure);
    if (file && !readiness.check(*file, track)) return true;
  }
  return false;
}

}  // namespace run
