// SPDX-License-Identifier: GPL-3.0-or-later
#include "reu/track_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pads the expected codes with the blank screen code 0x20 up to the name length, as toScreenCodes
// does; a longer list is cut, so withBlanks({1, 2}, 5) gives {1, 2, 32, 32, 32}.
Bytes withBlanks(Bytes codes, std::size_t length) {
  codes.resize(length, 0x20);
  return codes;
}

using Format = wav::ChipFormat;

// Fills only the fields the record is built from; displayName is padded with spaces and cut to
// exactly 29 characters, so "Intro" becomes "Intro" followed by 24 spaces.
wav::TrackRecord track(std::string name, float channels, float rate, float bits, Format chipFormat) {
  wav::TrackRecord record;
  record.displayName = (name + std::string(29, ' ')).substr(0, 29);
  record.channels = channels;
  record.sampleRate = rate;
  record.bits = bits;
  record.chipFormat = chipFormat;
  return record;
}

// Every byte value against the ranges of the character set, so that a slipped
// boundary shows up as the byte where it happens.
TEST(ToScreenCodes, MapsEveryByteByItsRange) {
  // Fixed maps every byte of its range to `code`, Same keeps the byte, and LetterCode subtracts
  // 96, so 'a' (97) becomes 1 and 'z' (122) becomes 26.
  enum class Rule { Fixed, Same, LetterCode };
  struct Range {
    int from, to;
    Rule rule;
    int code;
  };
  const Range ranges[] = {
      {0, 32, Rule::Fixed, 32},  {33, 63, Rule::Same, 0},        {64, 64, Rule::Fixed, 0},
      {65, 90, Rule::Same, 0},   {91, 91, Rule::Fixed, 27},      {92, 92, Rule::Fixed, 44},
      {93, 93, Rule::Fixed, 29}, {94, 94, Rule::Fixed, 30},      {95, 95, Rule::Fixed, 100},
      {96, 96, Rule::Fixed, 32}, {97, 122, Rule::LetterCode, 0}, {123, 255, Rule::Fixed, 32},
  };
  int next = 0;
  for (const Range& range : ranges) {
    // Each range must start right after the last one, with no gap or overlap; together with the
    // check after the loop this proves each byte from 0 to 255 is tested exactly once.
    ASSERT_EQ(range.from, next) << "ranges must cover every byte";
    for (int a = range.from; a <= range.to; ++a) {
      // Values from 128 to 255 wrap into char, but the one-byte view still carries the byte; alone
      // it is no complete UTF-8 sequence, and the table expects blank 32 for it.
      const char c = static_cast<char>(a);
      const Bytes codes = reu::toScreenCodes(std::string_view(&c, 1), 1);
      const int expected = range.rule == Rule::Same         ? a
                           : range.rule == Rule::LetterCode ? a - 96
                                                            : range.code;
      ASSERT_EQ(codes.size(), 1u);
      EXPECT_EQ(codes[0], expected) << "byte " << a;
    }
    next = range.to + 1;
  }
  EXPECT_EQ(next, 256);
}

TEST(ToScreenCodes, ConvertsNamesToTheirScreenCodes) {
  struct Case {
    std::string text;
    Bytes expected;  // followed by blanks up to 29
  };
  // Traced for "Ende_1": 'E' (69) lies in 65..90 and stays 0x45, 'n' (110) becomes 110 - 96 =
  // 0x0E, '_' (95) is fixed at 100 = 0x64, and '1' (49) stays 0x31.
  const Case cases[] = {
      {"Ende_1", {0x45, 0x0E, 0x04, 0x05, 0x64, 0x31}},
      {"A\\B", {0x41, 0x2C, 0x42}},
      {"K\xE4se", {0x4B, 0x20, 0x13, 0x05}},  // Windows-1252 a-umlaut has no glyph
      {std::string("a\0b\tc\x1F"
                   "d",
                   7),
       {0x01, 0x20, 0x02, 0x20, 0x03, 0x20, 0x04}},
      {"@[]^`{|}~\x7F", {0x00, 0x1B, 0x1D, 0x1E, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20}},
      {"", {}},
      // UTF-8 names: one screen code per character, letters with marks as their base letter.
      {"\xC3\x9C"
       "bergang",
       {0x55, 0x02, 0x05, 0x12, 0x07, 0x01, 0x0E, 0x07}},  // Übergang
      {"\xC3\xA4\xC3\xB6\xC3\x9F\xC3\xA9\xC5\x81\xC5\xBF", {0x01, 0x0F, 0x13, 0x05, 0x4C, 0x13}},  // äößéŁſ
      {"\xCE\xA9m\xE2\x82\xAC\xC3\x97\xF0\x9F\x8E\xB5!",
       {0x20, 0x0D, 0x20, 0x20, 0x20, 0x21}},  // Ω m € × 🎵 !
      {"a\xC3", {0x01, 0x20}},                 // a sequence cut short: its byte has no glyph
  };
  for (const Case& c : cases) {
    // Every case is compared at the full width of 29, so trailing blanks are checked too, and the
    // empty name must come out as 29 blanks.
    EXPECT_EQ(reu::toScreenCodes(c.text, 29), withBlanks(c.expected, 29)) << c.text;
  }
}

// The count is of characters: 29 two-byte letters fill the name, the 30th is cut.
TEST(ToScreenCodes, CountsCharactersNotBytes) {
  std::string umlauts;
  // 30 copies of the two-byte UTF-8 ü make 60 bytes; each character gives the code of u, 117 - 96
  // = 0x15, and only the first 29 (or 3) characters are kept.
  for (int i = 0; i < 30; ++i) umlauts += "\xC3\xBC";
  EXPECT_EQ(reu::toScreenCodes(umlauts, 29), Bytes(29, 0x15));
  EXPECT_EQ(reu::toScreenCodes(umlauts, 3), Bytes(3, 0x15));
}

TEST(ToScreenCodes, GivesExactlyNBytes) {
  // Longer text is cut, shorter text is filled with blanks (32), and a width of 0 gives no bytes;
  // 'x' (120) becomes 24.
  EXPECT_EQ(reu::toScreenCodes("abcdef", 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(reu::toScreenCodes("ab", 5), (Bytes{1, 2, 32, 32, 32}));
  EXPECT_TRUE(reu::toScreenCodes("abc", 0).empty());
  EXPECT_EQ(reu::toScreenCodes(std::string(40, 'x'), 29), Bytes(29, 24));
}

TEST(BuildTrackInfoRecord, BuildsTheRecordsOfTheTwoTrackImage) {
  // The 29 name bytes are followed by three bytes that agree with the other tests: for "Intro"
  // (mono, 8 bits, 6581, PAL) flags 0x05, bits 8 and 0x78 for 7819 Hz; for "Finale" (stereo,
  // 6581+8580) flags 0x55 and 0xB7 for 11728 Hz.
  Bytes intro = withBlanks({0x49, 0x0E, 0x14, 0x12, 0x0F}, 29);
  intro.insert(intro.end(), {0x05, 0x08, 0x78});
  Bytes finale = withBlanks({0x46, 0x09, 0x0E, 0x01, 0x0C, 0x05}, 29);
  finale.insert(finale.end(), {0x55, 0x08, 0xB7});

  const reu::TrackInfoRecord first =
      reu::buildTrackInfoRecord(track("Intro", 1, 7819, 8, Format::Sid6581), wav::VideoStandard::Pal);
  const reu::TrackInfoRecord second = reu::buildTrackInfoRecord(
      track("Finale", 2, 11728, 8, Format::Sid6581And8580), wav::VideoStandard::Pal);
  EXPECT_EQ(Bytes(first.begin(), first.end()), intro);
  EXPECT_EQ(Bytes(second.begin(), second.end()), finale);
}

TEST(BuildTrackInfoRecord, SetsFlagsAndBitsForEveryFormat) {
  struct Case {
    float channels;
    float bits;
    Format chipFormat;
    wav::VideoStandard standard;
    int flags;
    int bits_;
  };
  const auto pal = wav::VideoStandard::Pal;
  const auto ntsc = wav::VideoStandard::Ntsc;
  // Across this table, two channels add 0x40 to the flags of one channel and NTSC adds 0x80 to
  // those of PAL, as 0x05, 0x45 and 0x85 show; the bits byte always equals the track's bits.
  const Case cases[] = {
      {1, 8, Format::Sid6581, pal, 0x05, 8},
      {1, 8, Format::Sid8580, pal, 0x09, 8},
      {1, 8, Format::FpgaSid, pal, 0x0F, 8},
      {1, 8, Format::Sid6581And8580, pal, 0x15, 8},
      {1, 8, Format::Sid8580And6581, pal, 0x19, 8},
      {2, 8, Format::Sid6581, pal, 0x45, 8},
      {2, 8, Format::Sid8580, pal, 0x49, 8},
      {2, 8, Format::FpgaSid, pal, 0x4F, 8},
      {2, 8, Format::Sid6581And8580, pal, 0x55, 8},
      {2, 8, Format::Sid8580And6581, pal, 0x59, 8},
      {2, 8, Format::FpgaSid, ntsc, 0xCF, 8},
      {1, 8, Format::Sid6581, ntsc, 0x85, 8},
      // 4-bit tracks ignore the format they were given.
      {1, 4, Format::None, pal, 0x02, 4},
      {1, 4, Format::Sid8580, pal, 0x02, 4},
      {1, 4, Format::Sid8580And6581, pal, 0x02, 4},
      {1, 4, Format::None, ntsc, 0x82, 4},
  };
  for (const Case& c : cases) {
    const reu::TrackInfoRecord record =
        reu::buildTrackInfoRecord(track("T", c.channels, 7819, c.bits, c.chipFormat), c.standard);
    // The message names channels, bits and the format's enum value, because several cases share
    // one flags value.
    EXPECT_EQ(record[reu::FlagsOffset], c.flags)
        << c.channels << " ch, " << c.bits << " bits, format " << static_cast<int>(c.chipFormat);
    EXPECT_EQ(record[reu::BitsOffset], c.bits_)
        << c.channels << " ch, " << c.bits << " bits, format " << static_cast<int>(c.chipFormat);
  }
}

TEST(BuildTrackInfoRecord, CodesTheSixRates) {
  struct Case {
    float rate;
    int code;
  };
  // These are PAL's 15638, 11728, 7819 and 5864 Hz and NTSC's 15734 and 7867 Hz; every record here
  // is built with Pal, and 7819 and 7867 share the code 0x78.
  const Case cases[] = {{15638, 0xF6}, {11728, 0xB7}, {7819, 0x78},
                        {5864, 0x58},  {15734, 0xF7}, {7867, 0x78}};
  for (const Case& c : cases) {
    EXPECT_EQ(reu::buildTrackInfoRecord(track("T", 1, c.rate, 8, Format::Sid6581),
                                        wav::VideoStandard::Pal)[reu::RateCodeOffset],
              c.code)
        << c.rate;
  }
}

TEST(BuildTrackInfoRecord, EndsAnNtscFourBitTrackWith820478) {
  const reu::TrackInfoRecord record =
      reu::buildTrackInfoRecord(track("Ntsc", 1, 7867, 4, Format::None), wav::VideoStandard::Ntsc);
  // The three bytes after the name equal the flags 0x82, the bits 4 and the rate code 0x78 that
  // the other tests expect for a 4-bit NTSC track at 7867 Hz.
  EXPECT_EQ(Bytes(record.begin() + 29, record.end()), (Bytes{0x82, 0x04, 0x78}));
  // "Ntsc" in screen codes: 'N' stays 0x4E, 't' becomes 116 - 96 = 0x14, 's' becomes 0x13, and 'c'
  // becomes 0x03.
  EXPECT_EQ(Bytes(record.begin(), record.begin() + 29), withBlanks({0x4E, 0x14, 0x13, 0x03}, 29));
}

}  // namespace
