// The drop list on arbitrary command lines: the input is the joined command line
// as it is, any byte included.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "run/drop_list.h"
#include "run/run_flow.h"
#include "wav/track_table.h"

namespace {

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string commandLine(reinterpret_cast<const char*>(data), size);
  wav::TrackTable tracks;
  tracks.trackCount = -1;
  const std::string sourceFolder = run::splitDropList(commandLine, tracks);

  FUZZ_CHECK(tracks.trackCount >= 0 && tracks.trackCount <= wav::MaxTracks);
  if (!commandLine.empty()) FUZZ_CHECK(tracks.trackCount >= 1);

  // The folder is the first path's text up to its last separator.
  FUZZ_CHECK(commandLine.starts_with(sourceFolder));
  FUZZ_CHECK(sourceFolder.empty() || sourceFolder.back() == '/' || sourceFolder.back() == '\\');

  for (int t = 1; t <= tracks.trackCount; ++t) {
    const wav::TrackRecord& track = tracks[t];
    const std::string path = track.fileName + track.extension;
    // Every track is a piece of the command line, cut where a path ends.
    FUZZ_CHECK(commandLine.find(path) != std::string::npos);
    // A path ends at the first space after its split point. The split point itself
    // may be a space (three places before a drive colon), so only the first
    // character of the extension can be one.
    FUZZ_CHECK(track.extension.find(' ', 1) == std::string::npos);
    if (t == 1) FUZZ_CHECK(commandLine.starts_with(sourceFolder + path));

    const std::string stem = expectedDisplayStem(track.fileName);
    if (stem.empty()) {
      FUZZ_CHECK(track.displayName.size() == wav::DisplayNameLength - 1 && isBlank(track.displayName));
    } else {
      FUZZ_CHECK(track.displayName.size() == wav::DisplayNameLength);
      FUZZ_CHECK(track.displayName.starts_with(stem.substr(0, wav::DisplayNameLength)));
    }
  }

  // Splitting the same text again gives the same tracks: nothing is carried over
  // from a table that was used before.
  wav::TrackTable again;
  for (int t = 1; t <= wav::MaxTracks; ++t) again[t].fileName = "left over";
  FUZZ_CHECK(run::splitDropList(commandLine, again) == sourceFolder);
  FUZZ_CHECK(again.trackCount == tracks.trackCount);
  for (int t = 1; t <= tracks.trackCount; ++t) {
    FUZZ_CHECK(again[t].fileName == tracks[t].fileName && again[t].extension == tracks[t].extension &&
               again[t].displayName == tracks[t].displayName);
  }

  // Arguments cut at NUL bytes join back to the same text with single spaces.
  std::vector<std::string> arguments(1);
  for (char c : commandLine) {
    if (c == '\0') {
      arguments.emplace_back();
    } else {
      arguments.back().push_back(c);
    }
  }
  std::string expectedJoin;
  for (char c : commandLine) expectedJoin.push_back(c == '\0' ? ' ' : c);
  FUZZ_CHECK(run::joinCommandLine(arguments) == expectedJoin);
  return 0;
}
