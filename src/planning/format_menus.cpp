#include "planning/format_menus.h"

#include <array>
#include <string_view>

#include "planning/track_bytes.h"

namespace planning {
namespace {

constexpr float Stereo = 2.0f;

// The format codes as the digits typed; "6" is a choice of the global menu only
// and is never stored in a track.
constexpr std::string_view FormatsForAll = "123";
constexpr std::string_view FormatsForStereo = "45";
constexpr std::string_view FormatEachTrack = "6";
constexpr std::string_view FormatLinear = "3";
constexpr std::string_view MahoneyVariants = "123";
constexpr std::string_view FullResolution = "1";

struct FormatSuffix {
  std::string_view format;
  std::string_view suffix;
};
constexpr std::array<FormatSuffix, 5> Suffixes{{
    {"1", "_6581"},
    {"2", "_8580"},
    {"3", "_FPGA"},
    {"4", "_6581+8580"},
    {"5", "_8580+6581"},
}};

constexpr std::array<std::string_view, 3> CommonFormatLines{
    "  1  Mahoney fuer SID 6581",
    "  2  Mahoney fuer SID 8580",
    "  3  Linear  fuer FPGASID",
};
constexpr std::array<std::string_view, 2> GlobalStereoLines{
    "  4  Mahoney fuer SID 6581 + 8580 (nur bei Stereotracks, bei Mono nur 6581)",
    "  5  Mahoney fuer SID 8580 + 6581 (nur bei Stereotracks, bei Mono nur 8580)",
};
constexpr std::array<std::string_view, 2> TrackStereoLines{
    "  4  Mahoney fuer SID 6581 + 8580",
    "  5  Mahoney fuer SID 8580 + 6581",
};
constexpr std::string_view EachTrackLine = "  6  fuer jeden 8 Bit-Track individuell festlegen (zum Testen)";
constexpr std::array<std::string_view, 3> VariantLines{
    "  1  256 (von 256) lineare Werte",
    "  2  128 (von 256) lineare Werte",
    "  3   64 (von 256) lineare Werte",
};

void printLine(console::Console& console, std::string_view text) {
  console.printItem(text);
  console.endLine();
}

template <std::size_t N>
void printLines(console::Console& console, const std::array<std::string_view, N>& lines) {
  for (std::string_view line : lines) printLine(console, line);
}

// A question naming a track: the number stands as an item of its own with one
// blank on each side.
void printTrackQuestion(console::Console& console, std::string_view before, int t, std::string_view after) {
  console.printItem(before);
  console.printItem(console::formatSingle(static_cast<float>(t)) + " ");
  console.printItem(after);
  console.endLine();
}

// Waits for a single-digit key out of `accepted`; every other key is dropped
// and nothing is echoed.
std::string waitForDigit(console::Console& console, std::string_view accepted) {
  for (;;) {
    const std::string key = console.pollKey();
    if (key.size() == 1 && accepted.find(key[0]) != std::string_view::npos) return key;
  }
}

std::string suffixOf(std::string_view formatChoice) {
  for (const FormatSuffix& entry : Suffixes) {
    if (entry.format == formatChoice) return std::string(entry.suffix);
  }
  return {};
}

bool isEightBit(const wav::TrackRecord& track) {
  return track.bits == FullDepth;
}
bool isStereo(const wav::TrackRecord& track) {
  return track.channels == Stereo;
}

void askTrackFormat(wav::TrackRecord& track, int t, console::Console& console) {
  console.endLine();
  printTrackQuestion(console, "In welches Format soll Track", t, "konvertiert werden ?");
  printLines(console, CommonFormatLines);
  std::string accepted(FormatsForAll);
  if (isStereo(track)) {
    printLines(console, TrackStereoLines);
    accepted += FormatsForStereo;
  }
  track.chipFormat = waitForDigit(console, accepted);
  // The linear table has a single resolution, so there is nothing to ask.
  if (track.chipFormat == FormatLinear) return;

  console.endLine();
  printTrackQuestion(console, "Welche Mahoney-Tabelle soll fuer Track", t, "verwendet werden ?");
  printLines(console, VariantLines);
  track.mahoneyVariant = waitForDigit(console, MahoneyVariants);
}

}  // namespace

std::string runFormatMenus(wav::TrackTable& tracks, console::Console& console) {
  int eightBitTrackCount = 0;
  bool hasStereoTrack = false;
  for (int t = 1; t <= tracks.trackCount; ++t) {
    tracks[t].chipFormat.clear();
    tracks[t].mahoneyVariant.clear();
    if (isEightBit(tracks[t])) ++eightBitTrackCount;
    if (isStereo(tracks[t])) hasStereoTrack = true;
  }
  // 4-bit tracks are packed the same way whatever the format, so there is
  // nothing to ask.
  if (eightBitTrackCount == 0) return {};

  console.endLine();
  printLine(console, "In welches Format sollen die 8 Bit-Tracks konvertiert werden ?");
  printLines(console, CommonFormatLines);
  std::string accepted(FormatsForAll);
  if (hasStereoTrack) {
    printLines(console, GlobalStereoLines);
    accepted += FormatsForStereo;
  }
  if (eightBitTrackCount > 1) {
    printLine(console, EachTrackLine);
    accepted += FormatEachTrack;
  }
  const std::string formatChoice = waitForDigit(console, accepted);

  if (formatChoice == FormatEachTrack) {
    for (int t = 1; t <= tracks.trackCount; ++t) {
      if (isEightBit(tracks[t])) askTrackFormat(tracks[t], t, console);
    }
    return {};
  }
  for (int t = 1; t <= tracks.trackCount; ++t) {
    tracks[t].chipFormat = formatChoice;
    tracks[t].mahoneyVariant = FullResolution;
  }
  return suffixOf(formatChoice);
}

}  // namespace planning
