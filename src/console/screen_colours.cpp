// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/screen_colours.h"

#include <array>

namespace console {
namespace {

constexpr int PaletteSize = 16;
constexpr int BasicColours = 8;
constexpr int BlinkOffset = 16;
constexpr int BackgroundColours = 8;
constexpr int BackgroundShift = 4;

// The ANSI numbers of the PC's first eight colours, which list blue before red.
constexpr int AnsiBlack = 0;
constexpr int AnsiRed = 1;
constexpr int AnsiGreen = 2;
constexpr int AnsiYellow = 3;
constexpr int AnsiBlue = 4;
constexpr int AnsiMagenta = 5;
constexpr int AnsiCyan = 6;
constexpr int AnsiWhite = 7;
constexpr std::array<int, BasicColours> AnsiOfPc = {AnsiBlack, AnsiBlue,    AnsiGreen,  AnsiCyan,
                                                    AnsiRed,   AnsiMagenta, AnsiYellow, AnsiWhite};

}  // namespace

// The blink offset is taken off before the colour is reduced, so blink is recorded separately.
// Example: foreground 28 on background 9, without sixteen colours, gives blink, then 12, then bold
// with 4, on background 1.
AnsiLook ansiLook(int foreground, int background, bool sixteenColours) {
  AnsiLook look;
  if (foreground >= BlinkOffset) {
    look.blink = true;
    foreground -= BlinkOffset;
  }
  look.foreground = foreground % PaletteSize;
  look.background = background % BackgroundColours;
  if (look.foreground >= BasicColours && !sixteenColours) {
    look.bold = true;
    look.foreground -= BasicColours;
  }
  return look;
}

// Index by the low three bits' colour, then add 8 for the bright half. PC 1 gives AnsiOfPc[1] = 4,
// and PC 12 gives AnsiOfPc[4] + 8 = 9.
int ansiColour(int pcColour) {
  return AnsiOfPc[static_cast<std::size_t>(pcColour % BasicColours)] +
         (pcColour >= BasicColours ? BasicColours : 0);
}

// Blink is dropped first because the attribute has no bit for it. Foreground 20 on background 1
// gives 4 | (1 << 4) = 0x14.
std::uint16_t consoleAttribute(int foreground, int background) {
  if (foreground >= BlinkOffset) foreground -= BlinkOffset;
  return static_cast<std::uint16_t>((foreground % PaletteSize) |
                                    ((background % BackgroundColours) << BackgroundShift));
}

}  // namespace console
