// SPDX-License-Identifier: GPL-3.0-or-later
#include "reu/image_layout.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "console/text_forms.h"

namespace reu {
namespace {

// The ASCII bytes that screenCodeOf and asciiOfScreenCode map. LetterCodeDistance moves a
// lower-case letter onto its screen code: "z", 122, becomes 26.
constexpr std::uint8_t Blank = 32;
constexpr std::uint8_t Backslash = 92;
constexpr std::uint8_t Comma = 44;
constexpr std::uint8_t AtSign = 64;
constexpr std::uint8_t OpenBracket = 91;
constexpr std::uint8_t CloseBracket = 93;
constexpr std::uint8_t Caret = 94;
constexpr std::uint8_t Underscore = 95;
constexpr std::uint8_t LowerA = 97;
constexpr std::uint8_t LowerZ = 122;
constexpr std::uint8_t LetterCodeDistance = 96;  // "a" is screen code 1

// Screen codes that ASCII puts elsewhere.
constexpr std::uint8_t ScreenAtSign = 0;
constexpr std::uint8_t ScreenLowerA = LowerA - LetterCodeDistance;
constexpr std::uint8_t ScreenLowerZ = LowerZ - LetterCodeDistance;
constexpr std::uint8_t ScreenOpenBracket = 27;
constexpr std::uint8_t ScreenCloseBracket = 29;
constexpr std::uint8_t ScreenUpArrow = 30;
constexpr std::uint8_t ScreenUnderscore = 100;
constexpr std::uint8_t UpperA = 65;
constexpr std::uint8_t UpperZ = 90;
constexpr std::uint8_t LastSameCode = 63;  // blank, digits and punctuation keep their codes

// rateCode splits a rate with these: 7819 Hz is 7 whole kHz and 8 hundreds.
constexpr int HertzPerKilohertz = 1000;
constexpr int HertzPerHundred = 100;
constexpr int KilohertzShift = 16;  // whole kHz in the high nibble
constexpr int HighestRate = 65535;  // keeps the code within its byte

// Pairs each chip format with the player's code. chipFormatCode and chipFormatOfCode search this
// table in opposite directions, each taking the first match.
struct FormatCode {
  wav::ChipFormat format;
  std::uint8_t code;
};

constexpr std::array<FormatCode, 6> FormatCodes{{
    {wav::ChipFormat::None, 1},
    {wav::ChipFormat::Sid6581, 5},
    {wav::ChipFormat::Sid8580, 9},
    {wav::ChipFormat::FpgaSid, 15},
    {wav::ChipFormat::Sid6581And8580, 21},
    {wav::ChipFormat::Sid8580And6581, 25},
}};

}  // namespace

// Joins the prefix, the track's two digits and the suffix, which the header's static_assert holds
// to the ten name bytes.
std::string trackEntryName(int track) {
  return std::string(TrackEntryPrefix) + console::twoDigitText(static_cast<float>(track)) +
         std::string(TrackEntrySuffix);
}

// Writes the low FieldBytes bytes of `value`, from the last byte back, so the most significant
// comes first and higher bits are dropped. DataStart, 704 (0x0002C0), becomes 00 02 C0.
void putField(std::span<std::uint8_t> out, std::size_t offset, std::int64_t value) {
  for (int i = FieldBytes - 1; i >= 0; --i) {
    out[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

// Copies the bytes with no terminator; `out` must have room for offset plus the text.
void putText(std::span<std::uint8_t> out, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Value-initialized, so any byte not written stays zero. The name takes bytes 0 to 9, the address
// 10 to 12 and the length 13 to 15.
DirectoryEntry trackEntry(int track, std::int64_t address, std::int64_t dataBytes) {
  DirectoryEntry entry{};
  putText(entry, 0, trackEntryName(track));
  putField(entry, EntryAddressOffset, address);
  putField(entry, EntryLengthOffset, dataBytes);
  return entry;
}

DirectoryEntry infoAreaEntry() {
  DirectoryEntry entry{};
  putText(entry, 0, InfoAreaName);
  putField(entry, EntryAddressOffset, InfoAreaStart);
  putField(entry, EntryLengthOffset, InfoAreaSize);
  return entry;
}

// Reverses putField: three bytes, most significant first, giving 0 to FieldLimit - 1 and never a
// negative value.
std::int64_t fieldAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::int64_t value = 0;
  for (int i = 0; i < FieldBytes; ++i) value = (value << 8) | bytes[offset + static_cast<std::size_t>(i)];
  return value;
}

std::uint8_t chipFormatCode(wav::ChipFormat format) {
  for (const FormatCode& entry : FormatCodes) {
    if (entry.format == format) return entry.code;
  }
  // A format missing from the table gets the first entry's code, the one for None.
  return FormatCodes.front().code;
}

std::optional<wav::ChipFormat> chipFormatOfCode(std::uint8_t code) {
  for (const FormatCode& entry : FormatCodes) {
    if (entry.code == code) return entry.format;
  }
  // FourBitFormat lands here as well, since no entry has that code.
  return std::nullopt;
}

std::uint8_t rateCode(int sampleRate) {
  // A rate outside 0 to 65535 is coded as though it were 0, which gives code 0.
  const int rate = sampleRate >= 0 && sampleRate <= HighestRate ? sampleRate : 0;
  const int kilohertz = rate / HertzPerKilohertz;
  const int hundreds = (rate - HertzPerKilohertz * kilohertz) / HertzPerHundred;
  // For 7819 Hz this is 16 * 7 + 8 = 120. 7867 Hz also gives 120, which is why rateOfCode needs
  // the standard.
  return static_cast<std::uint8_t>(KilohertzShift * kilohertz + hundreds);
}

int rateOfCode(std::uint8_t code, wav::VideoStandard standard) {
  // Codes each rate of the standard in turn and returns the first whose code matches.
  const std::vector<int> rates = rules::ratesOf(standard);
  const auto found =
      std::find_if(rates.begin(), rates.end(), [code](int rate) { return rateCode(rate) == code; });
  return found == rates.end() ? 0 : *found;
}

std::uint8_t screenCodeOf(std::uint8_t a) {
  // The backslash has no glyph; the player shows a comma in its place.
  if (a == Backslash) a = Comma;
  // Control bytes and blank all become blank.
  if (a <= Blank) return Blank;
  // Digits and punctuation below "@" keep their value, and so do the upper-case letters checked
  // next.
  if (a < AtSign) return a;
  if (a == AtSign) return ScreenAtSign;
  if (a < OpenBracket) return a;
  if (a == OpenBracket) return ScreenOpenBracket;
  if (a == CloseBracket) return ScreenCloseBracket;
  if (a == Caret) return ScreenUpArrow;
  if (a == Underscore) return ScreenUnderscore;
  // Lower-case letters move to 1 to 26. Anything still left, such as the backtick, the braces or
  // bytes above 127, becomes blank.
  if (a >= LowerA && a <= LowerZ) return static_cast<std::uint8_t>(a - LetterCodeDistance);
  return Blank;
}

std::optional<char> asciiOfScreenCode(std::uint8_t code) {
  // Undoes screenCodeOf case by case. The comma a backslash became comes back as a comma, and
  // blank answers for every byte that was blanked.
  if (code >= ScreenLowerA && code <= ScreenLowerZ) return static_cast<char>(code + LetterCodeDistance);
  if ((code >= Blank && code <= LastSameCode) || (code >= UpperA && code <= UpperZ))
    return static_cast<char>(code);
  switch (code) {
    case ScreenAtSign:
      return static_cast<char>(AtSign);
    case ScreenOpenBracket:
      return static_cast<char>(OpenBracket);
    case ScreenCloseBracket:
      return static_cast<char>(CloseBracket);
    case ScreenUpArrow:
      return static_cast<char>(Caret);
    case ScreenUnderscore:
      return static_cast<char>(Underscore);
    // Covers every code that screenCodeOf never returns.
    default:
      return std::nullopt;
  }
}

}  // namespace reu
