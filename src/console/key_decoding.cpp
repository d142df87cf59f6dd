// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/key_decoding.h"

#include <optional>

#include "console/cp437.h"
#include "console/keys.h"

namespace console {
namespace {

// Scan codes of the PC keyboard for the keys beyond the dialogue's own.
constexpr std::uint8_t ScanShiftTab = 15;
constexpr std::uint8_t ScanF1 = 59;
constexpr std::uint8_t ScanHome = 71;
constexpr std::uint8_t ScanPageUp = 73;
constexpr std::uint8_t ScanEnd = 79;
constexpr std::uint8_t ScanPageDown = 81;
constexpr std::uint8_t ScanInsert = 82;
constexpr std::uint8_t ScanDelete = 83;
constexpr std::uint8_t ScanF11 = 133;
constexpr std::uint8_t ScanF12 = 134;
// A key the PC keyboard has no code for still has to count as a key press.
constexpr std::uint8_t ScanOther = 0xFF;
// F1 to F10 have consecutive scan codes from ScanF1, so F5 is 59 + 5 - 1 = 63. F11 and F12 have
// scan codes of their own.
constexpr int FunctionKeysWithLowScan = 10;
constexpr int FunctionKeyEleven = 11;
constexpr int FunctionKeyTwelve = 12;

constexpr char Backspace = '\b';
constexpr char32_t LastAscii = 0x7F;

constexpr char32_t SequenceIntroducer = '[';
constexpr char32_t SingleShiftThree = 'O';
constexpr char32_t FinalByteFirst = 0x40;
constexpr char32_t FinalByteLast = 0x7E;

}  // namespace

// Builds two bytes: a zero, then the scan code. Scan 0 becomes ScanOther, so the pair is never two
// zeros and still reads as a key press.
std::string scanKeyCode(std::uint8_t scan) {
  return std::string{'\0', static_cast<char>(scan != 0 ? scan : ScanOther)};
}

std::string otherKeyCode() {
  return scanKeyCode(ScanOther);
}

// The cursor keys and Enter come from the key table in keys.h, and the rest are zero-and-scan
// pairs. The switch returns for every enumerator, so the last line is reached only with a value
// outside the enum.
std::string namedKeyCode(NamedKey key) {
  switch (key) {
    case NamedKey::Up:
      return std::string(KeyUp);
    case NamedKey::Down:
      return std::string(KeyDown);
    case NamedKey::Left:
      return std::string(KeyLeft);
    case NamedKey::Right:
      return std::string(KeyRight);
    case NamedKey::Enter:
      return std::string(KeyEnter);
    case NamedKey::Backspace:
      return std::string(1, Backspace);
    case NamedKey::ShiftTab:
      return scanKeyCode(ScanShiftTab);
    case NamedKey::Home:
      return scanKeyCode(ScanHome);
    case NamedKey::End:
      return scanKeyCode(ScanEnd);
    case NamedKey::PageUp:
      return scanKeyCode(ScanPageUp);
    case NamedKey::PageDown:
      return scanKeyCode(ScanPageDown);
    case NamedKey::Insert:
      return scanKeyCode(ScanInsert);
    case NamedKey::Delete:
      return scanKeyCode(ScanDelete);
  }
  return otherKeyCode();
}

// Number 10 gives 59 + 9 = 68. Numbers 0, 13 and negative numbers fall through to otherKeyCode.
std::string functionKeyCode(int number) {
  if (number >= 1 && number <= FunctionKeysWithLowScan)
    return scanKeyCode(static_cast<std::uint8_t>(ScanF1 + number - 1));
  if (number == FunctionKeyEleven) return scanKeyCode(ScanF11);
  if (number == FunctionKeyTwelve) return scanKeyCode(ScanF12);
  return otherKeyCode();
}

std::string characterKeyCode(char32_t character) {
  // Return and Line Feed are tested before the ASCII case; otherwise Line Feed would pass as byte
  // 10 instead of Enter.
  if (character == '\r' || character == '\n') return std::string(KeyEnter);
  // A zero must not pass as one byte, because a zero byte begins a scan code pair.
  if (character == 0) return otherKeyCode();
  if (character <= LastAscii) return std::string(1, static_cast<char>(character));
  // A character outside ASCII becomes a single byte only when code page 437 has it; otherwise it
  // is still a key press, but one without a code.
  if (const std::optional<std::uint8_t> code = cp437Code(character)) {
    return std::string(1, static_cast<char>(*code));
  }
  return otherKeyCode();
}

// Only these two bytes after Escape start a sequence; any other byte is left to the caller.
bool beginsSequence(char32_t introducer) {
  return introducer == SequenceIntroducer || introducer == SingleShiftThree;
}

// An SS3 sequence ends with its first byte, whatever that byte is. A CSI sequence runs past
// parameter bytes such as digits and ';', which lie below FinalByteFirst, so "[1;5A" ends at "A".
bool endsSequence(char32_t introducer, char32_t byte) {
  return introducer == SingleShiftThree || (byte >= FinalByteFirst && byte <= FinalByteLast);
}

}  // namespace console
