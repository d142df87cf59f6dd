// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/cp437.h"

#include <array>

namespace console {
namespace {

// Maps code page 437 bytes to Unicode glyphs and back, and turns a file name's bytes into one
// screen byte per character. nameCharacters walks the name with decodeAt. It takes a valid UTF-8
// sequence whole, or else a single byte marked undecoded, so the pieces together always cover
// every byte. nameOnScreen keeps ASCII and undecoded bytes as they are and looks up every other
// character through cp437Code, which searches cp437Glyph.
constexpr std::uint8_t FirstPrintable = 0x20;
constexpr std::uint8_t House = 0x7F;
constexpr std::uint8_t FirstUpper = 0x80;
constexpr char UnknownCharacter = '?';

// The control codes show pictures on the PC screen, not actions; 0 shows nothing.
constexpr std::array<char16_t, FirstPrintable> ControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char16_t HouseGlyph = 0x2302;

// Indexed by the code minus 0x80, so its 128 entries cover 0x80 to 0xFF.
constexpr std::array<char16_t, 128> UpperGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr char32_t LargestCharacter = 0x10FFFF;
constexpr char32_t FirstSurrogate = 0xD800;
constexpr char32_t LastSurrogate = 0xDFFF;

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The character that a UTF-8 sequence at the start of `text` encodes, and its
// length; nullopt when the first byte starts no valid sequence.
std::optional<std::pair<char32_t, std::size_t>> decodeAt(std::string_view text) {
  // Reads text[0] unchecked, so text must not be empty; nameCharacters calls it only while the
  // name has bytes left.
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return std::pair<char32_t, std::size_t>{lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t smallest = 0;  // below this the shorter form was due: an overlong form
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  // A sequence cut short by the end of the name fails here, so its lead byte comes out alone as
  // undecoded and the bytes after it are taken one by one.
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!isContinuation(byte)) return std::nullopt;
    code = (code << 6) | (byte & 0x3F);
  }
  // Example: F0 8F BF BF builds 0x0F, then 0x3FF, then 0xFFFF, which is below 0x10000, so the
  // overlong form gives nullopt.
  if (code < smallest || code > LargestCharacter || (code >= FirstSurrogate && code <= LastSurrogate)) {
    return std::nullopt;
  }
  return std::pair<char32_t, std::size_t>{code, length};
}

}  // namespace

// The length follows from the value alone; no range is checked. Example: U+263A gives E2 98 BA,
// from 0x263A >> 12 = 2, (0x263A >> 6) & 0x3F = 0x18, and 0x3A.
void appendUtf8(std::string& out, char32_t code) {
  constexpr char32_t TwoByteFirst = 0x80;
  constexpr char32_t ThreeByteFirst = 0x800;
  constexpr char32_t FourByteFirst = 0x10000;
  if (code < TwoByteFirst) {
    out.push_back(static_cast<char>(code));
  } else if (code < ThreeByteFirst) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < FourByteFirst) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

char32_t cp437Glyph(std::uint8_t code) {
  if (code < FirstPrintable) return ControlGlyphs[code];
  // Codes 0x20 to 0x7E show as the ASCII character of the same value.
  if (code < House) return code;
  if (code == House) return HouseGlyph;
  return UpperGlyphs[code - FirstUpper];
}

std::optional<std::uint8_t> cp437Code(char32_t glyph) {
  if (glyph >= FirstPrintable && glyph < House) return static_cast<std::uint8_t>(glyph);
  // Starting at 1 means code 0, whose glyph is also a blank, is never returned. A glyph that
  // appears more than once is found at its lowest code.
  for (int code = 1; code <= 0xFF; ++code) {
    if (cp437Glyph(static_cast<std::uint8_t>(code)) == glyph) return static_cast<std::uint8_t>(code);
  }
  return std::nullopt;
}

std::vector<NameCharacter> nameCharacters(std::string_view name) {
  std::vector<NameCharacter> characters;
  characters.reserve(name.size());
  while (!name.empty()) {
    if (const auto decoded = decodeAt(name)) {
      // The bytes view points into the caller's name, so the name must outlive the returned
      // vector.
      characters.push_back({decoded->first, false, name.substr(0, decoded->second)});
      name.remove_prefix(decoded->second);
    } else {
      // An undecoded byte keeps its unsigned value, so a stray 0xE9 gives code 0xE9.
      characters.push_back({static_cast<unsigned char>(name[0]), true, name.substr(0, 1)});
      name.remove_prefix(1);
    }
  }
  return characters;
}

std::string nameOnScreen(std::string_view name) {
  std::string screen;
  screen.reserve(name.size());
  for (const NameCharacter& character : nameCharacters(name)) {
    // Plain ASCII, control bytes included, and undecoded bytes stand for themselves.
    if (character.undecoded || character.code < FirstUpper) {
      screen.push_back(static_cast<char>(character.code));
    } else {
      const std::optional<std::uint8_t> code = cp437Code(character.code);
      // A decoded character whose glyph is not in any table becomes "?", one byte like every other
      // character.
      screen.push_back(code ? static_cast<char>(*code) : UnknownCharacter);
    }
  }
  return screen;
}

}  // namespace console
