// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/wide_text.h"

#include <cstdint>

#include "console/cp437.h"

namespace platform {
namespace {

// High surrogates run from 0xD800 to 0xDBFF and low ones from 0xDC00 to 0xDFFF.
constexpr char32_t HighSurrogateFirst = 0xD800;
constexpr char32_t LowSurrogateFirst = 0xDC00;
constexpr char32_t SurrogateLast = 0xDFFF;
constexpr char32_t SupplementaryFirst = 0x10000;
constexpr char32_t LargestCharacter = 0x10FFFF;
constexpr wchar_t Replacement = 0xFFFD;

bool isHighSurrogate(char32_t unit) {
  return unit >= HighSurrogateFirst && unit < LowSurrogateFirst;
}
bool isLowSurrogate(char32_t unit) {
  return unit >= LowSurrogateFirst && unit <= SurrogateLast;
}

// A code past 0xFFFF becomes a pair: 0x10000 is subtracted, and the top ten bits go onto 0xD800,
// the low ten onto 0xDC00. For example, U+1F600 gives 0xF600, so the pair is 0xD83D then 0xDE00.
void appendUtf16(std::wstring& out, char32_t code) {
  if (code < SupplementaryFirst) {
    out.push_back(static_cast<wchar_t>(code));
  } else {
    code -= SupplementaryFirst;
    out.push_back(static_cast<wchar_t>(HighSurrogateFirst + (code >> 10)));
    out.push_back(static_cast<wchar_t>(LowSurrogateFirst + (code & 0x3FF)));
  }
}

}  // namespace

std::string utf8FromWide(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    // Going through uint16_t keeps each unit at 0 to 0xFFFF, whether wchar_t is signed or wider.
    const auto unit = static_cast<char32_t>(static_cast<std::uint16_t>(wide[i]));
    // Only a high unit followed by a low one joins into one code; any other surrogate falls
    // through below.
    if (isHighSurrogate(unit) && i + 1 < wide.size()) {
      const auto next = static_cast<char32_t>(static_cast<std::uint16_t>(wide[i + 1]));
      if (isLowSurrogate(next)) {
        console::appendUtf8(
            out, SupplementaryFirst + ((unit - HighSurrogateFirst) << 10) + (next - LowSurrogateFirst));
        ++i;
        continue;
      }
    }
    console::appendUtf8(out, unit);  // an unpaired surrogate keeps its own code
  }
  return out;
}

std::wstring wideFromUtf8(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
      length = 1, code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, smallest = SupplementaryFirst;
    }
    // A lead byte whose sequence would run past the end is not valid.
    bool valid = length > 0 && i + length <= utf8.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto byte = static_cast<unsigned char>(utf8[i + k]);
      valid = (byte & 0xC0) == 0x80;
      code = (code << 6) | (byte & 0x3F);
    }
    // The `smallest` bound rejects overlong forms: C0 80 decodes to 0, below 0x80. Three-byte
    // surrogate codes still pass, as WTF-8 needs.
    valid = valid && code >= smallest && code <= LargestCharacter;
    if (!valid) {
      out.push_back(Replacement);
      // Only the lead byte is replaced, and decoding resumes at the next byte, so each stray
      // continuation byte also becomes its own U+FFFD.
      ++i;
      continue;
    }
    appendUtf16(out, code);
    i += length;
  }
  return out;
}

}  // namespace platform
