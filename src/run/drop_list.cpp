#include "run/drop_list.h"

#include <algorithm>
#include <cstddef>

namespace run {
namespace {

// Positions are 1-based as in the cut rules; a position outside the text reads
// as no character and matches nothing.
class CommandLine {
 public:
  explicit CommandLine(std::string_view text) : text_(text) {}
  long length() const { return static_cast<long>(text_.size()); }
  bool is(long position, char c) const {
    return position >= 1 && position <= length() && text_[static_cast<std::size_t>(position - 1)] == c;
  }
  bool isFolderEnd(long position) const { return is(position, '\\') || is(position, '/'); }
  std::string range(long from, long to) const {
    from = std::max(from, 1L);
    to = std::min(to, length());
    if (to < from) return {};
    return std::string(text_.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1)));
  }

 private:
  std::string_view text_;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string displayNameOf(const std::string& baseName) {
  std::string name = baseName;
  if (name.size() >= 3 && isDigit(name[0]) && isDigit(name[1]) && name[2] == ' ') name.erase(0, 3);
  // An empty name becomes 28 blanks, every other name exactly 29 characters.
  return (name + std::string(wav::DisplayNameLength - 1, ' ')).substr(0, wav::DisplayNameLength);
}

}  // namespace

std::string splitDropList(std::string_view commandLineText, wav::TrackTable& tracks) {
  const CommandLine line(commandLineText);
  const long length = line.length();
  std::string sourceFolder;
  tracks.trackCount = 0;
  long scanPos = 0;
  long pathStart = 1;  // the character after the space that ended the previous path

  while (true) {
    // The split point: the first dot, or three places before a drive colon.
    do {
      ++scanPos;
    } while (!line.is(scanPos, '.') && !line.is(scanPos + 3, ':') && scanPos < length);

    long endPos = scanPos;
    if (scanPos < length) {
      do {
        ++endPos;
      } while (!line.is(endPos, ' ') && endPos < length);
    }

    // The folder end may lie in an earlier path; all tracks are read from the first
    // path's folder anyway. Without any separator the path starts its own name.
    long slashPos = scanPos;
    do {
      --slashPos;
    } while (slashPos >= 1 && !line.isFolderEnd(slashPos));
    if (slashPos < 1) slashPos = pathStart - 1;

    if (tracks.trackCount == 0) sourceFolder = line.range(1, slashPos);

    const long endsWithSpace = line.is(endPos, ' ') ? 1 : 0;
    const std::string baseName = line.range(slashPos + 1, scanPos - 1);

    ++tracks.trackCount;
    wav::TrackRecord& track = tracks[tracks.trackCount];
    track.extension = line.range(scanPos, endPos - endsWithSpace);
    track.fileName = baseName;
    track.displayName = displayNameOf(baseName);

    if (tracks.trackCount >= wav::MaxTracks || endPos >= length) break;
    scanPos = endPos;
    pathStart = endPos + 1;
  }
  return sourceFolder;
}

}  // namespace run
