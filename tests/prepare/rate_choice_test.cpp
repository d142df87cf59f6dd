// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/rate_choice.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "rules/c64_rules.h"

namespace {

constexpr std::int64_t Capacity = rules::SampleAreaSize;

// Input frames at 44.1 kHz that make `bytes` at `rate`, rounded down.
std::int64_t framesFor(std::int64_t bytes, int rate) {
  return bytes * 44100 / rate;
}

TEST(ChooseRate, TakesTheHighestRateAtWhichAllTracksFitAtEightBits) {
  using prepare::AudioInfo;
  const prepare::Target pal{wav::VideoStandard::Pal, 0, false, true};
  const prepare::Target palStereo{wav::VideoStandard::Pal, 0, true, true};
  const prepare::Target ntsc{wav::VideoStandard::Ntsc, 0, false, true};
  struct Case {
    const char* what;
    std::vector<AudioInfo> inputs;
    prepare::Target target;
    int expected;
  };
  const Case cases[] = {
      {"short tracks", {{441000, 44100, 2}, {441000, 44100, 1}}, pal, 15638},
      // Half the room each at 7819 Hz: together they fit only from 7819 down.
      {"fits only at 7819",
       {{framesFor(Capacity / 2, 7819), 44100, 2}, {framesFor(Capacity / 2, 7819), 44100, 1}},
       pal,
       7819},
      {"too long even at 5864", {{framesFor(Capacity + 10000, 5864), 44100, 1}}, pal, 5864},
      // With --stereo a stereo input stays stereo: 15638 mixes it to mono, and
      // twice its bytes at 11728 miss, so 7819 it is.
      {"--stereo keeps stereo below the top rate",
       {{framesFor(Capacity * 6 / 10, 11728), 44100, 2}},
       palStereo,
       7819},
      {"--stereo with only mono inputs", {{441000, 44100, 1}}, palStereo, 15638},
      {"--stereo with a ready stereo track",
       {{1000, 7819, 2, true, 2000}, {441000, 44100, 1}},
       palStereo,
       15638},
      {"--stereo under NTSC", {{441000, 44100, 2}}, {wav::VideoStandard::Ntsc, 0, true, true}, 7867},
      {"stereo fits only at 5864", {{framesFor(Capacity * 12 / 10, 15638), 44100, 2}}, palStereo, 5864},
      {"the same as mono fits at 11728", {{framesFor(Capacity * 12 / 10, 15638), 44100, 2}}, pal, 11728},
      {"NTSC",
       {{framesFor(Capacity / 2, 11728), 44100, 1}, {framesFor(Capacity / 2, 11728), 44100, 1}},
       ntsc,
       7867},
      // Never above the lowest rate that holds every input's band.
      {"ready 7819 files keep their rate", {{1000, 7819, 1}, {2000, 7819, 1}}, pal, 7819},
      {"8 kHz input goes to 11728", {{8000, 8000, 1}}, pal, 11728},
      {"5 kHz input", {{5000, 5000, 1}}, pal, 5864},
      {"7867 input under NTSC", {{1000, 7867, 1}}, ntsc, 7867},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(prepare::chooseRate(c.inputs, c.target), c.expected);
  }
}

TEST(ChooseRate, CountsTheAlignmentByteBeforeAStereoTrack) {
  // An odd mono track before a stereo one needs one byte more: exactly the
  // capacity plus that byte does not fit at 7819.
  const prepare::Target target{wav::VideoStandard::Pal, 0, true, true};
  const std::int64_t stereoFrames = 1000;
  const std::int64_t monoFrames = Capacity - 2 * stereoFrames;
  EXPECT_EQ(prepare::chooseRate({{monoFrames, 7819, 1}, {stereoFrames, 7819, 2}}, target), 7819);
  EXPECT_EQ(prepare::chooseRate({{monoFrames - 1, 7819, 1}, {stereoFrames, 7819, 2}}, target), 7819);
  EXPECT_EQ(prepare::chooseRate({{monoFrames + 1, 7819, 1}, {stereoFrames, 7819, 2}}, target), 5864);
}

TEST(ClearlyTooLong, RefusesOnlyWhatMissesEvenAtFourBitsByMoreThanALengthEstimate) {
  const prepare::Target at7819{wav::VideoStandard::Pal, 7819, false, true};
  const prepare::Target at11728{wav::VideoStandard::Pal, 11728, false, true};
  // Mono at 7819 counts at half its size, at 11728 in full; 2 % more is allowed.
  EXPECT_FALSE(prepare::clearlyTooLong({{2 * Capacity, 7819, 1}}, at7819));
  EXPECT_FALSE(prepare::clearlyTooLong({{2 * Capacity + 2 * Capacity / 100, 7819, 1}}, at7819));
  EXPECT_TRUE(prepare::clearlyTooLong({{2 * Capacity + 5 * Capacity / 100, 7819, 1}}, at7819));
  EXPECT_FALSE(prepare::clearlyTooLong({{Capacity, 11728, 1}}, at11728));
  EXPECT_TRUE(prepare::clearlyTooLong(
      {{Capacity / 2, 11728, 1}, {Capacity / 2, 11728, 1}, {Capacity / 10, 11728, 1}}, at11728));
  EXPECT_TRUE(prepare::clearlyTooLong({{std::int64_t{1} << 40, 48000, 2}}, at7819));
}

TEST(LargestLengths, CountAsFarTooLongWithoutOverflowingAnySum) {
  // What a header may claim: the largest count, at the lowest rate, in stereo, on every track.
  constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
  const std::vector<prepare::AudioInfo> inputs(14, prepare::AudioInfo{Largest, 1, 2});
  for (const bool stereo : {false, true}) {
    SCOPED_TRACE(stereo);
    const prepare::Target target{wav::VideoStandard::Pal, 0, stereo, true};
    const int rate = prepare::chooseRate(inputs, target);
    EXPECT_EQ(rate, 5864);
    const prepare::Target chosen{wav::VideoStandard::Pal, rate, stereo, true};
    EXPECT_TRUE(prepare::clearlyTooLong(inputs, chosen));
    const std::string advice = prepare::tooLongAdvice(inputs, chosen, false);
    EXPECT_NE(advice.find("They fit at no rate"), std::string::npos) << advice;
    EXPECT_EQ(advice.find("need -"), std::string::npos) << advice;
  }
}

TEST(TooLongAdvice, NamesStereoWhenOnlyStereoKeepsTheTracksFromFitting) {
  // 0.7 of the image at 7819 Hz mono: in stereo twice that at every stereo rate
  // and never packed; mono fits at 7819.
  const std::vector<prepare::AudioInfo> inputs = {{framesFor(Capacity * 7 / 10, 7819), 44100, 2}};
  const prepare::Target stereo{wav::VideoStandard::Pal, 5864, true, true};
  EXPECT_EQ(prepare::chooseRate(inputs, stereo), 5864);
  EXPECT_NE(
      prepare::tooLongAdvice(inputs, stereo, false).find(". They fit in mono at 7819 Hz: leave out --stereo"),
      std::string::npos);
  EXPECT_NE(prepare::tooLongAdvice(inputs, stereo, true)
                .find(". They fit in mono at 7819 Hz: leave out --stereo and give --rate 7819"),
            std::string::npos);
}

}  // namespace
