// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/drop_list.h"

#include <cstddef>

#include "console/cp437.h"

namespace run {
namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The name without a leading two-digit track number, then exactly 29 characters:
// characters, not bytes, because the screen gives every character one cell.
std::string displayNameOf(const std::string& fileName) {
  std::string_view name = fileName;
  if (name.size() >= 3 && isDigit(name[0]) && isDigit(name[1]) && name[2] == ' ') name.remove_prefix(3);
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

}  // namespace

std::string buildDropList(const std::vector<std::string>& arguments, std::string_view folderSeparators,
                          wav::TrackTable& tracks) {
  tracks.trackCount = 0;
  for (const std::string& path : arguments) {
    if (tracks.trackCount == wav::MaxTracks) break;
    if (path.empty()) continue;
    const std::size_t folderEnd = path.find_last_of(folderSeparators);
    const std::size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    // The extension runs from the last dot of the name; a dot in a folder is
    // no part of it.
    const std::size_t lastDot = path.rfind('.');
    const std::size_t dot = lastDot != std::string::npos && lastDot >= nameStart ? lastDot : path.size();

    ++tracks.trackCount;
    wav::TrackRecord& track = tracks[tracks.trackCount];
    track.folder = path.substr(0, nameStart);
    track.fileName = path.substr(nameStart, dot - nameStart);
    track.extension = path.substr(dot);
    track.displayName = displayNameOf(track.fileName);
  }
  return tracks.trackCount > 0 ? tracks[1].folder : std::string();
}

std::vector<std::string> namesNotTaken(const std::vector<std::string>& arguments,
                                       std::string_view folderSeparators) {
  std::vector<std::string> names;
  int taken = 0;
  for (const std::string& path : arguments) {
    if (path.empty()) continue;
    if (taken < wav::MaxTracks) {
      ++taken;
      continue;
    }
    const std::size_t folderEnd = path.find_last_of(folderSeparators);
    names.push_back(folderEnd == std::string::npos ? path : path.substr(folderEnd + 1));
  }
  return names;
}

}  // namespace run
