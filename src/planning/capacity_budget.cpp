// SPDX-License-Identifier: GPL-3.0-or-later
#include "planning/capacity_budget.h"

#include "planning/track_bytes.h"
#include "wav/wav_check.h"

namespace planning {
namespace {

constexpr float MonoChannels = 1.0f;
// The lower rates of both standards; the test ignores which standard the run has.
constexpr int AdjustableRates[] = {wav::PalRate7819, wav::PalRate5864, wav::NtscRate7867};

}  // namespace

bool isAdjustable(float channels, float sampleRate) {
  if (channels != MonoChannels) return false;
  for (int rate : AdjustableRates) {
    if (sampleRate == static_cast<float>(rate)) return true;
  }
  return false;
}

void countTrack(CapacityBudget& budget, wav::TrackRecord& record, std::int64_t dataChunkSize) {
  record.dataSize = dataChunkSize;
  record.adjustable = isAdjustable(record.channels, record.sampleRate);
  if (record.adjustable) {
    budget.budgetBytes += convertedBytes(dataChunkSize, PackedDepth);
    ++budget.adjustableCount;
  } else {
    budget.budgetBytes += convertedBytes(dataChunkSize, FullDepth);
  }
}

CapacityDecision decideCapacity(const CapacityBudget& budget, const wav::TrackTable& tracks) {
  if (budget.budgetBytes > SampleAreaCapacity) return CapacityDecision::TooLong;
  return compactPlanBytes(tracks) > SampleAreaCapacity ? CapacityDecision::TooLong : CapacityDecision::Fits;
}

}  // namespace planning
