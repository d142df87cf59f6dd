// SPDX-License-Identifier: GPL-3.0-or-later
// The drop list on arbitrary argument lists: a control byte, then the arguments
// cut at NUL bytes, any other byte included. Bit 0 of the control byte takes the
// folder separators of Windows, otherwise those of POSIX systems.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "fuzz_support.h"
#include "run/drop_list.h"
#include "wav/track_table.h"

namespace {

constexpr int WindowsBit = 0x01;

bool isBlank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

// The display name left after the track-number prefix rule, before padding.
std::string expectedDisplayStem(const std::string& fileName) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (fileName.size() >= 3 && digit(fileName[0]) && digit(fileName[1]) && fileName[2] == ' ')
    return fileName.substr(3);
  return fileName;
}

std::size_t characterCount(const std::string& text) {
  return console::nameCharacters(text).size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader input(fuzz::Bytes(data, size));
  const std::string_view separators = (input.byte() & WindowsBit) != 0 ? "\\/:" : "/";
  std::vector<std::string> arguments(1);
  for (const std::uint8_t byte : input.rest()) {
    if (byte == 0) {
      arguments.emplace_back();
    } else {
      arguments.back().push_back(static_cast<char>(byte));
    }
  }
  std::vector<std::string> paths;
  for (const std::string& argument : arguments) {
    if (!argument.empty()) paths.push_back(argument);
  }

  wav::TrackTable tracks;
  tracks.trackCount = -1;
  const std::string sourceFolder = run::buildDropList(arguments, separators, tracks);

  // Every path that is not empty is a track, up to the limit, in order.
  FUZZ_CHECK(tracks.trackCount == static_cast<int>(std::min<std::size_t>(paths.size(), wav::MaxTracks)));
  FUZZ_CHECK(sourceFolder == (tracks.trackCount > 0 ? tracks[1].folder : std::string()));

  for (int t = 1; t <= tracks.trackCount; ++t) {
    const wav::TrackRecord& track = tracks[t];
    // The file read is the path exactly as it was dropped.
    FUZZ_CHECK(track.folder + track.fileName + track.extension == paths[static_cast<std::size_t>(t - 1)]);
    FUZZ_CHECK(track.folder.empty() || separators.find(track.folder.back()) != std::string_view::npos);
    FUZZ_CHECK(track.fileName.find_first_of(separators) == std::string::npos);
    // The extension runs from the name's last dot: it holds no other, and a
    // name without an extension has no dot at all.
    FUZZ_CHECK(track.extension.empty() || track.extension.front() == '.');
    FUZZ_CHECK(track.extension.find('.', 1) == std::string::npos);
    FUZZ_CHECK(!track.extension.empty() || track.fileName.find('.') == std::string::npos);
    FUZZ_CHECK(track.extension.find_first_of(separators) == std::string::npos);

    // 29 characters, whatever bytes they take; an empty name is 28 blanks.
    const std::string stem = expectedDisplayStem(track.fileName);
    if (stem.empty()) {
      FUZZ_CHECK(track.displayName == std::string(wav::DisplayNameLength - 1, ' '));
    } else {
      FUZZ_CHECK(characterCount(track.displayName) == wav::DisplayNameLength);
      FUZZ_CHECK(console::nameOnScreen(track.displayName).size() == wav::DisplayNameLength);
      const std::size_t kept = track.displayName.find_last_not_of(' ') + 1;
      FUZZ_CHECK(stem.starts_with(track.displayName.substr(0, kept)) || isBlank(track.displayName));
      if (characterCount(stem) <= wav::DisplayNameLength) FUZZ_CHECK(track.displayName.starts_with(stem));
    }
  }

  // The same arguments again give the same tracks: nothing is carried over from a
  // table that was used before.
  wav::TrackTable again;
  for (int t = 1; t <= wav::MaxTracks; ++t) again[t].fileName = "left over";
  FUZZ_CHECK(run::buildDropList(arguments, separators, again) == sourceFolder);
  FUZZ_CHECK(again.trackCount == tracks.trackCount);
  for (int t = 1; t <= tracks.trackCount; ++t) {
    FUZZ_CHECK(again[t].folder == tracks[t].folder && again[t].fileName == tracks[t].fileName &&
               again[t].extension == tracks[t].extension && again[t].displayName == tracks[t].displayName);
  }
  return 0;
}
