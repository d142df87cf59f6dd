// SPDX-License-Identifier: GPL-3.0-or-later
#include "planning/track_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// One track's channels, data size and bits; adjustable is false unless a case sets it.
struct Track {
  float channels;
  std::int64_t size;
  float bits;
  bool adjustable = false;
};

// Fills records 1..trackCount, which are 1-based, leaving all other fields at their defaults.
wav::TrackTable table(const std::vector<Track>& list) {
  wav::TrackTable tracks;
  tracks.trackCount = static_cast<int>(list.size());
  for (int t = 1; t <= tracks.trackCount; ++t) {
    tracks[t].channels = list[t - 1].channels;
    tracks[t].dataSize = list[t - 1].size;
    tracks[t].bits = list[t - 1].bits;
    tracks[t].adjustable = list[t - 1].adjustable;
  }
  return tracks;
}

// At 8 bits the size is unchanged; at 4 bits it is halved, rounded up, so 1 stays 1. The largest
// 32-bit size gives 2'147'483'648, which needs the 64-bit result.
TEST(TrackBytes, ConvertedBytes) {
  struct Case {
    std::int64_t size;
    float bits;
    std::int64_t bytes;
  };
  const Case cases[] = {{10'000, 8, 10'000},
                        {10'001, 8, 10'001},
                        {10'000, 4, 5'000},
                        {10'001, 4, 5'001},
                        {0, 4, 0},
                        {1, 4, 1},
                        {4'294'967'295LL, 4, 2'147'483'648LL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " at " << c.bits);
    EXPECT_EQ(planning::convertedBytes(c.size, c.bits), c.bytes);
  }
}

// dataBytes are each track's converted bytes. reservedBytes add the alignment byte that keeps a
// following stereo track at an even offset; that byte is charged to the preceding track.
struct PlanCase {
  const char* name;
  std::vector<Track> tracks;
  std::vector<std::int32_t> dataBytes;
  std::vector<std::int32_t> reservedBytes;
};

// In "even size after odd total", 3 + 4 = 7 is odd before the stereo track, so track 2 reserves 5
// although its own 4 bytes are even. A last stereo track needs no byte after it.
TEST(TrackBytes, AlignmentBytesKeepStereoTracksEven) {
  const PlanCase cases[] = {
      {"odd packed mono before stereo", {{1, 10'001, 4}, {2, 500, 8}}, {5'001, 500}, {5'002, 500}},
      {"odd full mono before stereo", {{1, 10'001, 8}, {2, 500, 8}}, {10'001, 500}, {10'002, 500}},
      {"even before stereo", {{1, 10'000, 4}, {2, 500, 8}}, {5'000, 500}, {5'000, 500}},
      {"odd before mono", {{1, 10'001, 8}, {1, 500, 8}}, {10'001, 500}, {10'001, 500}},
      {"odd stereo last", {{1, 10'000, 8}, {2, 501, 8}}, {10'000, 501}, {10'000, 501}},
      {"odd stereo before stereo", {{2, 3, 8}, {2, 5, 8}, {2, 7, 8}}, {3, 5, 7}, {4, 6, 7}},
      // The running total decides, not the track's own size.
      {"even size after odd total", {{1, 3, 8}, {1, 4, 8}, {2, 2, 8}}, {3, 4, 2}, {3, 5, 2}},
      {"single track", {{2, 7, 8}}, {7}, {7}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    wav::TrackTable tracks = table(c.tracks);
    const std::int64_t total = planning::planTrackBytes(tracks);
    std::int64_t sum = 0;
    std::int64_t offset = 0;
    for (int t = 1; t <= tracks.trackCount; ++t) {
      EXPECT_EQ(tracks[t].dataBytes, c.dataBytes[t - 1]) << "track " << t;
      EXPECT_EQ(tracks[t].reservedBytes, c.reservedBytes[t - 1]) << "track " << t;
      if (tracks[t].channels == 2) {
        // Checks the invariant directly: the running offset of reserved bytes must be even
        // wherever a stereo track begins.
        EXPECT_EQ(offset % 2, 0) << "stereo track " << t << " starts odd";
      }
      offset += tracks[t].reservedBytes;
      sum += c.reservedBytes[t - 1];
    }
    // The returned total must equal the sum of reserved bytes, alignment included.
    EXPECT_EQ(total, sum);
  }
}

// planTrackBytes recomputes from the current bits on each call. Packing track 1 gives 5'001 + 1
// reserved, and switching back gives 10'002 again with no byte left over from the earlier plan.
TEST(TrackBytes, ToggleBackRestoresThePlan) {
  wav::TrackTable tracks = table({{1, 10'001, 8}, {2, 500, 8}, {1, 7, 8}});
  const std::int64_t before = planning::planTrackBytes(tracks);
  tracks[1].bits = 4;
  EXPECT_EQ(planning::planTrackBytes(tracks), 5'002 + 500 + 7);
  tracks[1].bits = 8;
  EXPECT_EQ(planning::planTrackBytes(tracks), before);
  EXPECT_EQ(tracks[1].reservedBytes, 10'002);
}

// compactPlanBytes counts adjustable track 1 as packed, 5'001 plus an alignment byte, and the
// fixed 9-byte track at full size. It leaves bits at 8 and dataBytes and reservedBytes at 0, as
// the table was built.
TEST(TrackBytes, CompactPlanPacksAdjustableTracksWithoutTouchingTheTable) {
  wav::TrackTable tracks = table({{1, 10'001, 8, true}, {2, 500, 8}, {1, 9, 8, false}});
  EXPECT_EQ(planning::compactPlanBytes(tracks), 5'002 + 500 + 9);
  EXPECT_EQ(tracks[1].bits, 8.0f);
  EXPECT_EQ(tracks[1].dataBytes, 0);
  EXPECT_EQ(tracks[1].reservedBytes, 0);
}

}  // namespace
