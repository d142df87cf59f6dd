// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/loudness_matching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "prepare/linked_audio_library.h"
#include "prepare/track_preparation.h"
#include "support/audio_files.h"
#include "support/memory_files.h"

namespace {

using testing_support::Bytes;
using testing_support::MemoryReadableFile;

constexpr double None = -std::numeric_limits<double>::infinity();
constexpr double Tolerance = 1e-9;

struct Expected {
  bool matched;
  double gain;
  double belowPeak;
};

TEST(MatchLoudness, TheTrackWithTheLeastHeadroomSetsTheCommonLoudness) {
  struct Case {
    std::string what;
    std::vector<prepare::TrackLevel> levels;  // loudness, peak gain
    std::optional<double> target;
    std::vector<Expected> gains;
  };
  const Case cases[] = {
      // Peak-normalized they would reach -17, -10 and -16 LUFS: -17 is as loud
      // as the first allows, and the others come down to it.
      {"least headroom decides",
       {{-20, 3}, {-30, 20}, {-25, 9}},
       -17,
       {{true, 3, 0}, {true, 13, 7}, {true, 8, 1}}},
      // A loud track with much headroom is lowered, below its own level too.
      {"a track is lowered", {{-10, 0.5}, {-5, 8}}, -9.5, {{true, 0.5, 0}, {true, -4.5, 12.5}}},
      {"one track is peak-normalized", {{-18, 2}}, -16, {{true, 2, 0}}},
      // Digital silence has no loudness and a peak gain of 0; a single hit
      // shorter than the meter's block has none either. Both are peak-normalized
      // and have no say in the target.
      {"a silent track and a short hit",
       {{None, 0}, {-20, 3}, {None, 6}},
       -17,
       {{false, 0, 0}, {true, 3, 0}, {false, 6, 0}}},
      // Peak normalization would raise it by all it may: its level is its noise
      // floor, which must not set the others' level.
      {"a nearly silent track", {{-70, prepare::MaxGainDecibels}, {-24, 1}}, -23,
       {{false, prepare::MaxGainDecibels, 0}, {true, 1, 0}}},
      {"no track to match", {{None, 0}}, std::nullopt, {{false, 0, 0}}},
      {"no track at all", {}, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const prepare::LoudnessMatch match = prepare::matchLoudness(c.levels);
    ASSERT_EQ(match.target.has_value(), c.target.has_value());
    if (c.target) {
      EXPECT_NEAR(*match.target, *c.target, Tolerance);
    }
    ASSERT_EQ(match.tracks.size(), c.gains.size());
    for (std::size_t i = 0; i < c.gains.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(match.tracks[i].matched, c.gains[i].matched);
      EXPECT_NEAR(match.tracks[i].gain, c.gains[i].gain, Tolerance);
      EXPECT_NEAR(match.tracks[i].belowPeak, c.gains[i].belowPeak, Tolerance);
      // The track that sets the target is exactly peak-normalized, to the bit.
      if (c.gains[i].belowPeak == 0) {
        EXPECT_EQ(match.tracks[i].belowPeak, 0.0);
      }
    }
  }
}

std::vector<float> sine(int rate, double seconds, double amplitude) {
  std::vector<float> samples(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / rate));
  return samples;
}

// EBU R128 (Tech 3341): a 1 kHz sine of -23 dBFS in both channels of a stereo
// pair reads -23 LUFS, one channel of it 3 LU less. The meter's filters follow
// the rate, down to the C64's lowest.
TEST(IntegratedLoudness, ASineReadsWhatTheStandardSaysAtTheC64Rates) {
  const prepare::LoudnessLibrary meter = prepare::linkedLoudnessLibrary();
  for (const int rate : {15638, 7819, 5864}) {
    SCOPED_TRACE(rate);
    const std::vector<float> mono = sine(rate, 3, 0.1);
    EXPECT_NEAR(prepare::integratedLoudness(meter, mono, 1, rate), -23.01, 0.2);
    std::vector<float> stereo;
    for (float sample : mono) stereo.insert(stereo.end(), {sample, sample});
    EXPECT_NEAR(prepare::integratedLoudness(meter, stereo, 2, rate), -20.0, 0.2);

    // The same as unsigned 8 bits, 12.8 steps either side of the zero line.
    Bytes bytes;
    for (float sample : mono) bytes.push_back(static_cast<std::uint8_t>(std::lround(128 + 128 * sample)));
    EXPECT_NEAR(prepare::integratedLoudness(meter, bytes, 1, rate), -23.01, 0.2);
  }
}

TEST(IntegratedLoudness, SilenceAndSoundShorterThanOneBlockHaveNone) {
  const prepare::LoudnessLibrary meter = prepare::linkedLoudnessLibrary();
  EXPECT_EQ(prepare::integratedLoudness(meter, std::vector<float>(3 * 7819, 0.0f), 1, 7819), None);
  EXPECT_EQ(prepare::integratedLoudness(meter, sine(7819, 0.3, 0.5), 1, 7819), None);
  EXPECT_EQ(prepare::integratedLoudness(meter, std::vector<float>(), 1, 7819), None);
  EXPECT_EQ(prepare::integratedLoudness(meter, Bytes(3 * 7819, 128), 1, 7819), None);
}

// Held for matching, a track comes out as peak normalization makes it when it
// is set 0 dB below its peak, and lower by as much as asked otherwise.
TEST(QuantizeTrack, ZeroBelowThePeakIsPeakNormalizationToTheByte) {
  const std::vector<float> frames = test_support::toneFrames(22050, 2, {{440, 0.25}});
  const Bytes input = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, frames);
  const prepare::AudioLibrary audio = prepare::linkedAudioLibrary();
  const prepare::LoudnessLibrary meter = prepare::linkedLoudnessLibrary();
  prepare::Target target{wav::VideoStandard::Pal, 7819, false, true};
  MemoryReadableFile peakFile(input);
  const prepare::PreparedTrack peak = prepare::prepareTrack(audio, peakFile, target, nullptr);
  target.matchLoudness = &meter;
  MemoryReadableFile heldFile(input);
  const prepare::PreparedTrack held = prepare::prepareTrack(audio, heldFile, target, nullptr);
  ASSERT_EQ(held.outcome, prepare::Outcome::Prepared);
  ASSERT_TRUE(held.unscaled.has_value());
  EXPECT_TRUE(held.wav.empty());
  EXPECT_EQ(held.unscaled->sampleRate, 7819);
  EXPECT_EQ(held.unscaled->channels, 1);
  EXPECT_NEAR(held.unscaled->peak, 0.25, 0.01);
  // A sine of a quarter of full scale (-12.04 dBFS) in one channel reads 3 LU
  // less, and the weighting takes half a decibel more from 440 Hz than from 1 kHz.
  EXPECT_NEAR(held.unscaled->loudness, -15.55, 0.2);
  EXPECT_NEAR(prepare::peakGainDecibels(held.unscaled->peak), 20 * std::log10(126.0 / 128 / 0.25), 0.1);

  EXPECT_EQ(prepare::quantizeTrack(*held.unscaled, 0), peak.wav);
  const Bytes lower = prepare::quantizeTrack(*held.unscaled, 20 * std::log10(2.0));
  ASSERT_EQ(lower.size(), peak.wav.size());
  const Bytes samples(lower.begin() + 44, lower.end());
  EXPECT_NEAR(test_support::amplitudeAt(test_support::channelOf(samples, 1, 0), 7819, 440), 63.0, 1.5);
}

}  // namespace
