// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/track_restoring.h"

#include <cstddef>

#include "convert/track_conversion.h"
#include "rules/c64_rules.h"

namespace convert {
namespace {

constexpr std::uint8_t ZeroLine = 128;
constexpr int NibbleBits = 4;
constexpr std::uint8_t LowNibbleMask = 0x0F;
constexpr std::size_t SamplesPerPackedByte = 2;

// Finest first: see likelyResolution.
constexpr std::array<wav::MahoneyResolution, 3> ResolutionsToTry{
    wav::MahoneyResolution::Levels256, wav::MahoneyResolution::Levels128, wav::MahoneyResolution::Levels64};

RestoringTable restoringOf(const ChannelTable& values) {
  std::array<int, SampleTableEntries> givers{};
  for (const std::uint8_t value : values) ++givers[value];
  RestoringTable restoring;
  restoring.fill(ZeroLine);
  // Counting the inputs of each value as they come finds the middle one without
  // assuming that they stand side by side.
  std::array<int, SampleTableEntries> passed{};
  for (int input = 0; input < SampleTableEntries; ++input) {
    const std::uint8_t value = values[static_cast<std::size_t>(input)];
    if (passed[value]++ == givers[value] / 2) restoring[value] = static_cast<std::uint8_t>(input);
  }
  return restoring;
}

// The tables the conversion loads for such a track, chosen by the conversion's
// own selection so that the way back can never take another table than the way in.
SampleTable tablesOf(const StoredLayout& layout, wav::MahoneyResolution resolution) {
  wav::TrackRecord record;
  record.bits = layout.bits == rules::PackedBits ? rules::PackedBits : rules::FullBits;
  record.channels = layout.stereo ? rules::StereoChannels : rules::MonoChannels;
  record.chipFormat = layout.format;
  record.mahoneyResolution = resolution;
  SampleTable table;
  selectTrackTables(record, table);
  return table;
}

// A mono track sends every sample through the first channel's table.
const ChannelTable& secondChannel(const SampleTable& table, const StoredLayout& layout) {
  return table.channels[layout.stereo ? 1 : 0];
}

using ValueSet = std::array<bool, SampleTableEntries>;

ValueSet valuesGiven(const ChannelTable& table) {
  ValueSet given{};
  for (const std::uint8_t value : table) given[value] = true;
  return given;
}

bool givesEveryByte(const SampleTable& table, const StoredLayout& layout,
                    std::span<const std::uint8_t> stored) {
  const std::array<ValueSet, 2> given{valuesGiven(table.channels[0]),
                                      valuesGiven(secondChannel(table, layout))};
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (!given[i % 2][stored[i]]) return false;
  }
  return true;
}

std::vector<std::uint8_t> restoreNibbles(std::span<const std::uint8_t> stored, const StoredLayout& layout) {
  const RestoringTable nibbles = restoringOf(tablesOf(layout, wav::MahoneyResolution::None).channels[0]);
  std::vector<std::uint8_t> samples(stored.size() * SamplesPerPackedByte);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    samples[i * SamplesPerPackedByte] = nibbles[stored[i] >> NibbleBits];
    samples[i * SamplesPerPackedByte + 1] = nibbles[stored[i] & LowNibbleMask];
  }
  return samples;
}

}  // namespace

RestoringTable restoringTable(SampleTableKind kind) {
  SampleTable table;
  loadSampleTable(table, 0, kind);
  return restoringOf(table.channels[0]);
}

// The image names the chip of a Mahoney track but not the resolution, so the
// bytes have to tell. Each resolution's tables give values the others never
// give (only the 6581's 64-level table gives 0x31), so a track holding such a
// value came through those tables. Where the bytes fit several resolutions, the
// finest is the likelier: the menu's choice for all tracks gives 256 levels, and
// the coarser ones are offered only track by track, for testing. A track that
// fits none is damaged, and the full tables are as good a guess as any.
wav::MahoneyResolution likelyResolution(std::span<const std::uint8_t> stored, const StoredLayout& layout) {
  for (const wav::MahoneyResolution resolution : ResolutionsToTry) {
    if (givesEveryByte(tablesOf(layout, resolution), layout, stored)) return resolution;
  }
  return wav::MahoneyResolution::Levels256;
}

std::vector<std::uint8_t> restoreTrack(std::span<const std::uint8_t> stored, const StoredLayout& layout) {
  if (layout.bits == rules::PackedBits) return restoreNibbles(stored, layout);
  const SampleTable table = tablesOf(layout, likelyResolution(stored, layout));
  const std::array<RestoringTable, 2> channels{restoringOf(table.channels[0]),
                                               restoringOf(secondChannel(table, layout))};
  std::vector<std::uint8_t> samples(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) samples[i] = channels[i % 2][stored[i]];
  return samples;
}

}  // namespace convert
