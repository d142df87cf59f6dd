// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Loudness matching for `--normalize loudness`: each track's integrated
// loudness as EBU R128 defines it (measured with libebur128), and the gains
// that make the tracks of an image equally loud without any of them clipping.
// Tracks that play one after another, like an album, then keep their balance;
// peak normalization instead lifts a quiet track with one loud hit far less
// than its neighbours.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "prepare/audio_library.h"

namespace prepare {

// The integrated loudness in LUFS of `samples` (interleaved frames of
// `channels`, 1 at full scale, at `sampleRate`), each channel weighted as
// EBU R128 weighs the left and right ones; -inf when it has none: silent,
// shorter than one 400 ms block, or entirely below the gates. A mono track is
// measured as one channel, as other meters (ffmpeg's among them) measure a
// mono file.
double integratedLoudness(const LoudnessLibrary& meter, std::span<const float> samples, int channels,
                          int sampleRate);

// The same for unsigned 8-bit samples (128 the zero line), as an image holds
// them once restored.
double integratedLoudness(const LoudnessLibrary& meter, std::span<const std::uint8_t> samples, int channels,
                          int sampleRate);

struct TrackLevel {
  double loudness = 0;  // integrated, LUFS; -inf when none
  double peakGain = 0;  // dB, what peak normalization raises the track by (peakGainDecibels)
};

struct TrackGain {
  // False: the track has no loudness to match (none measured, or so quiet that
  // peak normalization would raise it by the whole MaxGainDecibels: its level
  // is its noise floor), so it is peak-normalized and has no say in the target.
  bool matched = false;
  double gain = 0;       // dB the track is raised by (less than 0: lowered)
  double belowPeak = 0;  // dB below where peak normalization puts it; 0 or more
};

struct LoudnessMatch {
  // The loudness every matched track gets, in LUFS; none when no track is matched.
  std::optional<double> target;
  std::vector<TrackGain> tracks;  // one for each level, in order
};

// The common loudness is the highest at which no matched track clips: the least,
// over them, of the loudness each reaches when peak-normalized (its loudness
// plus its peak gain). The track that sets it gets exactly its peak
// normalization, every other matched track is lowered below its own.
LoudnessMatch matchLoudness(std::span<const TrackLevel> levels);

}  // namespace prepare
