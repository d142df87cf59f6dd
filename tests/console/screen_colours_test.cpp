// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/screen_colours.h"

#include <gtest/gtest.h>

namespace console {
namespace {

TEST(ScreenColours, AnsiLooks) {
  const struct {
    int foreground;
    int background;
    bool sixteenColours;
    AnsiLook look;
  } cases[] = {
      {7, 0, true, {7, 0, false, false}},
      {12, 1, true, {12, 1, false, false}},
      // Eight colours: the bright half is bold.
      {12, 1, false, {4, 1, false, true}},
      {7, 0, false, {7, 0, false, false}},
      // Blink sits above the sixteen colours.
      {16 + 14, 4, true, {14, 4, true, false}},
      {16 + 14, 4, false, {6, 4, true, true}},
      // Backgrounds have eight colours only.
      {0, 9, true, {0, 1, false, false}},
  };
  for (const auto& c : cases) {
    const AnsiLook look = ansiLook(c.foreground, c.background, c.sixteenColours);
    EXPECT_EQ(look.foreground, c.look.foreground) << c.foreground << "/" << c.background;
    EXPECT_EQ(look.background, c.look.background) << c.foreground << "/" << c.background;
    EXPECT_EQ(look.blink, c.look.blink) << c.foreground << "/" << c.background;
    EXPECT_EQ(look.bold, c.look.bold) << c.foreground << "/" << c.background;
  }
}

TEST(ScreenColours, ThePcListsBlueWhereAnsiListsRed) {
  // black, blue, green, cyan, red, magenta, brown, grey, then their bright forms
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansiColour(pc), ansi[pc]) << pc;
}

TEST(ScreenColours, ConsoleAttributesCountAsThePcDoesWithoutBlink) {
  const struct {
    int foreground;
    int background;
    std::uint16_t attribute;
  } cases[] = {
      {7, 0, 0x07}, {0, 7, 0x70}, {15, 1, 0x1F}, {12, 0, 0x0C}, {16 + 12, 1, 0x1C}, {7, 9, 0x17},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(consoleAttribute(c.foreground, c.background), c.attribute)
        << c.foreground << "/" << c.background;
  }
}

}  // namespace
}  // namespace console
