// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/track_restoring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace convert {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The value restoring is expected to give for any byte that no input of a Mahoney or nibble table
// produces.
constexpr int ZeroLine = 128;

// Loads the table kind into channel 0 of a fresh SampleTable and returns that channel's mapping,
// so the tests can check restoring against the forward table.
ChannelTable valuesOf(SampleTableKind kind) {
  SampleTable table;
  loadSampleTable(table, 0, kind);
  return table.channels[0];
}

TEST(TrackRestoring, TheLinearTableComesBackExactly) {
  const ChannelTable linear = valuesOf(SampleTableKind::LinearFpgasid);
  const RestoringTable restoring = restoringTable(SampleTableKind::LinearFpgasid);
  // Every input must come back exactly, so the linear table can map no two inputs to the same
  // value.
  for (int input = 0; input < SampleTableEntries; ++input) EXPECT_EQ(restoring[linear[input]], input);
}

// Each value the table gives comes back as the middle of the inputs a..b that
// give it, (a + b + 1) / 2, which the table maps to that value again; a value
// the table never gives comes back as the zero line.
TEST(TrackRestoring, AMahoneyValueComesBackAsTheMiddleOfItsInputs) {
  for (const SampleTableKind kind : {SampleTableKind::Mahoney6581_256, SampleTableKind::Mahoney6581_128,
                                     SampleTableKind::Mahoney6581_64, SampleTableKind::Mahoney8580_256,
                                     SampleTableKind::Mahoney8580_128, SampleTableKind::Mahoney8580_64}) {
    // The six tables run in one test, so the kind number identifies which table a failure came
    // from.
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind));
    const ChannelTable table = valuesOf(kind);
    const RestoringTable restoring = restoringTable(kind);
    for (int value = 0; value < SampleTableEntries; ++value) {
      // Both start at -1 to mean that no input gives the value yet; scanning upward leaves first
      // as the lowest input giving the value and last as the highest.
      int first = -1;
      int last = -1;
      for (int input = 0; input < SampleTableEntries; ++input) {
        if (table[input] != value) continue;
        if (first < 0) first = input;
        last = input;
      }
      if (first < 0) {
        EXPECT_EQ(restoring[value], ZeroLine) << "value " << value;
        continue;
      }
      // The round trip must hold: restoring a value and running it through the table again gives
      // the same value.
      EXPECT_EQ(table[restoring[value]], value);
      // With inputs 10 to 13 giving a value, the expected result is (10 + 13 + 1) / 2 = 12, so an
      // even-sized run takes the upper of its two middle inputs.
      EXPECT_EQ(restoring[value], (first + last + 1) / 2) << "value " << value;
    }
  }
}

// Nibble n restores to 16n + 8, for example nibble 3 to 56, the middle of 48..63; bytes from 16
// upward are not nibbles and restore to the zero line.
TEST(TrackRestoring, ANibbleComesBackAtTheMiddleOfItsStep) {
  const RestoringTable restoring = restoringTable(SampleTableKind::Nibble4Bit);
  for (int nibble = 0; nibble < 16; ++nibble) EXPECT_EQ(restoring[nibble], 16 * nibble + 8);
  for (int value = 16; value < SampleTableEntries; ++value) EXPECT_EQ(restoring[value], ZeroLine);
}

// Values that one resolution's tables give and the others do not: 0x31 only
// the 6581's 64-level table, 0x38 only the 8580's; 0x11 the 6581's 128-level
// table alone; 0x00 the 6581's 256-level table alone; 0x9F every 6581 table.
TEST(TrackRestoring, TheFirstResolutionWhoseTablesGiveEveryByteIsTaken) {
  using F = wav::ChipFormat;
  using R = wav::MahoneyResolution;
  // Each case lists stored bytes and a layout; when no resolution's tables give every byte, as
  // with 0x31 and 0x38 through the 6581 alone, the expected answer is Levels256.
  const struct {
    const char* name;
    F format;
    bool stereo;
    Bytes stored;
    R expected;
  } cases[] = {
      {"values of every resolution", F::Sid6581, false, {0x9F, 0x9F}, R::Levels256},
      {"a value of 256 levels alone", F::Sid6581, false, {0x9F, 0x00}, R::Levels256},
      {"a value of 128 levels alone", F::Sid6581, false, {0x9F, 0x11}, R::Levels128},
      {"a value of 64 levels alone", F::Sid6581, false, {0x9F, 0x31}, R::Levels64},
      {"the 8580's own 64-level value", F::Sid8580, false, {0x38}, R::Levels64},
      {"no resolution gives them all", F::Sid6581, false, {0x31, 0x38}, R::Levels256},
      {"each channel through its own chip", F::Sid6581And8580, true, {0x31, 0x38}, R::Levels64},
      {"channels the other way round", F::Sid6581And8580, true, {0x38, 0x31}, R::Levels256},
      {"the other mixed format", F::Sid8580And6581, true, {0x38, 0x31}, R::Levels64},
      {"mono plays only the first chip", F::Sid6581And8580, false, {0x9F, 0x31}, R::Levels64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The layout is 8 bits, the stereo flag and the chip format. In stereo with a mixed format,
    // the bytes alternate between the two chips' tables. So 0x31, 0x38 under 6581+8580 is found at
    // 64 levels, while the reverse order is not. In mono, only the first chip's tables are
    // searched.
    EXPECT_EQ(likelyResolution(c.stored, {8, c.stereo, c.format}), c.expected);
  }
}

TEST(TrackRestoring, ATrackComesBackThroughTheTablesItWentIn) {
  using K = SampleTableKind;
  // The restoring tables are built once, so the expected bytes of the 8-bit cases go through the
  // same tables and are not hard-coded.
  const RestoringTable r6581_256 = restoringTable(K::Mahoney6581_256);
  const RestoringTable r6581_64 = restoringTable(K::Mahoney6581_64);
  const RestoringTable r8580_256 = restoringTable(K::Mahoney8580_256);
  const struct {
    const char* name;
    StoredLayout layout;
    Bytes stored;
    Bytes expected;
  } cases[] = {
      {"4 bits, the earlier sample high",
       {4, false, wav::ChipFormat::None},
       {0xA3, 0x0F},
       {0xA8, 0x38, 0x08, 0xF8}},
      {"8 bits at the likely resolution",
       {8, false, wav::ChipFormat::Sid6581},
       {0x9F, 0x31},
       {r6581_64[0x9F], r6581_64[0x31]}},
      {"stereo, one chip per channel",
       {8, true, wav::ChipFormat::Sid6581And8580},
       {0x9F, 0x9F, 0x00, 0x80},
       {r6581_256[0x9F], r8580_256[0x9F], r6581_256[0x00], r8580_256[0x80]}},
      {"linear", {8, true, wav::ChipFormat::FpgaSid}, {0x80, 0x7F, 0x00}, {0x00, 0xFF, 0x80}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Traced 4-bit case: 0xA3 gives the high nibble first, A → 0xA8 and 3 → 0x38, then 0x0F gives
    // 0x08 and 0xF8. In the linear case each expected byte is the stored byte with its top bit
    // flipped, for example 0x80 → 0x00.
    EXPECT_EQ(restoreTrack(c.stored, c.layout), c.expected);
  }
}

}  // namespace
}  // namespace convert
