// SPDX-License-Identifier: GPL-3.0-or-later
// The C64 side's rates (rules/c64_rules.h) against the player's facts written
// out by hand, and the WAV check and the capacity budget against both: a rate
// that the header moves to another standard, or that it lets play stereo or
// take 4 bits, shows here in the tracks the run takes and packs.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "planning/capacity_budget.h"
#include "rules/c64_rules.h"
#include "support/memory_files.h"
#include "support/wav_files.h"
#include "wav/wav_check.h"

namespace {

using rules::VideoStandard;

struct Checked {
  wav::CheckFailure failure;
  wav::TrackRecord record;
};

Checked check(int rate, std::uint16_t channels, VideoStandard standard) {
  static std::array<std::uint8_t, wav::FileBufferSize> buffer;
  const std::vector<std::uint8_t> bytes =
      test_support::wavFile({static_cast<std::uint32_t>(rate), channels, 8}, test_support::rampSamples(100));
  testing_support::MemoryReadableFile file(bytes);
  Checked checked{{}, {}};
  checked.failure =
      wav::checkTrack(file, wav::StandardChoice::Given, buffer, standard, checked.record).failure;
  return checked;
}

TEST(RateRules, EachRateHasItsStandardStereoAndDepthInTheCheckAndTheBudget) {
  struct Case {
    int rate;
    std::optional<VideoStandard> standard;  // none: no standard has the rate
    bool stereo;
    bool fourBits;
  };
  constexpr VideoStandard Pal = VideoStandard::Pal;
  constexpr VideoStandard Ntsc = VideoStandard::Ntsc;
  const Case cases[] = {
      {15638, Pal, false, false},
      {11728, Pal, true, false},
      {7819, Pal, true, true},
      {5864, Pal, true, true},
      {15734, Ntsc, false, false},
      {7867, Ntsc, true, true},
      {7820, std::nullopt, false, false},
      {44100, std::nullopt, false, false},
      {0, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(rules::standardOfRate(c.rate), c.standard);
    for (const VideoStandard standard : {Pal, Ntsc}) {
      SCOPED_TRACE(rules::standardName(standard));
      const bool own = c.standard == standard;
      const wav::CheckFailure refusedRate =
          standard == Pal ? wav::CheckFailure::PalRates : wav::CheckFailure::NtscRates;
      const wav::CheckFailure refusedStereo =
          standard == Pal ? wav::CheckFailure::PalStereo : wav::CheckFailure::NtscStereo;

      Checked mono = check(c.rate, 1, standard);
      EXPECT_EQ(mono.failure, own ? wav::CheckFailure::None : refusedRate);
      EXPECT_EQ(check(c.rate, 2, standard).failure, !own       ? refusedRate
                                                    : c.stereo ? wav::CheckFailure::None
                                                               : refusedStereo);
      if (!own) continue;

      planning::CapacityBudget budget;
      planning::countTrack(budget, mono.record, 100);
      EXPECT_EQ(mono.record.adjustable, c.fourBits);
      if (!c.stereo) continue;
      Checked stereo = check(c.rate, 2, standard);
      planning::countTrack(budget, stereo.record, 100);
      EXPECT_FALSE(stereo.record.adjustable) << "stereo is never packed";
    }
  }
}

}  // namespace
