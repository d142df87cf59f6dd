// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/sample_tables.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace convert {
namespace {

// FNV-1a, 64 bits, over the 256 entries in input order: one number stands for a
// whole table, so that a change to any entry shows.
std::uint64_t digestOf(const ChannelTable& values) {
  constexpr std::uint64_t OffsetBasis = 0xCBF29CE484222325;
  constexpr std::uint64_t Prime = 0x100000001B3;
  std::uint64_t digest = OffsetBasis;
  for (const std::uint8_t value : values) {
    digest ^= value;
    digest *= Prime;
  }
  return digest;
}

TEST(SampleTables, EveryKindHoldsItsValuesInEitherChannel) {
  // Computed once from the tables as they stand; a table changed on purpose needs
  // its digest computed again.
  const struct {
    SampleTableKind kind;
    std::uint64_t digest;
  } cases[] = {
      {SampleTableKind::Mahoney6581_256, 0x41A866E2A09BAF81},
      {SampleTableKind::Mahoney6581_128, 0xBBB44266810CEA16},
      {SampleTableKind::Mahoney6581_64, 0x364BB04CC1A21486},
      {SampleTableKind::Mahoney8580_256, 0x783B11F6273AB785},
      {SampleTableKind::Mahoney8580_128, 0xEEAA55FACA233EB5},
      {SampleTableKind::Mahoney8580_64, 0x8E4FE4F77A0E645A},
      {SampleTableKind::LinearFpgasid, 0xE6169983DEB2D625},
      {SampleTableKind::Nibble4Bit, 0x67D50E8C8928C0A5},
  };
  for (const auto& c : cases) {
    for (const int channel : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " channel " << channel);
      SampleTable table;
      loadSampleTable(table, channel, c.kind);
      EXPECT_EQ(digestOf(table.channels[static_cast<std::size_t>(channel)]), c.digest);
    }
  }
}

// A table of N levels gives different values only to the N inputs around the
// zero line (128); every input further out gives the value of the nearest end.
TEST(SampleTables, MahoneyTablesClipInputsOutsideTheirLevels) {
  constexpr int ZeroLine = 128;
  const struct {
    SampleTableKind kind;
    int levels;
  } cases[] = {
      {SampleTableKind::Mahoney6581_256, 256}, {SampleTableKind::Mahoney6581_128, 128},
      {SampleTableKind::Mahoney6581_64, 64},   {SampleTableKind::Mahoney8580_256, 256},
      {SampleTableKind::Mahoney8580_128, 128}, {SampleTableKind::Mahoney8580_64, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    SampleTable table;
    loadSampleTable(table, 0, c.kind);
    const ChannelTable& values = table.channels[0];
    for (int v = 0; v < ZeroLine - c.levels / 2; ++v) EXPECT_EQ(values[v], values[0]) << "input " << v;
    for (int v = ZeroLine + c.levels / 2 + 1; v < SampleTableEntries; ++v) {
      EXPECT_EQ(values[v], values[SampleTableEntries - 1]) << "input " << v;
    }
  }
}

TEST(SampleTables, ComputedKindsCoverEveryInput) {
  SampleTable table;
  loadSampleTable(table, 0, SampleTableKind::LinearFpgasid);
  loadSampleTable(table, 1, SampleTableKind::Nibble4Bit);
  for (int v = 0; v < SampleTableEntries; ++v) {
    EXPECT_EQ(table.channels[0][v], v < 128 ? v + 128 : v - 128) << v;
    EXPECT_EQ(table.channels[1][v], v / 16) << v;
  }
}

TEST(SampleTables, StartsZeroAndLoadingTouchesOnlyItsChannel) {
  SampleTable table;
  const ChannelTable zeros{};
  EXPECT_EQ(table.channels[0], zeros);
  EXPECT_EQ(table.channels[1], zeros);

  loadSampleTable(table, 1, SampleTableKind::Mahoney8580_256);
  EXPECT_EQ(table.channels[0], zeros);
  const ChannelTable channel1 = table.channels[1];
  EXPECT_EQ(channel1[0], 0x9F);

  loadSampleTable(table, 0, SampleTableKind::Mahoney6581_64);
  EXPECT_EQ(table.channels[1], channel1);
  EXPECT_EQ(table.channels[0][0x80], 0xA2);

  // A reload replaces the whole channel, not just the entries that differ from 0.
  loadSampleTable(table, 0, SampleTableKind::Nibble4Bit);
  EXPECT_EQ(table.channels[0][0xFF], 0x0F);
  EXPECT_EQ(table.channels[0][0x00], 0x00);
}

}  // namespace
}  // namespace convert
