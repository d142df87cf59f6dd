// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/wide_text.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

std::string byteValues(std::string_view bytes) {
  std::string text;
  for (char byte : bytes) text += std::to_string(static_cast<unsigned char>(byte)) + " ";
  return text;
}

TEST(WideText, ValidTextGoesBothWaysUnchanged) {
  const struct {
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"", L""},
      {"a.wav", L"a.wav"},
      {"Gr\xC3\xBC\xC3\x9F\x65", L"Gr\u00FC\u00DFe"},
      // The ends of the two- and three-byte ranges.
      {"\xDF\xBF", L"\u07FF"},
      {"\xE2\x82\xAC", L"\u20AC"},
      {"\xEF\xBF\xBF", L"\uFFFF"},
      // Beyond the first plane: four bytes, and a surrogate pair in UTF-16.
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      {"\xF4\x8F\xBF\xBF", L"\xDBFF\xDFFF"},
      {"x\xF0\x90\x80\x80y", L"x\xD800\xDC00y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wideFromUtf8(c.utf8), c.wide) << byteValues(c.utf8);
    EXPECT_EQ(utf8FromWide(c.wide), c.utf8) << byteValues(c.utf8);
  }
}

// Windows names may hold a surrogate without its partner; such a name must open
// again after its way through UTF-8.
TEST(WideText, UnpairedSurrogatesKeepTheirOwnCodeBothWays) {
  const struct {
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {L"\xD800", "\xED\xA0\x80"},
      {L"a\xDC00", "a\xED\xB0\x80"},
      {L"\xD83Dx", "\xED\xA0\xBDx"},
      {L"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD"},  // the wrong order is no pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8FromWide(c.wide), c.utf8) << byteValues(c.utf8);
    EXPECT_EQ(wideFromUtf8(c.utf8), c.wide) << byteValues(c.utf8);
  }
}

TEST(WideText, BytesThatAreNotUtf8BecomeOneReplacementEach) {
  const struct {
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"\x80", L"\xFFFD"},
      {"a\xFF-", L"a\xFFFD-"},
      {"\xE4x", L"\xFFFDx"},                                 // a Latin-1 name
      {"\xC3", L"\xFFFD"},                                   // cut off at the end
      {"\xE2\x82", L"\xFFFD\xFFFD"},                         // each byte of a cut sequence
      {"\xC0\xAF", L"\xFFFD\xFFFD"},                         // overlong
      {"\xE0\x80\xAF", L"\xFFFD\xFFFD\xFFFD"},               // overlong
      {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},     // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", std::wstring(5, L'\xFFFD')},  // five-byte forms are gone
      {"\xC3x", L"\xFFFDx"},                                 // no continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(wideFromUtf8(c.utf8), c.wide) << byteValues(c.utf8);
}

}  // namespace
}  // namespace platform
