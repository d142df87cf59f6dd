// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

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
  for (const GlyphCase& c : cases) EXPECT_EQ(console::cp437Glyph(c.code), c.glyph) << int{c.code};
}

TEST(Cp437, EveryByteHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  for (int code = 1; code <= 0xFF; ++code) {
    const char32_t glyph = console::cp437Glyph(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << code << " appears twice";
    EXPECT_EQ(console::cp437Code(glyph), code);
  }
  EXPECT_EQ(console::cp437Code(U' '), 0x20);
  EXPECT_EQ(console::cp437Code(U'\u20AC'), std::nullopt);  // the euro sign is younger than the code page
}

struct NameCase {
  std::string name;
  std::string onScreen;
  int characters;
};

// Names as Linux hands them over (UTF-8) and as older systems wrote them.
TEST(NameOnScreen, OneCellPerCharacter) {
  const NameCase cases[] = {
      {"Intro", "Intro", 5},
      {"\xC3\x84pfel \xC3\x9C"
       "bung",
       "\x8E"
       "pfel \x9A"
       "bung",
       11},  // Äpfel Übung
      {"Stra\xC3\x9F"
       "e",
       "Stra\xE1"
       "e",
       6},                                                                    // Straße
      {"caf\xC3\xA9 \xC3\xA0 \xC3\xA7\xC3\xB1", "caf\x82 \x85 \x87\xA4", 9},  // café à çñ
      {"\xCE\xA9mega", "\xEAmega", 5},                      // Ωmega: Greek the code page has
      {"\xE2\x82\xAC 5", "? 5", 3},                         // the euro sign it has not
      {"\xE6\x97\xA5\xF0\x9F\x8E\xB5", "??", 2},            // 日 and a four-byte emoji
      {"\xE4pfel", "\xE4pfel", 5},                          // Latin-1 ä: not UTF-8, kept as a byte
      {"a\xC3", "a\xC3", 2},                                // a sequence cut off at the end
      {"\xC0\xAF\xED\xA0\x80", "\xC0\xAF\xED\xA0\x80", 5},  // overlong "/" and a surrogate
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80", 4},          // past U+10FFFF
      {"tab\there", "tab\there", 8},                        // ASCII control bytes stay
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(console::nameOnScreen(c.name), c.onScreen);
    const std::vector<console::NameCharacter> characters = console::nameCharacters(c.name);
    EXPECT_EQ(static_cast<int>(characters.size()), c.characters);
    std::string joined;
    for (const console::NameCharacter& character : characters) joined += character.bytes;
    EXPECT_EQ(joined, c.name);
  }
}

// The encoder is the decoder's inverse at the edges of every length, and a
// lone surrogate keeps its three bytes, which the decoder then leaves undecoded.
TEST(Utf8, EncodesEveryLengthAndKeepsLoneSurrogates) {
  const std::pair<char32_t, std::string> cases[] = {
      {U'A', "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xED\xA0\x80"},
  };
  for (const auto& [code, bytes] : cases) {
    SCOPED_TRACE(static_cast<unsigned>(code));
    std::string out = "<";
    console::appendUtf8(out, code);
    EXPECT_EQ(out, "<" + bytes);
    const std::vector<console::NameCharacter> decoded = console::nameCharacters(bytes);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    ASSERT_EQ(decoded.size(), surrogate ? 3u : 1u);
    if (!surrogate) {
      EXPECT_EQ(decoded[0].code, code);
    }
  }
}

}  // namespace
