// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/screen_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Code page 437 bytes become UTF-8 of one, two and three bytes: ASCII, Latin letters, and symbols
// or frame lines.
TEST(Cp437Text, Utf8OfEveryLength) {
  EXPECT_EQ(console::cp437ToUtf8("Ab"), "Ab");
  EXPECT_EQ(console::cp437ToUtf8("\x84\x94\x81\xE1"), "\u00E4\u00F6\u00FC\u00DF");
  EXPECT_EQ(console::cp437ToUtf8("\x01\xC4\xFE"), "\u263A\u2500\u25A0");
}

class ScreenText : public ::testing::Test {
 protected:
  // Writes only the code of each cell, leaving its colours alone, and moves one column right per
  // byte.
  void put(int row, int column, std::string_view bytes) {
    for (char byte : bytes) screen.at(row, column++).code = static_cast<std::uint8_t>(byte);
  }
  console::Screen screen;
};

TEST_F(ScreenText, BlankScreenIsNoText) {
  EXPECT_EQ(console::screenAsText(screen), "");
}

TEST_F(ScreenText, TrimsRowEndsAndBottomButKeepsInnerEmptyRowsAndLeadingBlanks) {
  put(1, 13, "TUNEKITE");
  put(3, 1, "a  b   ");
  put(25, 1, "Press any key to continue");
  // A coloured blank at column 40 does not keep the row's trailing blanks; row 3 still trims to "a
  // b".
  screen.at(3, 40).foreground = console::WarningForeground;  // colour alone is no text
  std::string expected = "            TUNEKITE\n\na  b\n";
  // Rows 4 to 24 are empty but kept, because row 25 below them has text. Only empty rows at the
  // bottom are dropped.
  for (int row = 4; row < 25; ++row) expected += "\n";
  expected += "Press any key to continue\n";
  EXPECT_EQ(console::screenAsText(screen), expected);
}

TEST_F(ScreenText, FullRowsAndGlyphsInUtf8) {
  put(1, 1, std::string(console::ScreenColumns, '\xC4'));
  put(2, 1, "M\x81ller");
  // Code 0 at the end of a full row is trimmed like a blank, so row 2 ends after "Müller".
  screen.at(2, 80).code = 0x00;  // code 0 shows as a blank and is trimmed like one
  std::string rule;
  for (int i = 0; i < console::ScreenColumns; ++i) rule += "\u2500";
  EXPECT_EQ(console::screenAsText(screen), rule + "\nM\u00FCller\n");
}

TEST_F(ScreenText, NoBreakSpaceAtRowEndIsKept) {
  put(1, 1, "x\xFF");
  // 0xFF becomes U+00A0, which trimming does not remove.
  EXPECT_EQ(console::screenAsText(screen), "x\u00A0\n");
}

}  // namespace
