// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/rate_choice.h"

#include <algorithm>
#include <cstdio>

#include "console/text_forms.h"
#include "planning/track_bytes.h"
#include "rules/c64_rules.h"

namespace prepare {
namespace {

// The tracks as the intake will see them.
wav::TrackTable plannedTracks(const std::vector<AudioInfo>& inputs, const Target& target) {
  wav::TrackTable tracks;
  // Inputs past the first MaxTracks are not counted.
  tracks.trackCount = static_cast<int>(std::min<std::size_t>(inputs.size(), wav::MaxTracks));
  for (int track = 1; track <= tracks.trackCount; ++track) {
    const AudioInfo& input = inputs[static_cast<std::size_t>(track - 1)];
    wav::TrackRecord& record = tracks[track];
    // A ready input keeps its own channels and rate; an input to prepare takes the channels and
    // rate it will be made with.
    const int channels = input.ready ? input.channels : outputChannels(input.channels, target);
    record.channels = channels;
    record.sampleRate = input.ready ? input.sampleRate : target.sampleRate;
    record.bits = rules::FullBits;
    // outputFrames is bounded far below the overflow of any sum of 14 tracks.
    record.dataSize = input.ready
                          ? std::clamp<std::int64_t>(input.readyBytes, 0, MaxFrames)
                          : outputFrames(input.frames, input.sampleRate, target.sampleRate) * channels;
    // Whether the track list may pack this track to fewer bits.
    record.adjustable = rules::allowsPackedBits(record.channels, record.sampleRate);
  }
  return tracks;
}

bool fitsAtFullDepth(const std::vector<AudioInfo>& inputs, const Target& target) {
  wav::TrackTable tracks = plannedTracks(inputs, target);
  // The plan's per-track fields are 32-bit: a track this long cannot fit anyway.
  for (int track = 1; track <= tracks.trackCount; ++track) {
    // This check runs before the whole plan is summed.
    if (tracks[track].dataSize > rules::SampleAreaSize) return false;
  }
  return planning::planTrackBytes(tracks) <= rules::SampleAreaSize;
}

Target atRate(Target target, int rate) {
  target.sampleRate = rate;
  return target;
}

// Inputs with no rate add nothing. The sum is rounded to whole seconds: 185.6 s gives "3:06".
// Minutes are not wrapped into hours, so 3700 s gives "61:40".
std::string playingTime(const std::vector<AudioInfo>& inputs) {
  double seconds = 0;
  for (const AudioInfo& input : inputs) {
    if (input.sampleRate > 0) seconds += static_cast<double>(input.frames) / input.sampleRate;
  }
  const auto whole = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / console::SecondsPerMinute,
                whole % console::SecondsPerMinute);
  return text;
}

// With --stereo, a two-channel input to prepare stays stereo: only the rates
// that allow stereo are offered then.
bool keepsStereo(const std::vector<AudioInfo>& inputs, const Target& target) {
  return target.stereo && std::any_of(inputs.begin(), inputs.end(), [](const AudioInfo& input) {
           return !input.ready && input.channels == rules::StereoChannels;
         });
}

std::vector<int> ratesFor(const std::vector<AudioInfo>& inputs, const Target& target) {
  return keepsStereo(inputs, target) ? rules::stereoRatesOf(target.standard)
                                     : rules::ratesOf(target.standard);
}

bool fitsCompact(const std::vector<AudioInfo>& inputs, const Target& target) {
  return planning::compactPlanBytes(plannedTracks(inputs, target)) <= rules::SampleAreaSize;
}

}  // namespace

int chooseRate(const std::vector<AudioInfo>& inputs, const Target& target) {
  const std::vector<int> rates = ratesFor(inputs, target);
  // Only inputs to prepare count. With none, highestInput stays 0, every rate qualifies, and the
  // ceiling ends at the lowest rate, which is then the only one tried.
  int highestInput = 0;
  for (const AudioInfo& input : inputs) {
    if (!input.ready) highestInput = std::max(highestInput, input.sampleRate);
  }
  // Rates run from the highest down: the last one at or above every input is the ceiling.
  int ceiling = rates.front();
  for (int rate : rates) {
    // If the input exceeds every rate, no rate qualifies and the ceiling stays at the highest. For
    // example, with rates 44100, 22050, 11025 and a 16000 Hz input, the ceiling is 22050.
    if (rate >= highestInput) ceiling = rate;
  }
  for (int rate : rates) {
    // The first rate that fits, from the ceiling down, is the highest that fits at 8 bits.
    if (rate <= ceiling && fitsAtFullDepth(inputs, atRate(target, rate))) return rate;
  }
  // When none fits at 8 bits, the lowest rate is chosen, where packing to 4 bits may still make
  // room.
  return rates.back();
}

bool clearlyTooLong(const std::vector<AudioInfo>& inputs, const Target& target) {
  // The margin is compared in whole numbers: the bytes needed, times 100, against the area times
  // (100 + LengthErrorPercent).
  return planning::compactPlanBytes(plannedTracks(inputs, target)) * 100 >
         rules::SampleAreaSize * (100 + LengthErrorPercent);
}

std::string tooLongAdvice(const std::vector<AudioInfo>& inputs, const Target& target, bool rateGiven) {
  std::string advice = "the tracks play " + playingTime(inputs) + " and need " +
                       console::groupedDigits(planning::compactPlanBytes(plannedTracks(inputs, target))) +
                       " bytes at " + std::to_string(target.sampleRate) + " Hz; the image holds " +
                       console::groupedDigits(rules::SampleAreaSize);
  for (int rate : ratesFor(inputs, target)) {
    // Only rates below the target's are suggested, highest first, each judged with 4-bit packing
    // where allowed.
    if (rate >= target.sampleRate) continue;
    if (fitsCompact(inputs, atRate(target, rate))) {
      return advice + ". They fit at " + std::to_string(rate) + " Hz: give --rate " + std::to_string(rate) +
             (rateGiven ? ", or leave --rate out" : "");
    }
  }
  // Stereo tracks take twice the bytes and are never packed to 4 bits.
  if (keepsStereo(inputs, target)) {
    // In mono, every rate of the standard is tried, the target's own included. A different rate is
    // named only when the person gave one.
    Target mono = target;
    mono.stereo = false;
    for (int rate : rules::ratesOf(target.standard)) {
      if (fitsCompact(inputs, atRate(mono, rate))) {
        return advice + ". They fit in mono at " + std::to_string(rate) + " Hz: leave out --stereo" +
               (rateGiven && rate != target.sampleRate ? " and give --rate " + std::to_string(rate) : "");
      }
    }
  }
  // Reached when no lower rate fits, and, with stereo kept, no mono rate either.
  return advice + ". They fit at no rate, even with 4 bits: choose fewer or shorter files";
}

}  // namespace prepare
