// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/screen_text.h"

#include "console/cp437.h"

namespace console {
namespace {

constexpr char32_t Blank = U' ';

}  // namespace

std::string cp437ToUtf8(std::string_view bytes) {
  std::string out;
  // This is only a lower bound: glyphs beyond ASCII take several UTF-8 bytes.
  out.reserve(bytes.size());
  for (char byte : bytes) appendUtf8(out, cp437Glyph(static_cast<std::uint8_t>(byte)));
  return out;
}

std::string screenAsText(const Screen& screen) {
  std::string text;
  std::size_t lengthWithoutEmptyRows = 0;
  for (int row = 1; row <= ScreenRows; ++row) {
    std::string line;
    std::size_t lengthWithoutBlanks = 0;
    for (int column = 1; column <= ScreenColumns; ++column) {
      const char32_t glyph = cp437Glyph(screen.at(row, column).code);
      appendUtf8(line, glyph);
      // Records the byte length just past the last glyph that is not a blank, so the resize cuts
      // trailing blanks even after multi-byte glyphs.
      if (glyph != Blank) lengthWithoutBlanks = line.size();
    }
    line.resize(lengthWithoutBlanks);
    text += line;
    text += '\n';
    // Likewise keeps the text through the newline of the last row that has text. A screen of
    // blanks yields "".
    if (!line.empty()) lengthWithoutEmptyRows = text.size();
  }
  text.resize(lengthWithoutEmptyRows);
  return text;
}

}  // namespace console
