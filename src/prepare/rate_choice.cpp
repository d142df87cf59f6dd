#include "prepare/rate_choice.h"

#include <algorithm>

#include "planning/capacity_budget.h"
#include "planning/track_bytes.h"
#include "prepare/prepare_options.h"

namespace prepare {
namespace {

// Some decoders (MP3) report an estimated length; a selection is refused early
// only when it misses by more than that.
constexpr std::int64_t LengthErrorPercent = 2;

// The tracks as the intake will see them.
wav::TrackTable plannedTracks(const std::vector<AudioInfo>& inputs, const Target& target) {
  wav::TrackTable tracks;
  tracks.trackCount = static_cast<int>(std::min<std::size_t>(inputs.size(), wav::MaxTracks));
  for (int track = 1; track <= tracks.trackCount; ++track) {
    const AudioInfo& input = inputs[static_cast<std::size_t>(track - 1)];
    wav::TrackRecord& record = tracks[track];
    const int channels = outputChannels(input.channels, target);
    record.channels = static_cast<float>(channels);
    record.sampleRate = static_cast<float>(target.sampleRate);
    record.bits = planning::FullDepth;
    record.dataSize = outputFrames(input.frames, input.sampleRate, target.sampleRate) * channels;
    record.adjustable = planning::isAdjustable(record.channels, record.sampleRate);
  }
  return tracks;
}

bool fitsAtFullDepth(const std::vector<AudioInfo>& inputs, const Target& target) {
  wav::TrackTable tracks = plannedTracks(inputs, target);
  // The plan's per-track fields are 32-bit: a track this long cannot fit anyway.
  for (int track = 1; track <= tracks.trackCount; ++track) {
    if (tracks[track].dataSize > planning::SampleAreaCapacity) return false;
  }
  return planning::planTrackBytes(tracks) <= planning::SampleAreaCapacity;
}

}  // namespace

int chooseRate(const std::vector<AudioInfo>& inputs, const Target& target) {
  const std::vector<int> rates = ratesOf(target.standard);
  int highestInput = 0;
  for (const AudioInfo& input : inputs) highestInput = std::max(highestInput, input.sampleRate);
  // Rates run from the highest down: the last one at or above every input is the ceiling.
  int ceiling = rates.front();
  for (int rate : rates) {
    if (rate >= highestInput) ceiling = rate;
  }
  for (int rate : rates) {
    if (rate > ceiling) continue;
    Target atRate = target;
    atRate.sampleRate = rate;
    if (fitsAtFullDepth(inputs, atRate)) return rate;
  }
  return rates.back();
}

bool clearlyTooLong(const std::vector<AudioInfo>& inputs, const Target& target) {
  const std::optional<wav::TrackTable> tracks = plannedTracks(inputs, target);
  return !tracks || planning::compactPlanBytes(*tracks) * 100 >
                        planning::SampleAreaCapacity * (100 + LengthErrorPercent);
}

}  // namespace prepare
