// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/key_decoding.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"

namespace console {
namespace {

// Two bytes: a zero, then the scan code. Brace initialisation keeps the leading zero byte in the
// string.
std::string extended(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

TEST(KeyDecoding, NamedKeysGetTheirPcCodes) {
  const struct {
    NamedKey key;
    std::string code;
  } cases[] = {
      {NamedKey::Up, std::string(KeyUp)},
      {NamedKey::Down, std::string(KeyDown)},
      {NamedKey::Left, std::string(KeyLeft)},
      {NamedKey::Right, std::string(KeyRight)},
      {NamedKey::Enter, std::string(KeyEnter)},
      {NamedKey::Backspace, "\b"},
      {NamedKey::ShiftTab, extended(15)},
      {NamedKey::Home, extended(71)},
      {NamedKey::End, extended(79)},
      {NamedKey::PageUp, extended(73)},
      {NamedKey::PageDown, extended(81)},
      {NamedKey::Insert, extended(82)},
      {NamedKey::Delete, extended(83)},
  };
  for (const auto& c : cases) EXPECT_EQ(namedKeyCode(c.key), c.code) << static_cast<int>(c.key);
}

// F1 to F10 are scan codes 59 to 68, while F11 and F12 jump to 133 and 134. Numbers outside 1 to
// 12 give the same code as a key with no scan code.
TEST(KeyDecoding, FunctionKeysHaveCodesUpToTwelve) {
  const struct {
    int number;
    std::string code;
  } cases[] = {
      {1, extended(59)},   {2, extended(60)},    {10, extended(68)},  {11, extended(133)},
      {12, extended(134)}, {13, extended(0xFF)}, {0, extended(0xFF)},
  };
  for (const auto& c : cases) EXPECT_EQ(functionKeyCode(c.number), c.code) << "F" << c.number;
}

TEST(KeyDecoding, AKeyWithoutAScanCodeStillCountsAsAKey) {
  // Scan code 0 maps to 0xFF, so the result is never a zero pair, and a key without a scan code
  // still reads as a key.
  EXPECT_EQ(scanKeyCode(0), extended(0xFF));
  EXPECT_EQ(scanKeyCode(59), extended(59));
  EXPECT_EQ(otherKeyCode(), extended(0xFF));
}

// CR and LF both become Enter. NUL and characters outside code page 437, such as the euro sign or
// an emoji, become the catch-all code.
TEST(KeyDecoding, TypedCharactersBecomeCodePage437Bytes) {
  const struct {
    char32_t character;
    std::string code;
  } cases[] = {
      {U'a', "a"},
      {U'7', "7"},
      {U'\x1b', "\x1b"},
      {U'\x7f', "\x7f"},
      {U'\r', std::string(KeyEnter)},
      {U'\n', std::string(KeyEnter)},
      {0, extended(0xFF)},
      {U'\u00e4', "\x84"},          // a umlaut
      {U'\u00df', "\xe1"},          // sharp s
      {U'\u2502', "\xb3"},          // a frame line
      {U'\u20ac', extended(0xFF)},  // the euro sign is not in code page 437
      {U'\U0001F600', extended(0xFF)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(characterKeyCode(c.character), c.code) << static_cast<std::uint32_t>(c.character);
  }
}

// "[" and "O" open a sequence; ESC itself does not.
TEST(KeyDecoding, EscapeSequencesEndWhereTheirKindSays) {
  // After "[", digits, ";", "?" and DEL continue the sequence, while "~", letters and "@" end it.
  // After "O", the next byte ends it whatever it is.
  EXPECT_TRUE(beginsSequence(U'['));
  EXPECT_TRUE(beginsSequence(U'O'));
  EXPECT_FALSE(beginsSequence(U'a'));
  EXPECT_FALSE(beginsSequence(U'\x1b'));
  const struct {
    char32_t introducer;
    char32_t byte;
    bool ends;
  } cases[] = {
      {U'[', U'1', false},    {U'[', U';', false}, {U'[', U'~', true}, {U'[', U'A', true}, {U'[', U'@', true},
      {U'[', U'\x7f', false}, {U'[', U'?', false}, {U'O', U'1', true}, {U'O', U'H', true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(endsSequence(c.introducer, c.byte), c.ends)
        << static_cast<char>(c.introducer) << " " << static_cast<std::uint32_t>(c.byte);
  }
}

}  // namespace
}  // namespace console
