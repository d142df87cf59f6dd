// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/sample_lookup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace convert {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Loads the kind into channel 0 of a fresh SampleTable and returns a copy of that channel, so each
// call is independent of any other table.
ChannelTable tableOf(SampleTableKind kind) {
  SampleTable table;
  loadSampleTable(table, 0, kind);
  return table.channels[0];
}

// Entries above 15 as well, so that a packed byte keeps only its low eight bits.
ChannelTable scrambledTable() {
  ChannelTable table{};
  // The cast keeps the low eight bits: i = 2 gives 347, stored as 91. Because 167 is odd, the 256
  // entries are all distinct, so 240 of them exceed 15.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i * 167 + 13);
  return table;
}

Bytes randomSamples(std::size_t count) {
  // Seeding with the count gives each length the same samples on every run and for both lookup
  // methods, so a failure repeats.
  std::mt19937 generator(static_cast<std::mt19937::result_type>(count));
  std::uniform_int_distribution<int> byte(0, 255);
  Bytes samples(count);
  for (std::uint8_t& sample : samples) sample = static_cast<std::uint8_t>(byte(generator));
  return samples;
}

// Around the 64-byte vectors and the chunk size, odd and even.
const std::vector<std::size_t> Lengths = {0, 1, 2, 3, 62, 63, 64, 65, 127, 128, 129, 130, 10000, 10001};

class SampleLookup : public ::testing::TestWithParam<LookupMethod> {
 protected:
  void SetUp() override {
    // Skipping rather than failing lets the suite pass on processors where lookupAvailable rejects
    // the parameter's method.
    if (!lookupAvailable(GetParam())) GTEST_SKIP() << "this processor lacks the instructions";
  }
};

TEST_P(SampleLookup, FramesTakeEvenPositionsFromTheFirstTableAndOddOnesFromTheSecond) {
  // Equal tables, two different Mahoney tables, and a computed table against the scrambled one;
  // with unequal tables, mixing up even and odd positions shows.
  const std::vector<std::pair<ChannelTable, ChannelTable>> tables = {
      {tableOf(SampleTableKind::Mahoney6581_256), tableOf(SampleTableKind::Mahoney6581_256)},
      {tableOf(SampleTableKind::Mahoney6581_64), tableOf(SampleTableKind::Mahoney8580_256)},
      {tableOf(SampleTableKind::LinearFpgasid), scrambledTable()},
  };
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const auto& [first, second] = tables[t];
    const FrameLookup lookup(first, second, GetParam());
    for (const std::size_t length : Lengths) {
      SCOPED_TRACE("tables " + std::to_string(t) + ", " + std::to_string(length) + " samples");
      const Bytes in = randomSamples(length);
      // One extra byte preset to 0xEE is a guard, read back after the loop.
      Bytes out(length + 1, 0xEE);
      lookup.convert(in, out.data());
      for (std::size_t i = 0; i < length; ++i) {
        ASSERT_EQ(out[i], (i % 2 == 0 ? first : second)[in[i]]) << "byte " << i;
      }
      EXPECT_EQ(out[length], 0xEE) << "written past the end";
    }
  }
}

TEST_P(SampleLookup, NibblesPackTheEarlierSampleHighAndKeepTheLowByte) {
  for (const ChannelTable& channel : {tableOf(SampleTableKind::Nibble4Bit), scrambledTable()}) {
    const NibbleLookup lookup(channel, GetParam());
    for (const std::size_t length : Lengths) {
      SCOPED_TRACE(std::to_string(length) + " samples");
      const Bytes in = randomSamples(length);
      // length / 2 output bytes plus the guard: with 3 samples only out[0] is written, and the
      // third sample must leave out[1] at 0xEE.
      Bytes out(length / 2 + 1, 0xEE);
      lookup.convert(in, out.data());
      for (std::size_t i = 0; i < length / 2; ++i) {
        // The cast keeps only the low eight bits: table values 180 and 91 give 180 * 16 + 91 =
        // 2971, stored as 155.
        ASSERT_EQ(out[i], static_cast<std::uint8_t>(channel[in[2 * i]] * 16 + channel[in[2 * i + 1]]))
            << "byte " << i;
      }
      EXPECT_EQ(out[length / 2], 0xEE) << "written past the end";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, SampleLookup,
                         ::testing::Values(LookupMethod::Pairs, LookupMethod::BytePermutes),
                         [](const ::testing::TestParamInfo<LookupMethod>& info) {
                           return info.param == LookupMethod::Pairs ? std::string("Pairs")
                                                                    : std::string("BytePermutes");
                         });

}  // namespace
}  // namespace convert
