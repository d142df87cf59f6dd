/*
 * Checks the code page 437 mapping in both directions, the conversion of byte strings to UTF-8,
 * and screenAsText, which turns a console screen into UTF-8 text. Glyph lookups are spot-checked
 * against a table, then every nonzero byte must have its own glyph that maps back to it. The
 * ScreenText fixture writes raw bytes into cells of a blank screen to check the trimming: row ends
 * and trailing rows go, while inner empty rows and leading blanks stay.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct GlyphCase {
  std::uint8_t code;
  char32_t glyph;
};

TEST(Cp437, GlyphsAcrossTheCodePage) {
  const GlyphCase cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x0D, U'\u266A'}, {0x1B, U'\u2190'},
      {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'},
      {0x80, U'\u00C7'}, {0x81, U'\u00FC'}, {0x84, U'\u00E4'}, {0x8E, U'\u00C4'}, {0x94, U'\u00F6'},
      {0x99, U'\u00D6'}, {0x9A, U'\u00DC'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'},
      {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xDA, U'\u250C'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
      {0xE3, U'\u03C0'}, {0xF8, U'\u00B0'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const GlyphCase& c : cases) EXPECT_EQ(platform::cp437Glyph(c.code), c.glyph) << int{c.code};
}

TEST(Cp437, EveryByteHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  // Starts at 1 because code 0 shows as the same blank as 0x20, and cp437Code maps that blank back
  // to 0x20.
  for (int code = 1; code <= 0xFF; ++code) {
    const char32_t glyph = platform::cp437Glyph(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << code << " appears twice";
    EXPECT_EQ(platform::cp437Code(glyph), code);
  }
  EXPECT_EQ(platform::cp437Code(U' '), 0x20);
  EXPECT_EQ(platform::cp437Code(U'\u20AC'), std::nullopt);  // the euro sign is younger than the code page
}

TEST(Cp437, Utf8OfEveryLength) {
  // One string each for UTF-8 sequences of one, two and three bytes.
  EXPECT_EQ(platform::cp437ToUtf8("Ab"), "Ab");
  EXPECT_EQ(platform::cp437ToUtf8("\x84\x94\x81\xE1"), "\u00E4\u00F6\u00FC\u00DF");
  EXPECT_EQ(platform::cp437ToUtf8("\x01\xC4\xFE"), "\u263A\u2500\u25A0");
}

class ScreenText : public ::testing::Test {
 protected:
  // Writes each byte into the next column of one row, setting only the code and leaving colours as
  // they are.
  void put(int row, int column, std::string_view bytes) {
    for (char byte : bytes) screen.at(row, column++).code = static_cast<std::uint8_t>(byte);
  }
  console::Screen screen;
};

TEST_F(ScreenText, BlankScreenIsNoText) {
  EXPECT_EQ(platform::screenAsText(screen), "");
}

TEST_F(ScreenText, TrimsRowEndsAndBottomButKeepsInnerEmptyRowsAndLeadingBlanks) {
  put(1, 13, "TUNEKITE");
  put(3, 1, "a  b   ");
  put(25, 1, "Press any key to continue");
  screen.at(3, 40).foreground = console::WarningForeground;  // colour alone is no text
  // Row 2 is empty yet kept; rows 4 to 24 become empty lines, and row 25 is the last row with
  // text, so nothing follows it.
  std::string expected = "            TUNEKITE\n\na  b\n";
  for (int row = 4; row < 25; ++row) expected += "\n";
  expected += "Press any key to continue\n";
  EXPECT_EQ(platform::screenAsText(screen), expected);
}

TEST_F(ScreenText, FullRowsAndGlyphsInUtf8) {
  put(1, 1, std::string(console::ScreenColumns, '\xC4'));
  put(2, 1, "M\x81ller");
  screen.at(2, 80).code = 0x00;  // code 0 shows as a blank and is trimmed like one
  std::string rule;
  // A full row of 0xC4 becomes ScreenColumns box-drawing characters with nothing trimmed.
  for (int i = 0; i < console::ScreenColumns; ++i) rule += "\u2500";
  EXPECT_EQ(platform::screenAsText(screen), rule + "\nM\u00FCller\n");
}

TEST_F(ScreenText, NoBreakSpaceAtRowEndIsKept) {
  put(1, 1, "x\xFF");
  // 0xFF becomes U+00A0, which is not trimmed as a blank at the row end.
  EXPECT_EQ(platform::screenAsText(screen), "x\u00A0\n");
}

}  // namespace
