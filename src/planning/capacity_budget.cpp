// SPDX-License-Identifier: GPL-3.0-or-later
#include "planning/capacity_budget.h"

#include "planning/track_bytes.h"
#include "rules/c64_rules.h"

namespace planning {

// A 1001-byte chunk adds (1001 + 1) / 2 = 501 bytes to the budget when the track is adjustable,
// and raises adjustableCount; any other track adds all 1001.
void countTrack(CapacityBudget& budget, wav::TrackRecord& record, std::int64_t dataChunkSize) {
  record.dataSize = dataChunkSize;
  record.adjustable = rules::allowsPackedBits(record.channels, record.sampleRate);
  if (record.adjustable) {
    budget.budgetBytes += convertedBytes(dataChunkSize, rules::PackedBits);
    ++budget.adjustableCount;
  } else {
    budget.budgetBytes += convertedBytes(dataChunkSize, rules::FullBits);
  }
}

CapacityDecision decideCapacity(const CapacityBudget& budget, const wav::TrackTable& tracks) {
  // The compact plan counts the same bits plus the alignment bytes, so a budget already over the
  // area settles the answer without walking the table.
  if (budget.budgetBytes > rules::SampleAreaSize) return CapacityDecision::TooLong;
  return compactPlanBytes(tracks) > rules::SampleAreaSize ? CapacityDecision::TooLong
                                                          : CapacityDecision::Fits;
}

}  // namespace planning
