#pragma once
// Code page 437, the character set the screen is defined in, as Unicode: the
// terminal layers draw every byte with its glyph, and the final screen is handed
// on as UTF-8 text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace platform {

// The glyph of `code`, the control range included (1 is U+263A, 127 is U+2302);
// 0 is a blank.
char32_t cp437Glyph(std::uint8_t code);

// The byte whose glyph is `glyph`, or nullopt when code page 437 has none.
// U+0020 gives 32, never 0.
std::optional<std::uint8_t> cp437Code(char32_t glyph);

// Every byte of `bytes` as its glyph, in UTF-8.
std::string cp437ToUtf8(std::string_view bytes);

// The screen as UTF-8 text: one line per row ending in "\n", each row without its
// trailing blanks, and without the empty rows at the bottom. Colours are dropped.
std::string screenAsText(const console::Screen& screen);

}  // namespace platform
