// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/drop_list.h"

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/text_forms.h"
#include "reu/track_info.h"

namespace run {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A name without its leading two-digit track number ("01 Intro": "Intro").
std::string_view withoutTrackNumber(std::string_view name) {
  if (name.size() >= 3 && isDigit(name[0]) && isDigit(name[1]) && name[2] == ' ') name.remove_prefix(3);
  return name;
}

// The name without a leading two-digit track number, then exactly 29 characters:
// characters, not bytes, because the screen gives every character one cell.
std::string displayNameOf(const std::string& fileName) {
  const std::string_view name = withoutTrackNumber(fileName);
  // An empty name becomes 28 blanks, every other name exactly 29 characters.
  if (name.empty()) return std::string(wav::DisplayNameLength - 1, ' ');
  std::string display;
  int count = 0;
  for (const console::NameCharacter& character : console::nameCharacters(name)) {
    if (count == wav::DisplayNameLength) break;
    display += character.bytes;
    ++count;
  }
  return display + std::string(static_cast<std::size_t>(wav::DisplayNameLength - count), ' ');
}

// One step of the sorting order: a character as it is compared, or a number.
struct OrderStep {
  char32_t code = 0;
  std::string_view digits;  // a number's digits without leading zeros ("" is zero)
  std::size_t zeros = 0;    // and how many leading zeros it was written with
};

// Where the steps that are no character of their own stand among the characters.
constexpr char32_t ExtensionStart = 0;        // first of all: "Track" before "Track 2"
constexpr char32_t FolderEnd = 1;             // "a/" before "a b/"; "\\" and "/" alike
constexpr char32_t NumberCode = '0';          // a number where its first digit would be
constexpr char32_t UndecodedCode = 0x110000;  // past every character, plus the byte

// The letters of Latin-1 from U+00C0 on as their base letters, as a German
// listing has them; "" leaves the character as it is (the signs for times and
// divided by).
constexpr std::array<std::string_view, 64> Latin1Letters = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   //
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "ss",  //
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",   //
    "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};
constexpr char32_t FirstLatin1Letter = 0xC0;
constexpr char32_t CapitalSharpS = 0x1E9E;

void appendCharacter(const console::NameCharacter& character, std::vector<OrderStep>& steps) {
  if (character.undecoded) {
    steps.push_back({static_cast<char32_t>(UndecodedCode + character.code), {}});
    return;
  }
  const char32_t code = character.code;
  std::string_view letters;
  if (code >= FirstLatin1Letter && code < FirstLatin1Letter + Latin1Letters.size()) {
    letters = Latin1Letters[code - FirstLatin1Letter];
  } else if (code == CapitalSharpS) {
    letters = "ss";
  }
  if (!letters.empty()) {
    for (const char letter : letters) steps.push_back({static_cast<char32_t>(letter), {}});
  } else if (code >= 'A' && code <= 'Z') {
    steps.push_back({static_cast<char32_t>(code - 'A' + 'a'), {}});
  } else {
    steps.push_back({code, {}});
  }
}

// The steps of `text`: a folder (every separator a FolderEnd), or a file name
// whose extension starts at `extensionDot` (npos: none).
std::vector<OrderStep> orderSteps(std::string_view text, std::size_t extensionDot,
                                  std::string_view folderSeparators) {
  std::vector<OrderStep> steps;
  const std::vector<console::NameCharacter> characters = console::nameCharacters(text);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const console::NameCharacter& character = characters[i];
    const auto offset = static_cast<std::size_t>(character.bytes.data() - text.data());
    // A digit is one byte, so the run of digits is one piece of `text`.
    if (character.bytes.size() == 1 && isDigit(character.bytes[0])) {
      std::size_t end = offset;
      while (end < text.size() && isDigit(text[end])) ++end;
      std::string_view digits = text.substr(offset, end - offset);
      i += digits.size() - 1;
      const std::size_t zeros = std::min(digits.find_first_not_of('0'), digits.size());
      digits.remove_prefix(zeros);
      steps.push_back({NumberCode, digits, zeros});
    } else if (offset == extensionDot) {
      steps.push_back({ExtensionStart, {}});
    } else if (character.bytes.size() == 1 &&
               folderSeparators.find(character.bytes[0]) != std::string_view::npos) {
      steps.push_back({FolderEnd, {}});
    } else {
      appendCharacter(character, steps);
    }
  }
  return steps;
}

std::strong_ordering compareSteps(const std::vector<OrderStep>& a, const std::vector<OrderStep>& b) {
  const std::strong_ordering order = std::lexicographical_compare_three_way(
      a.begin(), a.end(), b.begin(), b.end(), [](const OrderStep& x, const OrderStep& y) {
        if (x.code != y.code) return x.code <=> y.code;
        // Numbers: the longer one, without its leading zeros, is the larger.
        if (x.digits.size() != y.digits.size()) return x.digits.size() <=> y.digits.size();
        return x.digits.compare(y.digits) <=> 0;
      });
  if (order != 0) return order;
  // Equal so far, the steps pair up: the same number with fewer leading zeros
  // first, as the shorter name.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].zeros != b[i].zeros) return a[i].zeros <=> b[i].zeros;
  }
  return std::strong_ordering::equal;
}

struct SortKey {
  std::vector<OrderStep> name;
  std::vector<OrderStep> folder;
  const std::string* path = nullptr;
};

SortKey sortKeyOf(const std::string& path, std::string_view folderSeparators) {
  const std::string_view whole = path;
  const std::size_t folderEnd = whole.find_last_of(folderSeparators);
  const std::size_t nameStart = folderEnd == std::string_view::npos ? 0 : folderEnd + 1;
  const std::string_view name = whole.substr(nameStart);
  // The extension as the drop list cuts it: from the name's last dot.
  return {orderSteps(name, name.rfind('.'), folderSeparators),
          orderSteps(whole.substr(0, nameStart), std::string_view::npos, folderSeparators), &path};
}

}  // namespace

std::vector<wav::TrackRecord> namedFiles(const std::vector<std::string>& arguments,
                                         std::string_view folderSeparators) {
  std::vector<wav::TrackRecord> files;
  for (const std::string& path : arguments) {
    if (path.empty()) continue;
    const std::size_t folderEnd = path.find_last_of(folderSeparators);
    const std::size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    // The extension runs from the last dot of the name; a dot in a folder is
    // no part of it.
    const std::size_t lastDot = path.rfind('.');
    const std::size_t dot = lastDot != std::string::npos && lastDot >= nameStart ? lastDot : path.size();

    wav::TrackRecord& track = files.emplace_back();
    track.folder = path.substr(0, nameStart);
    track.fileName = path.substr(nameStart, dot - nameStart);
    track.extension = path.substr(dot);
    track.displayName = displayNameOf(track.fileName);
  }
  return files;
}

std::string buildDropList(const std::vector<std::string>& arguments, std::string_view folderSeparators,
                          wav::TrackTable& tracks) {
  const std::vector<wav::TrackRecord> files = namedFiles(arguments, folderSeparators);
  tracks.trackCount = static_cast<int>(std::min<std::size_t>(files.size(), wav::MaxTracks));
  for (int track = 1; track <= tracks.trackCount; ++track)
    tracks[track] = files[static_cast<std::size_t>(track - 1)];
  return tracks.trackCount > 0 ? tracks[1].folder : std::string();
}

std::string notTakenNote(const std::vector<wav::TrackRecord>& named, std::size_t firstNotTaken) {
  if (firstNotTaken >= named.size()) return {};
  std::string names;
  for (std::size_t file = firstNotTaken; file < named.size(); ++file) {
    names += (names.empty() ? "" : ", ") + named[file].fileName + named[file].extension;
  }
  return std::to_string(named.size()) + " files were named; an image holds " +
         std::to_string(wav::MaxTracks) + " tracks: not taken: " + names;
}

namespace {

// The name as the image holds it, in the ASCII the player shows: the display
// name in screen codes, trailing blanks dropped. Accented letters are their
// base letters there, so "Übergang" and "Ubergang" are one name.
std::string nameInImage(const wav::TrackRecord& record) {
  std::string name;
  for (const std::uint8_t code : reu::toScreenCodes(record.displayName, wav::DisplayNameLength))
    name += reu::asciiOfScreenCode(code).value_or(' ');
  return name.substr(0, name.find_last_not_of(' ') + 1);
}

}  // namespace

std::vector<std::string> sameNameNotes(const wav::TrackTable& tracks) {
  std::vector<std::string> names;
  for (int track = 1; track <= tracks.trackCount; ++track) names.push_back(nameInImage(tracks[track]));
  std::vector<std::string> notes;
  std::vector<bool> told(names.size(), false);
  for (std::size_t first = 0; first < names.size(); ++first) {
    if (told[first]) continue;
    std::vector<std::size_t> same = {first};
    for (std::size_t other = first + 1; other < names.size(); ++other) {
      if (names[other] == names[first]) same.push_back(other);
    }
    if (same.size() < 2) continue;
    std::vector<std::string> numbers;
    bool cut = false;
    bool numbered = false;
    for (std::size_t i = 0; i < same.size(); ++i) {
      told[same[i]] = true;
      numbers.push_back(std::to_string(same[i] + 1));
      const std::string_view fileName = tracks[static_cast<int>(same[i]) + 1].fileName;
      const std::string_view title = withoutTrackNumber(fileName);
      numbered = numbered || title.size() != fileName.size();
      cut = cut || console::nameCharacters(title).size() > static_cast<std::size_t>(wav::DisplayNameLength);
    }
    // Why different files share a name: the player's width, or the number
    // before the title that the image does not keep. Files of one name in two
    // folders need no reason.
    const std::string why =
        cut        ? "; the player shows " + std::to_string(wav::DisplayNameLength) + " characters"
        : numbered ? "; the image leaves out the number before the name"
                   : "";
    notes.push_back("tracks " + console::listedInWords(numbers) + " have the same name in the image: " + names[first] + why);
  }
  return notes;
}

std::vector<std::string> sortedByName(const std::vector<std::string>& paths,
                                      std::string_view folderSeparators) {
  std::vector<SortKey> keys;
  keys.reserve(paths.size());
  for (const std::string& path : paths) keys.push_back(sortKeyOf(path, folderSeparators));
  std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    if (const std::strong_ordering name = compareSteps(a.name, b.name); name != 0) return name < 0;
    if (const std::strong_ordering folder = compareSteps(a.folder, b.folder); folder != 0) return folder < 0;
    return *a.path < *b.path;
  });
  std::vector<std::string> sorted;
  sorted.reserve(paths.size());
  for (const SortKey& key : keys) sorted.push_back(*key.path);
  return sorted;
}

}  // namespace run
