// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The capacity budget: before bit depths are chosen, every track is counted at the
// most compact size it can take, and a selection that cannot fit even so is
// refused. Along the way each track is marked adjustable (8 or 4 bits) or not.

#include <cstdint>
#include <string_view>

#include "wav/track_table.h"

namespace planning {

// Run values of the intake pass; both start at zero.
struct CapacityBudget {
  std::int64_t budgetBytes = 0;  // wide, so that huge headers are refused instead of wrapping
  int adjustableCount = 0;       // the editor needs it to know whether to ask at all
};

// The step for one accepted track, after its summary line: stores the data chunk
// size in record.dataSize, sets record.adjustable (rules::allowsPackedBits), and
// counts the track at half its size rounded up when adjustable, else in full.
void countTrack(CapacityBudget& budget, wav::TrackRecord& record, std::int64_t dataChunkSize);

enum class CapacityDecision { Fits, TooLong };

// After the last track: too long when the budget exceeds the sample area
// (rules::SampleAreaSize), or when the most compact plan (adjustable tracks at 4
// bits) with the alignment bytes before stereo tracks does. The second rule
// keeps a plan that passes from reaching past the image's end, which the budget
// alone, counting no alignment bytes, allows.
CapacityDecision decideCapacity(const CapacityBudget& budget, const wav::TrackTable& tracks);

}  // namespace planning
