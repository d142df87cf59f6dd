#include "convert/sample_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace convert {
namespace {

struct FlatEnds {
  SampleTableKind kind;
  int lowEnd;  // inputs 0..lowEnd hold lowValue
  std::uint8_t lowValue;
  int highStart;  // inputs highStart..255 hold highValue
  std::uint8_t highValue;
};

TEST(SampleTables, MahoneyTablesHoldTheirFlatEndsAndNoMore) {
  const std::vector<FlatEnds> cases = {
      {SampleTableKind::Mahoney6581_256, 0x12, 0x9F, 0xFC, 0x2F},
      {SampleTableKind::Mahoney6581_128, 0x48, 0x9F, 0xC1, 0x0F},
      {SampleTableKind::Mahoney6581_64, 0x64, 0x9F, 0xA0, 0x0F},
      {SampleTableKind::Mahoney8580_256, 0x01, 0x9F, 0xFE, 0x0F},
      {SampleTableKind::Mahoney8580_128, 0x40, 0x9F, 0xC0, 0x4F},
      {SampleTableKind::Mahoney8580_64, 0x60, 0x9F, 0xA0, 0x4F},
  };
  for (const FlatEnds& c : cases) {
    SampleTable table;
    loadSampleTable(table, 0, c.kind);
    const ChannelTable& values = table.channels[0];
    SCOPED_TRACE(static_cast<int>(c.kind));
    for (int v = 0; v <= c.lowEnd; ++v) EXPECT_EQ(values[v], c.lowValue) << "input " << v;
    EXPECT_NE(values[c.lowEnd + 1], c.lowValue);
    for (int v = c.highStart; v <= 255; ++v) EXPECT_EQ(values[v], c.highValue) << "input " << v;
    EXPECT_NE(values[c.highStart - 1], c.highValue);
  }
}

struct Entry {
  SampleTableKind kind;
  int input;
  std::uint8_t expected;
};

TEST(SampleTables, IrregularAndZeroLineEntries) {
  const std::vector<Entry> cases = {
      {SampleTableKind::Mahoney6581_256, 0x80, 0x00},  // zero line
      {SampleTableKind::Mahoney6581_256, 0x7F, 0x30},
      {SampleTableKind::Mahoney6581_256, 0x81, 0xA1},
      {SampleTableKind::Mahoney6581_256, 0xFB, 0x0E},  // not 2E like its neighbours
      {SampleTableKind::Mahoney6581_256, 0x64, 0xF4},
      {SampleTableKind::Mahoney6581_128, 0x86, 0xAB},
      {SampleTableKind::Mahoney6581_128, 0xB3, 0x6F},
      {SampleTableKind::Mahoney6581_128, 0xBA, 0x0D},
      {SampleTableKind::Mahoney6581_64, 0x7E, 0x52},
      {SampleTableKind::Mahoney6581_64, 0x7F, 0x31},
      {SampleTableKind::Mahoney6581_64, 0x80, 0xA2},
      {SampleTableKind::Mahoney8580_256, 0x00, 0x9F},
      {SampleTableKind::Mahoney8580_256, 0x01, 0x9F},
      {SampleTableKind::Mahoney8580_256, 0xA3, 0xF0},
      {SampleTableKind::Mahoney8580_256, 0xFF, 0x0F},
      {SampleTableKind::Mahoney8580_128, 0x43, 0xFF},  // not DF like its neighbours
      {SampleTableKind::Mahoney8580_128, 0x93, 0x80},
      {SampleTableKind::Mahoney8580_64, 0x89, 0x80},
      {SampleTableKind::Mahoney8580_64, 0x7E, 0x38},
      {SampleTableKind::LinearFpgasid, 0, 0x80},
      {SampleTableKind::LinearFpgasid, 127, 0xFF},
      {SampleTableKind::LinearFpgasid, 128, 0x00},
      {SampleTableKind::LinearFpgasid, 255, 0x7F},
      {SampleTableKind::Nibble4Bit, 15, 0},
      {SampleTableKind::Nibble4Bit, 16, 1},
      {SampleTableKind::Nibble4Bit, 128, 8},
      {SampleTableKind::Nibble4Bit, 255, 15},
  };
  for (const Entry& c : cases) {
    SampleTable table;
    loadSampleTable(table, 1, c.kind);
    EXPECT_EQ(table.channels[1][c.input], c.expected)
        << "kind " << static_cast<int>(c.kind) << " input " << c.input;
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
