// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Code page 437, the character set the screen is defined in, and the names of
// dropped files in it. A name is the bytes the system handed over: UTF-8 where
// they decode as UTF-8, and single bytes where they do not (a name written in an
// older character set), so that no name is refused or loses a character.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// The glyph of `code`, the control range included (1 is U+263A, 127 is U+2302);
// 0 is a blank.
char32_t cp437Glyph(std::uint8_t code);

// The byte whose glyph is `glyph`, or nullopt when code page 437 has none.
// U+0020 gives 32, never 0.
std::optional<std::uint8_t> cp437Code(char32_t glyph);

// One character of a name: a decoded UTF-8 sequence, or one byte that is not
// part of a valid sequence (then `code` is the byte's value and `undecoded` set).
struct NameCharacter {
  char32_t code = 0;
  bool undecoded = false;
  std::string_view bytes;  // the character's bytes within the name
};

// Appends `code` to `out` in UTF-8. A surrogate gets the three bytes of its own
// value, so that a Windows name with an unpaired one still comes through whole.
void appendUtf8(std::string& out, char32_t code);

// The characters of `name` in order; their bytes together are the whole name.
// Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8 and
// come apart into single bytes.
std::vector<NameCharacter> nameCharacters(std::string_view name);

// The name as the screen shows it, one byte per character: the code page 437
// byte of each decoded character, "?" where the code page has none, and an
// undecoded byte as it is.
std::string nameOnScreen(std::string_view name);

}  // namespace console
