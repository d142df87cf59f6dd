#include "reu/track_info.h"

#include <algorithm>
#include <cstddef>

#include "console/cp437.h"

namespace reu {
namespace {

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
constexpr std::uint8_t ScreenOpenBracket = 27;
constexpr std::uint8_t ScreenCloseBracket = 29;
constexpr std::uint8_t ScreenUpArrow = 30;
constexpr std::uint8_t ScreenUnderscore = 100;

constexpr std::uint8_t NtscFlag = 128;
constexpr std::uint8_t StereoFlag = 64;

constexpr std::uint8_t FourBitFormat = 2;

constexpr std::uint8_t FourBits = 4;
constexpr std::uint8_t EightBits = 8;

constexpr int HertzPerKilohertz = 1000;
constexpr int HertzPerHundred = 100;
constexpr int KilohertzShift = 16;       // whole kHz in the high nibble
constexpr float HighestRate = 65535.0f;  // keeps the float-to-int step defined

// The base letters of the Latin letters with accents, umlauts and other marks
// (U+00C0 to U+017F); a blank where the character is no such letter. A ligature
// keeps its first letter and sharp s its s: one character is one screen code.
constexpr char32_t FirstMarkedLetter = 0x00C0;
constexpr std::string_view BaseLetters =
    "AAAAAAACEEEEIIIIDNOOOOO OUUUUY s"
    "aaaaaaaceeeeiiiidnooooo ouuuuy y"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// The ASCII byte a decoded character of a name stands for in the record: itself,
// its base letter, or a blank.
std::uint8_t asciiOf(char32_t character) {
  if (character < 0x80) return static_cast<std::uint8_t>(character);
  if (character < FirstMarkedLetter || character - FirstMarkedLetter >= BaseLetters.size()) return Blank;
  return static_cast<std::uint8_t>(BaseLetters[character - FirstMarkedLetter]);
}

std::uint8_t screenCodeOf(std::uint8_t a) {
  // The backslash has no glyph; the player shows a comma in its place.
  if (a == Backslash) a = Comma;
  if (a <= Blank) return Blank;
  if (a < AtSign) return a;
  if (a == AtSign) return ScreenAtSign;
  if (a < OpenBracket) return a;
  if (a == OpenBracket) return ScreenOpenBracket;
  if (a == CloseBracket) return ScreenCloseBracket;
  if (a == Caret) return ScreenUpArrow;
  if (a == Underscore) return ScreenUnderscore;
  if (a >= LowerA && a <= LowerZ) return static_cast<std::uint8_t>(a - LetterCodeDistance);
  return Blank;
}

// The player's code for the tables of an 8-bit track. A track without a format
// never reaches the image once the format menus have run.
std::uint8_t chipFormatCode(wav::ChipFormat format) {
  switch (format) {
    case wav::ChipFormat::None:
      return 1;
    case wav::ChipFormat::Sid6581:
      return 5;
    case wav::ChipFormat::Sid8580:
      return 9;
    case wav::ChipFormat::FpgaSid:
      return 15;
    case wav::ChipFormat::Sid6581And8580:
      return 21;
    case wav::ChipFormat::Sid8580And6581:
      return 25;
  }
  return 1;
}

std::uint8_t formatCode(const wav::TrackRecord& track) {
  return track.bits == FourBits ? FourBitFormat : chipFormatCode(track.chipFormat);
}

std::uint8_t rateCode(float sampleRate) {
  const int rate = sampleRate >= 0.0f && sampleRate <= HighestRate ? static_cast<int>(sampleRate) : 0;
  const int kilohertz = rate / HertzPerKilohertz;
  const int hundreds = (rate - HertzPerKilohertz * kilohertz) / HertzPerHundred;
  return static_cast<std::uint8_t>(KilohertzShift * kilohertz + hundreds);
}

}  // namespace

std::vector<std::uint8_t> toScreenCodes(std::string_view text, int n) {
  std::vector<std::uint8_t> codes;
  if (n <= 0) return codes;
  codes.reserve(static_cast<std::size_t>(n));
  for (const console::NameCharacter& character : console::nameCharacters(text)) {
    if (codes.size() == static_cast<std::size_t>(n)) break;
    // A byte that is not UTF-8 goes by its value, as the player's table has it.
    const auto a = character.undecoded ? static_cast<std::uint8_t>(character.code) : asciiOf(character.code);
    codes.push_back(screenCodeOf(a));
  }
  codes.resize(static_cast<std::size_t>(n), Blank);
  return codes;
}

TrackInfoRecord buildTrackInfoRecord(const wav::TrackRecord& track, wav::VideoStandard standard) {
  TrackInfoRecord record{};
  const std::vector<std::uint8_t> name = toScreenCodes(track.displayName, TrackNameLength);
  std::copy(name.begin(), name.end(), record.begin());

  const std::uint8_t standardFlag = standard == wav::VideoStandard::Ntsc ? NtscFlag : 0;
  // Only channel counts 1 and 2 reach the image.
  const std::uint8_t stereoFlag = track.channels == 2 ? StereoFlag : 0;
  record[FlagsOffset] = static_cast<std::uint8_t>(standardFlag + stereoFlag + formatCode(track));
  record[BitsOffset] = track.bits == FourBits ? FourBits : EightBits;
  record[RateCodeOffset] = rateCode(track.sampleRate);
  return record;
}

}  // namespace reu
