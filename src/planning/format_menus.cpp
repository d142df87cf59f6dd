// SPDX-License-Identifier: GPL-3.0-or-later
#include "planning/format_menus.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "console/text_forms.h"
#include "rules/c64_rules.h"

namespace planning {
namespace {

// The keys of the format menus; "6" is a choice of the global menu only.
constexpr std::string_view FormatsForAll = "123";
constexpr std::string_view FormatsForStereo = "45";
constexpr char FormatEachTrack = '6';
constexpr std::string_view ResolutionKeys = "123";

// What the keys stand for: a key becomes its value here and nowhere else.
struct FormatKey {
  char key;
  wav::ChipFormat format;
};
constexpr std::array<FormatKey, 5> FormatByKey{{
    {'1', wav::ChipFormat::Sid6581},
    {'2', wav::ChipFormat::Sid8580},
    {'3', wav::ChipFormat::FpgaSid},
    {'4', wav::ChipFormat::Sid6581And8580},
    {'5', wav::ChipFormat::Sid8580And6581},
}};
struct ResolutionKey {
  char key;
  wav::MahoneyResolution resolution;
};
constexpr std::array<ResolutionKey, 3> ResolutionByKey{{
    {'1', wav::MahoneyResolution::Levels256},
    {'2', wav::MahoneyResolution::Levels128},
    {'3', wav::MahoneyResolution::Levels64},
}};

template <std::size_t N>
void printLines(console::Console& console, const std::array<texts::Text, N>& lines) {
  for (std::string_view line : lines) console::printLine(console, line);
}

// A question naming a track: the number stands as an item of its own with one
// blank on each side.
void printTrackQuestion(console::Console& console, const texts::AroundItem& question, int t) {
  console.printItem(question.before);
  console.printItem(console::formatSingle(static_cast<float>(t)) + " ");
  console.printItem(question.after);
  console.endLine();
}

// Waits for a single-digit key out of `accepted`; every other key is dropped
// and nothing is echoed. Nullopt when key input ended first.
std::optional<char> waitForDigit(console::Console& console, std::string_view accepted) {
  for (;;) {
    const std::optional<std::string> key = console.pollKey();
    if (!key) return std::nullopt;
    if (key->size() == 1 && accepted.find((*key)[0]) != std::string_view::npos) return (*key)[0];
  }
}

// The key of `format` in the menus; '\0' for None.
char keyOfFormat(wav::ChipFormat format) {
  for (const FormatKey& entry : FormatByKey) {
    if (entry.format == format) return entry.key;
  }
  return '\0';
}

char keyOfResolution(wav::MahoneyResolution resolution) {
  for (const ResolutionKey& entry : ResolutionByKey) {
    if (entry.resolution == resolution) return entry.key;
  }
  return '\0';
}

// The answer's key where the menu offers it, else the person's.
std::optional<char> answerOrWait(console::Console& console, std::string_view accepted, char answer) {
  if (answer != '\0' && accepted.find(answer) != std::string_view::npos) return answer;
  return waitForDigit(console, accepted);
}

// Only keys out of FormatByKey reach here.
wav::ChipFormat formatOfKey(char key) {
  for (const FormatKey& entry : FormatByKey) {
    if (entry.key == key) return entry.format;
  }
  return wav::ChipFormat::None;
}

// Only keys out of ResolutionByKey reach here.
wav::MahoneyResolution resolutionOfKey(char key) {
  for (const ResolutionKey& entry : ResolutionByKey) {
    if (entry.key == key) return entry.resolution;
  }
  return wav::MahoneyResolution::None;
}

std::string_view suffixOf(wav::ChipFormat format) {
  switch (format) {
    case wav::ChipFormat::None:
      return "";
    case wav::ChipFormat::Sid6581:
      return "_6581";
    case wav::ChipFormat::Sid8580:
      return "_8580";
    case wav::ChipFormat::FpgaSid:
      return "_FPGA";
    case wav::ChipFormat::Sid6581And8580:
      return "_6581+8580";
    case wav::ChipFormat::Sid8580And6581:
      return "_8580+6581";
  }
  return "";
}

bool isEightBit(const wav::TrackRecord& track) {
  return track.bits == rules::FullBits;
}
bool isStereo(const wav::TrackRecord& track) {
  return track.channels == rules::StereoChannels;
}

// False when key input ended before both answers came.
bool askTrackFormat(wav::TrackRecord& track, int t, console::Console& console,
                    const TrackFormatAnswer* answer) {
  const texts::FormatMenuWords& words = console.texts().formatMenu;
  console.endLine();
  printTrackQuestion(console, words.questionForTrack, t);
  printLines(console, words.commonChoices);
  std::string accepted(FormatsForAll);
  if (isStereo(track)) {
    printLines(console, words.stereoChoicesForTrack);
    accepted += FormatsForStereo;
  }
  const std::optional<char> format =
      answerOrWait(console, accepted, answer ? keyOfFormat(answer->format) : '\0');
  if (!format) return false;
  track.chipFormat = formatOfKey(*format);
  // The linear table has a single resolution, so there is nothing to ask.
  if (track.chipFormat == wav::ChipFormat::FpgaSid) return true;

  console.endLine();
  printTrackQuestion(console, words.tableQuestion, t);
  printLines(console, words.tableChoices);
  const std::optional<char> resolution =
      answerOrWait(console, ResolutionKeys, answer ? keyOfResolution(answer->resolution) : '\0');
  if (!resolution) return false;
  track.mahoneyResolution = resolutionOfKey(*resolution);
  return true;
}

}  // namespace

std::optional<std::string> runFormatMenus(wav::TrackTable& tracks, console::Console& console,
                                          const PlanAnswers& answers) {
  int eightBitTrackCount = 0;
  bool hasStereoTrack = false;
  for (int t = 1; t <= tracks.trackCount; ++t) {
    tracks[t].chipFormat = wav::ChipFormat::None;
    tracks[t].mahoneyResolution = wav::MahoneyResolution::None;
    if (isEightBit(tracks[t])) ++eightBitTrackCount;
    if (isStereo(tracks[t])) hasStereoTrack = true;
  }
  // 4-bit tracks are packed the same way whatever the format, so there is
  // nothing to ask.
  if (eightBitTrackCount == 0) return std::string();

  const texts::FormatMenuWords& words = console.texts().formatMenu;
  console.endLine();
  console::printLine(console, words.questionForAll);
  printLines(console, words.commonChoices);
  std::string accepted(FormatsForAll);
  if (hasStereoTrack) {
    printLines(console, words.stereoChoicesForAll);
    accepted += FormatsForStereo;
  }
  if (eightBitTrackCount > 1) {
    console::printLine(console, words.eachTrackChoice);
    accepted += FormatEachTrack;
  }
  const char answered = answers.formatForAll              ? keyOfFormat(*answers.formatForAll)
                        : !answers.formatByTrack.empty() ? FormatEachTrack
                                                         : '\0';
  const std::optional<char> choice = answerOrWait(console, accepted, answered);
  if (!choice) return std::nullopt;

  if (*choice == FormatEachTrack) {
    for (int t = 1; t <= tracks.trackCount; ++t) {
      const auto given = std::ranges::find(answers.formatByTrack, t, &TrackFormatAnswer::track);
      const TrackFormatAnswer* answer = given != answers.formatByTrack.end() ? &*given : nullptr;
      if (isEightBit(tracks[t]) && !askTrackFormat(tracks[t], t, console, answer)) return std::nullopt;
    }
    return std::string();
  }
  const wav::ChipFormat format = formatOfKey(*choice);
  for (int t = 1; t <= tracks.trackCount; ++t) {
    tracks[t].chipFormat = format;
    tracks[t].mahoneyResolution = wav::MahoneyResolution::Levels256;
  }
  return std::string(suffixOf(format));
}

std::vector<std::string_view> fileNameSuffixes() {
  std::vector<std::string_view> suffixes;
  for (wav::ChipFormat format :
       {wav::ChipFormat::None, wav::ChipFormat::Sid6581, wav::ChipFormat::Sid8580, wav::ChipFormat::FpgaSid,
        wav::ChipFormat::Sid6581And8580, wav::ChipFormat::Sid8580And6581})
    suffixes.push_back(suffixOf(format));
  return suffixes;
}

}  // namespace planning
