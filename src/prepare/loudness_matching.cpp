// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/loudness_matching.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "prepare/track_preparation.h"

namespace prepare {
namespace {

// The value every measurement returns when there is no loudness: the meter could not be made, it
// refused the frames, or every block fell below the gates. matchLoudness treats it, being
// infinite, as a track with no loudness to match.
constexpr double NoLoudness = -std::numeric_limits<double>::infinity();
// Frames handed to the meter at a time when the samples must be turned into floats first.
constexpr std::size_t BlockFrames = 16384;
// Code 128 is the zero line, so (code - 128) / 128 maps 0 to -1.0 and 255 to 0.9921875.
constexpr double MidScale = 128.0;

// Owns one integrated-mode meter state: it is made in the constructor and destroyed in the
// destructor, and copying is deleted so the state is destroyed only once. With no channels or no
// rate the state is null, so every add and every loudness call fails.
class Meter {
 public:
  Meter(const LoudnessLibrary& library, int channels, int sampleRate)
      : library_(library),
        state_(channels > 0 && sampleRate > 0
                   ? library.ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                                          EBUR128_MODE_I)
                   : nullptr) {}
  ~Meter() {
    if (state_) library_.ebur128_destroy(&state_);
  }
  Meter(const Meter&) = delete;
  Meter& operator=(const Meter&) = delete;

  bool add(const float* frames, std::size_t count) {
    return state_ && library_.ebur128_add_frames_float(state_, frames, count) == EBUR128_SUCCESS;
  }

  double loudness() const {
    double measured = NoLoudness;
    if (!state_ || library_.ebur128_loudness_global(state_, &measured) != EBUR128_SUCCESS) return NoLoudness;
    // The meter gives -HUGE_VAL where every block lies below the gates.
    return std::isfinite(measured) ? measured : NoLoudness;
  }

 private:
  const LoudnessLibrary& library_;
  ebur128_state* state_;
};

}  // namespace

double integratedLoudness(const LoudnessLibrary& meter, std::span<const float> samples, int channels,
                          int sampleRate) {
  Meter measuring(meter, channels, sampleRate);
  // A partial frame at the end is dropped: 5 samples of stereo count as 2 frames.
  const std::size_t frames = channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
  if (!measuring.add(samples.data(), frames)) return NoLoudness;
  return measuring.loudness();
}

double integratedLoudness(const LoudnessLibrary& meter, std::span<const std::uint8_t> samples, int channels,
                          int sampleRate) {
  Meter measuring(meter, channels, sampleRate);
  // Returns before the width is used as a step, which would be zero.
  if (channels <= 0) return NoLoudness;
  const auto width = static_cast<std::size_t>(channels);
  std::vector<float> block(BlockFrames * width);
  // Each pass converts up to BlockFrames whole frames and stops once less than one whole frame is
  // left. For example, 32769 bytes of stereo give 16384 frames in one pass; then start is 32768,
  // 32768 + 2 > 32769, and the last byte is dropped.
  for (std::size_t start = 0; start + width <= samples.size(); start += BlockFrames * width) {
    const std::size_t count = std::min(BlockFrames, (samples.size() - start) / width);
    for (std::size_t i = 0; i < count * width; ++i)
      block[i] = static_cast<float>((samples[start + i] - MidScale) / MidScale);
    if (!measuring.add(block.data(), count)) return NoLoudness;
  }
  return measuring.loudness();
}

// Works in two passes: the first sets the target, the second gives each track its gain against it,
// so every gain waits until the target is known.
LoudnessMatch matchLoudness(std::span<const TrackLevel> levels) {
  LoudnessMatch match;
  match.tracks.resize(levels.size());
  for (std::size_t track = 0; track < levels.size(); ++track) {
    const TrackLevel& level = levels[track];
    // Raising a track by the whole MaxGainDecibels is the cap that gainFor sets, so such a track,
    // like one with no finite loudness, is left unmatched.
    match.tracks[track].matched = std::isfinite(level.loudness) && level.peakGain < MaxGainDecibels;
    if (!match.tracks[track].matched) continue;
    const double peakNormalized = level.loudness + level.peakGain;
    // For example, A at -20 LUFS with 6 dB of peak gain reaches -14, and B at -16 with 0 dB
    // reaches -16, so the target is -16.
    match.target = match.target ? std::min(*match.target, peakNormalized) : peakNormalized;
  }
  for (std::size_t track = 0; track < levels.size(); ++track) {
    const TrackLevel& level = levels[track];
    TrackGain& gain = match.tracks[track];
    // Measured from the peak-normalized level down, so that the track setting
    // the target is exactly peak-normalized and none is raised past its peak.
    gain.belowPeak = gain.matched ? level.loudness + level.peakGain - *match.target : 0;
    gain.gain = level.peakGain - gain.belowPeak;
  }
  return match;
}

}  // namespace prepare
