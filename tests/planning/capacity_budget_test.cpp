// SPDX-License-Identifier: GPL-3.0-or-later
#include "planning/capacity_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rules/c64_rules.h"

namespace {

using planning::CapacityDecision;

// Named flags so the case rows read Adjustable or Fixed instead of true or false.
constexpr bool Adjustable = true;
constexpr bool Fixed = false;

// One track's channels, rate and data size in bytes as given to countTrack, plus the adjustable
// flag that counting is expected to set on its record.
struct Track {
  int channels;
  int rate;
  std::int64_t size;
  bool adjustable;  // worked out by hand: mono at 7819, 5864 or 7867 Hz
};

// Keeps the filled track table together with the budget that counting it produced, so
// decideCapacity can be called on both.
struct Intake {
  wav::TrackTable tracks;
  planning::CapacityBudget budget;
};

// Fills records 1..trackCount, which are 1-based, with bits fixed at 8. Each track is counted into
// the budget in list order.
Intake intake(const std::vector<Track>& list) {
  Intake result;
  result.tracks.trackCount = static_cast<int>(list.size());
  for (int t = 1; t <= result.tracks.trackCount; ++t) {
    wav::TrackRecord& record = result.tracks[t];
    record.channels = list[t - 1].channels;
    record.sampleRate = list[t - 1].rate;
    record.bits = 8;
    planning::countTrack(result.budget, record, list[t - 1].size);
  }
  return result;
}

// Packing to 4 bits is allowed only for mono at 7819, 5864 or 7867 Hz; stereo at any rate and mono
// at the higher rates are not.
TEST(CapacityBudget, AdjustableOnlyMonoAtTheLowRates) {
  struct Case {
    int channels;
    int rate;
    bool adjustable;
  };
  const Case cases[] = {
      {1, 7819, true},   {1, 5864, true},  {1, 7867, true},  {1, 15638, false}, {1, 11728, false},
      {1, 15734, false}, {2, 7819, false}, {2, 5864, false}, {2, 7867, false},  {2, 11728, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " x " << c.rate);
    EXPECT_EQ(rules::allowsPackedBits(c.channels, c.rate), c.adjustable);
  }
}

struct BudgetCase {
  const char* name;
  std::vector<Track> tracks;
  std::int64_t budgetBytes;
  int adjustableCount;
  CapacityDecision decision;
};

// Checks the budget's byte total and adjustable count, then the decision. For each record it
// checks that counting stored the data size and the adjustable flag but left bits at 8.
void expectCountedAndDecided(const BudgetCase& c) {
  SCOPED_TRACE(c.name);
  const Intake in = intake(c.tracks);
  EXPECT_EQ(in.budget.budgetBytes, c.budgetBytes);
  EXPECT_EQ(in.budget.adjustableCount, c.adjustableCount);
  EXPECT_EQ(planning::decideCapacity(in.budget, in.tracks), c.decision);
  for (int t = 1; t <= in.tracks.trackCount; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(in.tracks[t].dataSize, c.tracks[t - 1].size);
    EXPECT_EQ(in.tracks[t].adjustable, c.tracks[t - 1].adjustable);
    EXPECT_EQ(in.tracks[t].bits, 8.0f);  // the budget chooses no depth
  }
}

// The room for the tracks is 16'776'512 bytes: 16 MiB less the 704 bytes of
// header, directory and information records before the sample data.
TEST(CapacityBudget, CountsAndDecides) {
  // An adjustable track counts half its size, rounded up, so 10'001 counts as 5'001. 33'553'024 is
  // exactly twice the room and fits, while one byte more counts as 16'776'513 and is refused.
  // Totals are 64-bit. The fourteen-track case sums to 14 × 4'294'967'295 = 60'129'542'130.
  const BudgetCase cases[] = {
      {"exactly the room", {{1, 11728, 16'776'512, Fixed}}, 16'776'512, 0, CapacityDecision::Fits},
      {"one byte over", {{1, 11728, 16'776'513, Fixed}}, 16'776'513, 0, CapacityDecision::TooLong},
      {"adjustable counts half", {{1, 7819, 20'000'000, Adjustable}}, 10'000'000, 1, CapacityDecision::Fits},
      {"same size not adjustable", {{1, 11728, 20'000'000, Fixed}}, 20'000'000, 0, CapacityDecision::TooLong},
      {"stereo 5864 in full", {{2, 5864, 10'000, Fixed}}, 10'000, 0, CapacityDecision::Fits},
      {"even adjustable", {{1, 5864, 10'000, Adjustable}}, 5'000, 1, CapacityDecision::Fits},
      {"odd adjustable rounds up", {{1, 7867, 10'001, Adjustable}}, 5'001, 1, CapacityDecision::Fits},
      {"plain sum without adjustable",
       {{1, 15638, 1'000, Fixed}, {2, 7819, 2'001, Fixed}, {1, 15734, 3, Fixed}},
       3'004,
       0,
       CapacityDecision::Fits},
      {"mixed",
       {{1, 7819, 11, Adjustable}, {1, 11728, 11, Fixed}, {1, 5864, 11, Adjustable}},
       6 + 11 + 6,
       2,
       CapacityDecision::Fits},
      {"adjustable at twice the room",
       {{1, 7819, 33'553'024, Adjustable}},
       16'776'512,
       1,
       CapacityDecision::Fits},
      {"adjustable one past twice the room",
       {{1, 7819, 33'553'025, Adjustable}},
       16'776'513,
       1,
       CapacityDecision::TooLong},
      {"2 GiB", {{1, 11728, 2'147'483'648LL, Fixed}}, 2'147'483'648LL, 0, CapacityDecision::TooLong},
      {"largest size field",
       {{1, 11728, 4'294'967'295LL, Fixed}},
       4'294'967'295LL,
       0,
       CapacityDecision::TooLong},
      {"largest size field adjustable",
       {{1, 5864, 4'294'967'295LL, Adjustable}},
       2'147'483'648LL,
       1,
       CapacityDecision::TooLong},
      // Summed in 32 bits these would wrap to a negative budget and pass.
      {"sum past 2^31",
       {{1, 11728, 2'000'000'000, Fixed}, {1, 11728, 2'000'000'000, Fixed}},
       4'000'000'000LL,
       0,
       CapacityDecision::TooLong},
      {"sum past 2^32",
       {{1, 11728, 4'294'967'295LL, Fixed}, {1, 11728, 1, Fixed}},
       4'294'967'296LL,
       0,
       CapacityDecision::TooLong},
      {"fourteen largest tracks", std::vector<Track>(wav::MaxTracks, Track{2, 11728, 4'294'967'295LL, Fixed}),
       60'129'542'130LL, 0, CapacityDecision::TooLong},
  };
  for (const BudgetCase& c : cases) expectCountedAndDecided(c);
}

// The budget counts no alignment bytes; in the band where only those push the
// most compact plan over the room, the selection is refused as well.
TEST(CapacityBudget, AlignmentBytesCountInTheDecision) {
  // A stereo track must start at an even offset. In the first case, the packed 10'001 bytes become
  // 5'001, so one alignment byte precedes the stereo track. That gives 5'001 + 1 + 16'771'511 =
  // 16'776'513, one over the room, although the budget equals the room. In "two alignment bytes",
  // 5'001 + 1 + 5'001 = 10'003 is odd, so a second byte is needed: 10'004 + 16'766'508 =
  // 16'776'512, which fits.
  const BudgetCase cases[] = {
      {"odd packed track before stereo",
       {{1, 7819, 10'001, Adjustable}, {2, 11728, 16'771'511, Fixed}},
       16'776'512,
       1,
       CapacityDecision::TooLong},
      {"even packed track before stereo",
       {{1, 7819, 10'000, Adjustable}, {2, 11728, 16'771'512, Fixed}},
       16'776'512,
       1,
       CapacityDecision::Fits},
      {"odd track before mono",
       {{1, 7819, 10'001, Adjustable}, {1, 11728, 16'771'511, Fixed}},
       16'776'512,
       1,
       CapacityDecision::Fits},
      {"odd stereo before mono",
       {{2, 11728, 3, Fixed}, {1, 11728, 16'776'509, Fixed}},
       16'776'512,
       0,
       CapacityDecision::Fits},
      {"odd stereo before stereo",
       {{2, 11728, 3, Fixed}, {2, 11728, 16'776'509, Fixed}},
       16'776'512,
       0,
       CapacityDecision::TooLong},
      {"odd stereo before stereo with a byte of room",
       {{2, 11728, 3, Fixed}, {2, 11728, 16'776'508, Fixed}},
       16'776'511,
       0,
       CapacityDecision::Fits},
      // The second byte depends on the running total including the first one.
      {"two alignment bytes",
       {{1, 7819, 10'001, Adjustable}, {2, 11728, 5'001, Fixed}, {2, 7819, 16'766'508, Fixed}},
       16'776'510,
       1,
       CapacityDecision::Fits},
      {"two alignment bytes, one too many",
       {{1, 7819, 10'001, Adjustable}, {2, 11728, 5'001, Fixed}, {2, 7819, 16'766'509, Fixed}},
       16'776'511,
       1,
       CapacityDecision::TooLong},
      {"odd full track before stereo",
       {{1, 11728, 3, Fixed}, {2, 7819, 16'776'509, Fixed}},
       16'776'512,
       0,
       CapacityDecision::TooLong},
      {"a byte of room for the alignment byte",
       {{1, 7819, 10'001, Adjustable}, {2, 11728, 16'771'510, Fixed}},
       16'776'511,
       1,
       CapacityDecision::Fits},
  };
  // Same counting and decision check as above.
  for (const BudgetCase& c : cases) expectCountedAndDecided(c);
}

}  // namespace
