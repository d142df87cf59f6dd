// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a cell's colours (screen.h: the PC's sixteen, blink above them, eight
// backgrounds) look on the terminals that show them.

#include <cstdint>

namespace console {

// A cell's colours on a terminal with the ANSI palette: colour numbers in the
// ANSI order (red before blue), the bright half above 7.
struct AnsiLook {
  int foreground = 0;  // 0..15, or 0..7 where the terminal has only eight
  int background = 0;  // 0..7
  bool blink = false;
  bool bold = false;  // the bright half on a terminal with eight colours
};

// `sixteenColours`: whether the terminal shows the bright half as colours of
// their own; otherwise they become bold.
AnsiLook ansiLook(int foreground, int background, bool sixteenColours);

// A PC colour (0..15) as the ANSI palette numbers it.
int ansiColour(int pcColour);

// A cell's colours as a Windows console attribute, which counts colours as the
// PC does: foreground in the low four bits, background above. It has no blink.
std::uint16_t consoleAttribute(int foreground, int background);

}  // namespace console
