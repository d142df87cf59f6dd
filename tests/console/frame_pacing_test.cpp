// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/frame_pacing.h"

#include <gtest/gtest.h>

namespace console {
namespace {

using namespace std::chrono_literals;

TEST(FramePacing, DrawsAtMostOneFramePerIntervalUnlessForced) {
  FramePacing pacing;
  const FramePacing::Clock::time_point start = FramePacing::Clock::now();
  EXPECT_TRUE(pacing.wants(start, false)) << "the first frame";
  pacing.drawn(start);
  // Right after a drawn frame, an unforced one is refused.
  EXPECT_FALSE(pacing.wants(start, false));
  EXPECT_FALSE(pacing.wants(start + FrameInterval - 1ms, false));
  // One millisecond before the interval ends, only a forced frame is wanted.
  EXPECT_TRUE(pacing.wants(start + FrameInterval - 1ms, true));
  // At exactly FrameInterval an unforced frame is wanted again, so the bound is inclusive.
  EXPECT_TRUE(pacing.wants(start + FrameInterval, false));
}

}  // namespace
}  // namespace console
