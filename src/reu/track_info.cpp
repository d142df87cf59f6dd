// SPDX-License-Identifier: GPL-3.0-or-later
#include "reu/track_info.h"

#include <algorithm>
#include <cstddef>

#include "console/cp437.h"
#include "rules/c64_rules.h"

namespace reu {
namespace {

constexpr std::uint8_t Blank = 32;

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

std::uint8_t formatCode(const wav::TrackRecord& track) {
  return track.bits == FourBits ? FourBitFormat : chipFormatCode(track.chipFormat);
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
  const std::uint8_t stereoFlag = track.channels == rules::StereoChannels ? StereoFlag : 0;
  record[FlagsOffset] = static_cast<std::uint8_t>(standardFlag + stereoFlag + formatCode(track));
  record[BitsOffset] = track.bits == FourBits ? FourBits : EightBits;
  record[RateCodeOffset] = rateCode(track.sampleRate);
  return record;
}

}  // namespace reu
