// SPDX-License-Identifier: GPL-3.0-or-later
// The dither of `--prepare` is triangular (TPDF): the sum of two uniform values,
// one step wide each. Its error is the same noise wherever the signal lies
// between two steps: a quarter of a step squared on average, never more than
// one step either way. A uniform (rectangular) dither keeps the average level
// as well, but its noise comes and goes with the signal: none at all on a step,
// a quarter of a step squared halfway between two. Without dither a constant
// level gives constant bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "prepare/linked_audio_library.h"
#include "prepare/track_preparation.h"
#include "support/audio_files.h"
#include "support/memory_files.h"

namespace {

using testing_support::Bytes;
using testing_support::MemoryReadableFile;

constexpr std::size_t HeaderSize = 44;
constexpr int Rate = 7819;
constexpr double StepsPerFullScale = 128;

struct Error {
  double mean = 0;
  double variance = 0;
  double largest = 0;  // in steps, either way
};

// The error of the prepared bytes against a constant `steps` above the zero line,
// away from the resampler's start and end.
Error errorOfConstantLevel(double steps) {
  const std::vector<float> level(static_cast<std::size_t>(Rate * 4),
                                 static_cast<float>(steps / StepsPerFullScale));
  const Bytes input = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_FLOAT, Rate, 1, level);
  MemoryReadableFile file(input);
  const prepare::PreparedTrack track =
      prepare::prepareTrack(prepare::linkedAudioLibrary(), file, {wav::VideoStandard::Pal, Rate, false, false},
                            nullptr);
  EXPECT_EQ(track.outcome, prepare::Outcome::Prepared);
  const Bytes samples(track.wav.begin() + static_cast<std::ptrdiff_t>(std::min(HeaderSize, track.wav.size())),
                      track.wav.end());
  const std::vector<double> output = test_support::channelOf(samples, 1, 0);
  constexpr std::size_t Edge = Rate / 4;
  Error error;
  if (output.size() <= 2 * Edge) {
    ADD_FAILURE() << "only " << output.size() << " samples";
    return error;
  }
  const std::vector<double> middle(output.begin() + Edge, output.end() - Edge);
  for (const double sample : middle) error.mean += sample - steps;
  error.mean /= static_cast<double>(middle.size());
  for (const double sample : middle) {
    error.variance += (sample - steps - error.mean) * (sample - steps - error.mean);
    error.largest = std::max(error.largest, std::abs(sample - steps));
  }
  error.variance /= static_cast<double>(middle.size());
  return error;
}

TEST(Dither, IsTriangularItsNoiseTheSameOnAStepAndBetweenTwo) {
  struct Case {
    const char* name;
    double steps;
  };
  for (const Case& level : {Case{"on a step", 10.0}, Case{"halfway between two steps", -20.5}}) {
    SCOPED_TRACE(level.name);
    const Error error = errorOfConstantLevel(level.steps);
    EXPECT_NEAR(error.mean, 0.0, 0.02);
    // Over some 27,000 samples the measured variance is within about 0.01 of 1/4.
    EXPECT_NEAR(error.variance, 0.25, 0.03);
    EXPECT_LE(error.largest, 1.0 + 1e-6);
  }
}

// The two draws of each sample are taken in a fixed order, the first added and
// the second taken away, so that every build makes the same track byte for byte:
// the order the images of the Linux program have always had. Silence at the
// target rate leaves the dither alone in the bytes.
TEST(Dither, DrawsInAFixedOrderSoEveryBuildMakesTheSameTrack) {
  constexpr std::size_t Samples = 2 * Rate;  // even: no pad byte
  const Bytes input = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_FLOAT, Rate, 1,
                                                std::vector<float>(Samples, 0.0f));
  MemoryReadableFile file(input);
  const prepare::PreparedTrack track = prepare::prepareTrack(
      prepare::linkedAudioLibrary(), file, {wav::VideoStandard::Pal, Rate, false, true}, nullptr);
  ASSERT_EQ(track.outcome, prepare::Outcome::Prepared);
  ASSERT_EQ(track.wav.size(), HeaderSize + Samples);
  std::mt19937 generator{0x5eed};
  const auto unit = [&] { return static_cast<double>(generator()) * (1.0 / 4294967296.0); };
  for (std::size_t i = 0; i < Samples; ++i) {
    const double added = unit();
    const double takenAway = unit();
    ASSERT_EQ(track.wav[HeaderSize + i], static_cast<std::uint8_t>(std::floor(128.0 + (added - takenAway) + 0.5)))
        << "sample " << i;
  }
}

}  // namespace
