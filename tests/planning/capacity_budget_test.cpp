#include "planning/capacity_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "planning/track_bytes.h"

namespace {

using planning::CapacityDecision;
using planning::SampleAreaCapacity;

struct Track {
  float channels;
  float rate;
  std::int64_t size;
};

struct Intake {
  wav::TrackTable tracks;
  planning::CapacityBudget budget;
};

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

TEST(CapacityBudget, AdjustableOnlyMonoAtTheLowRates) {
  struct Case {
    float channels;
    float rate;
    bool adjustable;
  };
  const Case cases[] = {
      {1, 7819, true},   {1, 5864, true},  {1, 7867, true},  {1, 15638, false}, {1, 11728, false},
      {1, 15734, false}, {2, 7819, false}, {2, 5864, false}, {2, 7867, false},  {2, 11728, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " x " << c.rate);
    EXPECT_EQ(planning::isAdjustable(c.channels, c.rate), c.adjustable);
  }
}

struct BudgetCase {
  const char* name;
  std::vector<Track> tracks;
  std::int64_t budgetBytes;
  int adjustableCount;
  CapacityDecision decision;
};

TEST(CapacityBudget, CountsAndDecides) {
  const std::int64_t capacity = SampleAreaCapacity;
  const BudgetCase cases[] = {
      {"exactly the capacity", {{1, 11728, capacity}}, capacity, 0, CapacityDecision::Fits},
      {"one byte over", {{1, 11728, capacity + 1}}, capacity + 1, 0, CapacityDecision::TooLong},
      {"adjustable counts half", {{1, 7819, 20'000'000}}, 10'000'000, 1, CapacityDecision::Fits},
      {"same size not adjustable", {{1, 11728, 20'000'000}}, 20'000'000, 0, CapacityDecision::TooLong},
      {"stereo 5864 in full", {{2, 5864, 10'000}}, 10'000, 0, CapacityDecision::Fits},
      {"even adjustable", {{1, 5864, 10'000}}, 5'000, 1, CapacityDecision::Fits},
      {"odd adjustable rounds up", {{1, 7867, 10'001}}, 5'001, 1, CapacityDecision::Fits},
      {"plain sum without adjustable",
       {{1, 15638, 1'000}, {2, 7819, 2'001}, {1, 15734, 3}},
       3'004,
       0,
       CapacityDecision::Fits},
      {"mixed", {{1, 7819, 11}, {1, 11728, 11}, {1, 5864, 11}}, 6 + 11 + 6, 2, CapacityDecision::Fits},
      {"adjustable at twice the capacity", {{1, 7819, 2 * capacity}}, capacity, 1, CapacityDecision::Fits},
      {"adjustable one past twice",
       {{1, 7819, 2 * capacity + 1}},
       capacity + 1,
       1,
       CapacityDecision::TooLong},
      {"2 GiB", {{1, 11728, 2'147'483'648LL}}, 2'147'483'648LL, 0, CapacityDecision::TooLong},
      {"largest size field", {{1, 11728, 4'294'967'295LL}}, 4'294'967'295LL, 0, CapacityDecision::TooLong},
      {"largest size field adjustable",
       {{1, 5864, 4'294'967'295LL}},
       2'147'483'648LL,
       1,
       CapacityDecision::TooLong},
      // Summed in 32 bits these would wrap to a negative budget and pass.
      {"sum past 2^31",
       {{1, 11728, 2'000'000'000}, {1, 11728, 2'000'000'000}},
       4'000'000'000LL,
       0,
       CapacityDecision::TooLong},
      {"sum past 2^32",
       {{1, 11728, 4'294'967'295LL}, {1, 11728, 1}},
       4'294'967'296LL,
       0,
       CapacityDecision::TooLong},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Intake in = intake(c.tracks);
    EXPECT_EQ(in.budget.budgetBytes, c.budgetBytes);
    EXPECT_EQ(in.budget.adjustableCount, c.adjustableCount);
    EXPECT_EQ(planning::decideCapacity(in.budget, in.tracks), c.decision);
    for (int t = 1; t <= in.tracks.trackCount; ++t) {
      EXPECT_EQ(in.tracks[t].dataSize, c.tracks[t - 1].size);
      EXPECT_EQ(in.tracks[t].adjustable,
                planning::isAdjustable(c.tracks[t - 1].channels, c.tracks[t - 1].rate));
      EXPECT_EQ(in.tracks[t].bits, 8.0f);  // the budget chooses no depth
    }
  }
}

TEST(CapacityBudget, FourteenLargestTracksAreRefused) {
  const std::vector<Track> tracks(wav::MaxTracks, Track{2, 11728, 4'294'967'295LL});
  const Intake in = intake(tracks);
  EXPECT_EQ(in.budget.budgetBytes, 14 * 4'294'967'295LL);
  EXPECT_EQ(planning::decideCapacity(in.budget, in.tracks), CapacityDecision::TooLong);
}

// The budget counts no alignment bytes; in the band where only those push the
// most compact plan over the capacity, the selection is refused as well.
TEST(CapacityBudget, AlignmentBytesCountInTheDecision) {
  const std::int64_t capacity = SampleAreaCapacity;
  const BudgetCase cases[] = {
      {"odd packed track before stereo",
       {{1, 7819, 10'001}, {2, 11728, capacity - 5'001}},
       capacity,
       1,
       CapacityDecision::TooLong},
      {"even packed track before stereo",
       {{1, 7819, 10'000}, {2, 11728, capacity - 5'000}},
       capacity,
       1,
       CapacityDecision::Fits},
      {"odd track before mono",
       {{1, 7819, 10'001}, {1, 11728, capacity - 5'001}},
       capacity,
       1,
       CapacityDecision::Fits},
      {"odd stereo before mono",
       {{2, 11728, 3}, {1, 11728, capacity - 3}},
       capacity,
       0,
       CapacityDecision::Fits},
      {"odd stereo before stereo",
       {{2, 11728, 3}, {2, 11728, capacity - 3}},
       capacity,
       0,
       CapacityDecision::TooLong},
      {"odd stereo before stereo with room",
       {{2, 11728, 3}, {2, 11728, capacity - 4}},
       capacity - 1,
       0,
       CapacityDecision::Fits},
      // The second byte depends on the running total including the first one.
      {"two alignment bytes",
       {{1, 7819, 10'001}, {2, 11728, 5'001}, {2, 7819, capacity - 10'004}},
       capacity - 2,
       1,
       CapacityDecision::Fits},
      {"two alignment bytes, one too many",
       {{1, 7819, 10'001}, {2, 11728, 5'001}, {2, 7819, capacity - 10'003}},
       capacity - 1,
       1,
       CapacityDecision::TooLong},
      {"odd full track before stereo",
       {{1, 11728, 3}, {2, 7819, capacity - 3}},
       capacity,
       0,
       CapacityDecision::TooLong},
      {"one byte of room for it",
       {{1, 7819, 10'001}, {2, 11728, capacity - 5'002}},
       capacity - 1,
       1,
       CapacityDecision::Fits},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Intake in = intake(c.tracks);
    EXPECT_EQ(in.budget.budgetBytes, c.budgetBytes);
    EXPECT_EQ(in.budget.adjustableCount, c.adjustableCount);
    EXPECT_EQ(planning::decideCapacity(in.budget, in.tracks), c.decision);
  }
}

TEST(CapacityBudget, RefusalLines) {
  EXPECT_EQ(planning::TooLongLine1, "Gewaehlte wav-Datei(en) sind zu lang, Konvertierung nicht moeglich.");
  EXPECT_EQ(planning::TooLongLine2, "Bitte weniger bzw. kuerzere wav-Datei(en) waehlen.");
}

}  // namespace
