// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 80 x 25 text screen as the dialogue sees it: one byte and two colours per
// cell. Bytes are shown with their code page 437 glyphs by the terminal layer.

#include <array>
#include <cstdint>
#include <string>

namespace console {

inline constexpr int ScreenRows = 25;
inline constexpr int ScreenColumns = 80;
inline constexpr int PrintRegionBottom = 24;  // row 25 is reached only by the end-of-run prompt
inline constexpr std::uint8_t DefaultForeground = 7;
inline constexpr std::uint8_t WarningForeground = 12;

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t foreground = DefaultForeground;  // 0..31; 16..31 blink in colour - 16
  std::uint8_t background = 0;                  // 0..7
  bool operator==(const Cell&) const = default;
};

struct Screen {
  std::array<std::array<Cell, ScreenColumns>, ScreenRows> cells{};

  // 1-based, as the dialogue counts rows and columns.
  Cell& at(int row, int column) { return cells[row - 1][column - 1]; }
  const Cell& at(int row, int column) const { return cells[row - 1][column - 1]; }

  // The bytes of one row, all 80 of them.
  std::string rowBytes(int row) const {
    std::string bytes;
    for (const Cell& cell : cells[row - 1]) bytes.push_back(static_cast<char>(cell.code));
    return bytes;
  }
};

}  // namespace console
