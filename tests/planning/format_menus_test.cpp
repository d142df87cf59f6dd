// SPDX-License-Identifier: GPL-3.0-or-later
#include "planning/format_menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "planning/planning_fixtures.h"

namespace planning {
namespace {

using planning_test::makeTracks;
using planning_test::RecordingTerminal;
using planning_test::TrackShape;
using test_support::trimmedRow;

// Mono4 is a 4-bit adjustable mono track at 7819 Hz; Mono8 and Stereo8 are 8-bit tracks at 15638
// Hz, which the menus treat as needing a format choice.
const TrackShape Mono8{1, 15638, 1'000, 8};
const TrackShape Mono4{1, 7819, 1'000, 4, true};
const TrackShape Stereo8{2, 15638, 1'000, 8};

// The expected rows are compared against trimmedRow of the screen, so the leading spaces before
// each option number belong to the expected text.
const std::string GlobalQuestion = "In welches Format sollen die 8 Bit-Tracks konvertiert werden ?";
const std::string Option1 = "  1  Mahoney fuer SID 6581";
const std::string Option2 = "  2  Mahoney fuer SID 8580";
const std::string Option3 = "  3  Linear  fuer FPGASID";
// The global menu's options 4 and 5 carry a note on mono tracks; a single track's menu offers them
// without it.
const std::string GlobalOption4 =
    "  4  Mahoney fuer SID 6581 + 8580 (nur bei Stereotracks, bei Mono nur 6581)";
const std::string GlobalOption5 =
    "  5  Mahoney fuer SID 8580 + 6581 (nur bei Stereotracks, bei Mono nur 8580)";
const std::string GlobalOption6 = "  6  fuer jeden 8 Bit-Track individuell festlegen (zum Testen)";
const std::string TrackOption4 = "  4  Mahoney fuer SID 6581 + 8580";
const std::string TrackOption5 = "  5  Mahoney fuer SID 8580 + 6581";
// The table menu's keys 1, 2 and 3 select Levels256, Levels128 and Levels64, as the per-track
// cases show.
const std::string Variant1 = "  1  256 (von 256) lineare Werte";
const std::string Variant2 = "  2  128 (von 256) lineare Werte";
const std::string Variant3 = "  3   64 (von 256) lineare Werte";

// The terminal is declared before the console, so it is constructed first; the console is
// initialised with it and would otherwise receive an unconstructed terminal.
struct MenuRun {
  explicit MenuRun(std::vector<std::string> keys) : terminal(std::move(keys)) {}

  // Returns the file-name suffix for the chosen format, an empty string when no question was
  // asked, and nullopt when key input ends during a menu.
  std::optional<std::string> run(wav::TrackTable& tracks) { return runFormatMenus(tracks, console); }

  RecordingTerminal terminal;
  console::Console console{terminal};
};

using Format = wav::ChipFormat;
using Resolution = wav::MahoneyResolution;

std::vector<Format> formatsOf(const wav::TrackTable& tracks) {
  std::vector<Format> values;
  // Collects one field per track in the order 1..trackCount, so a whole table compares with a
  // single vector.
  for (int t = 1; t <= tracks.trackCount; ++t) values.push_back(tracks[t].chipFormat);
  return values;
}

std::vector<Resolution> resolutionsOf(const wav::TrackTable& tracks) {
  std::vector<Resolution> values;
  for (int t = 1; t <= tracks.trackCount; ++t) values.push_back(tracks[t].mahoneyResolution);
  return values;
}

// The lines printed from row 1 of a blank screen, as the scrolling print
// region keeps them: the last 23 once the 24th line end has scrolled.
void expectPrintedLines(const console::Screen& screen, const std::vector<std::string>& lines) {
  // At most Rows - 1 lines stay visible because the cursor occupies the row after the last line.
  // For 30 lines with 24 rows, 23 are shown starting at lines[7], and no rows are left blank.
  constexpr int Rows = console::PrintRegionBottom;
  const int shown = std::min<int>(static_cast<int>(lines.size()), Rows - 1);
  const int first = static_cast<int>(lines.size()) - shown;
  for (int row = 1; row <= Rows; ++row) {
    SCOPED_TRACE(row);
    // Rows below the shown lines must be empty.
    const std::string expected = row <= shown ? lines[static_cast<std::size_t>(first + row - 1)] : "";
    EXPECT_EQ(trimmedRow(screen, row), expected);
  }
}

// Keys that are not offered, empty reads and cursor keys are read and dropped; the first offered
// key ends the menu. With one 8-bit track, 6 is not offered. The 4-bit track still receives the
// global format and full resolution.
TEST(FormatMenus, GlobalChoiceAcceptsOnlyTheOfferedKeys) {
  constexpr Resolution Full = Resolution::Levels256;
  const struct {
    const char* what;
    std::vector<TrackShape> tracks;
    std::vector<std::string> keys;
    std::vector<Format> formats;
    std::vector<Resolution> resolutions;
    std::string suffix;
  } cases[] = {
      {"no stereo track: 4 and 5 ignored",
       {Mono8, Mono8},
       {"4", "5", "1"},
       {Format::Sid6581, Format::Sid6581},
       {Full, Full},
       "_6581"},
      {"one 8-bit track: 6 ignored, the 4-bit track gets the choice too",
       {Mono8, Mono4},
       {"6", "2"},
       {Format::Sid8580, Format::Sid8580},
       {Full, Full},
       "_8580"},
      {"choice 4 with a mono and a stereo track",
       {Mono8, Stereo8},
       {"4"},
       {Format::Sid6581And8580, Format::Sid6581And8580},
       {Full, Full},
       "_6581+8580"},
      {"choice 5 with a single stereo track",
       {Stereo8, Mono4},
       {"6", "0", "5"},
       {Format::Sid8580And6581, Format::Sid8580And6581},
       {Full, Full},
       "_8580+6581"},
      {"choice 3", {Mono8, Mono8}, {"3"}, {Format::FpgaSid, Format::FpgaSid}, {Full, Full}, "_FPGA"},
      {"no key yet, other keys and cursor keys are dropped",
       {Mono8},
       {"", "a", std::string(console::KeyEnter), std::string(console::KeyUp), "7", "1"},
       {Format::Sid6581},
       {Full},
       "_6581"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wav::TrackTable tracks = makeTracks(c.tracks);
    MenuRun menus(c.keys);
    EXPECT_EQ(menus.run(tracks), c.suffix);
    EXPECT_EQ(formatsOf(tracks), c.formats);
    EXPECT_EQ(resolutionsOf(tracks), c.resolutions);
    // Every scripted key was read, and none after the accepted one.
    EXPECT_EQ(menus.terminal.readWaits.size(), c.keys.size());
  }
}

// Option 6 appears only with two or more 8-bit tracks, and options 4 and 5 only when an 8-bit
// stereo track exists. The first printed line is blank, and the cursor ends at column 1 of the row
// after the last line.
TEST(FormatMenus, GlobalMenuListsTheOptionsOfTheSituation) {
  const struct {
    const char* what;
    std::vector<TrackShape> tracks;
    std::vector<std::string> lines;
  } cases[] = {
      {"one 8-bit mono track", {Mono8, Mono4}, {"", GlobalQuestion, Option1, Option2, Option3}},
      {"two 8-bit mono tracks",
       {Mono8, Mono8},
       {"", GlobalQuestion, Option1, Option2, Option3, GlobalOption6}},
      {"one 8-bit stereo track",
       {Stereo8},
       {"", GlobalQuestion, Option1, Option2, Option3, GlobalOption4, GlobalOption5}},
      {"mono and stereo at 8 bits",
       {Mono8, Stereo8},
       {"", GlobalQuestion, Option1, Option2, Option3, GlobalOption4, GlobalOption5, GlobalOption6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wav::TrackTable tracks = makeTracks(c.tracks);
    MenuRun menus({"1"});
    EXPECT_TRUE(menus.run(tracks));
    expectPrintedLines(menus.console.screen(), c.lines);
    EXPECT_EQ(menus.console.cursorRow(), static_cast<int>(c.lines.size()) + 1);
    EXPECT_EQ(menus.console.cursorColumn(), 1);
  }
}

// Key input that ends while a menu waits ends the menus at once: nothing comes
// back, the fields stay as the keys before left them, and no key is asked for
// after the end.
TEST(FormatMenus, EndedKeyInputReturnsNothing) {
  // Each case reads one more time than there are keys; that last wait finds no key. After keys 6
  // and 2, track 1 is already Sid8580 but its table was never chosen, so its resolution stays
  // None. Key 3 selects FpgaSid, which asks no table, so the run reaches track 2's menu before
  // ending.
  const struct {
    const char* what;
    std::vector<std::string> keys;
    std::vector<Format> formats;
  } cases[] = {
      {"at the global menu", {"9"}, {Format::None, Format::None}},
      {"at the first track's menu", {"6"}, {Format::None, Format::None}},
      {"at the first track's table", {"6", "2"}, {Format::Sid8580, Format::None}},
      {"at the second track's menu", {"6", "3"}, {Format::FpgaSid, Format::None}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wav::TrackTable tracks = makeTracks({Mono8, Mono8});
    MenuRun menus(c.keys);
    EXPECT_EQ(menus.run(tracks), std::nullopt);
    EXPECT_EQ(menus.terminal.readWaits.size(), c.keys.size() + 1);
    EXPECT_EQ(formatsOf(tracks), c.formats);
    EXPECT_EQ(resolutionsOf(tracks), (std::vector<Resolution>{Resolution::None, Resolution::None}));
  }
}

// With no 8-bit track, no menu is shown and no key is read. The result is an empty suffix, not
// nullopt. The screen stays blank and every field stays None.
TEST(FormatMenus, AllTracksAtFourBitsAskNothing) {
  wav::TrackTable tracks = makeTracks({Mono4, Mono4});
  MenuRun menus({"1"});
  EXPECT_EQ(menus.run(tracks), "");
  EXPECT_TRUE(menus.terminal.readWaits.empty());
  EXPECT_EQ(menus.terminal.showCount, 0);
  EXPECT_TRUE(menus.console.screen().cells == console::Screen{}.cells);
  EXPECT_EQ(menus.console.cursorRow(), 1);
  EXPECT_EQ(formatsOf(tracks), (std::vector<Format>{Format::None, Format::None}));
  EXPECT_EQ(resolutionsOf(tracks), (std::vector<Resolution>{Resolution::None, Resolution::None}));
}

// In the first case, 6 chooses per-track questions and the 4-bit track 1 is skipped. Keys 4 and 5
// are dropped for mono track 2, then 3 picks FpgaSid with no table question. For track 3, 2 picks
// the 8580 and 3 picks Levels64.
TEST(FormatMenus, EachTrackOnItsOwnAsksOnlyWhatTheTrackAllows) {
  const struct {
    const char* what;
    std::vector<TrackShape> tracks;
    std::vector<std::string> keys;
    std::vector<Format> formats;
    std::vector<Resolution> resolutions;
    std::vector<std::string> lines;
  } cases[] = {
      {// Track 2: 4 and 5 are not offered for a mono track, then the linear format.
       // Track 3: format 2 with table 3.
       "4-bit tracks and the linear table's resolution are skipped",
       {Mono4, Mono8, Mono8},
       {"6", "4", "5", "3", "2", "3"},
       {Format::None, Format::FpgaSid, Format::Sid8580},
       {Resolution::None, Resolution::None, Resolution::Levels64},
       {
           "",
           GlobalQuestion,
           Option1,
           Option2,
           Option3,
           GlobalOption6,
           "",
           "In welches Format soll Track 2 konvertiert werden ?",
           Option1,
           Option2,
           Option3,
           "",
           "In welches Format soll Track 3 konvertiert werden ?",
           Option1,
           Option2,
           Option3,
           "",
           "Welche Mahoney-Tabelle soll fuer Track 3 verwendet werden ?",
           Variant1,
           Variant2,
           Variant3,
       }},
      {// Track 1: format 1, table key 4 ignored, table 2. Track 2: format 5, table 1.
       // Thirty lines: the print region has scrolled, keeping the last 23.
       "stereo formats only for stereo tracks",
       {Mono8, Stereo8},
       {"6", "1", "4", "2", "5", "1"},
       {Format::Sid6581, Format::Sid8580And6581},
       {Resolution::Levels128, Resolution::Levels256},
       {
           "",
           GlobalQuestion,
           Option1,
           Option2,
           Option3,
           GlobalOption4,
           GlobalOption5,
           GlobalOption6,
           "",
           "In welches Format soll Track 1 konvertiert werden ?",
           Option1,
           Option2,
           Option3,
           "",
           "Welche Mahoney-Tabelle soll fuer Track 1 verwendet werden ?",
           Variant1,
           Variant2,
           Variant3,
           "",
           "In welches Format soll Track 2 konvertiert werden ?",
           Option1,
           Option2,
           Option3,
           TrackOption4,
           TrackOption5,
           "",
           "Welche Mahoney-Tabelle soll fuer Track 2 verwendet werden ?",
           Variant1,
           Variant2,
           Variant3,
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wav::TrackTable tracks = makeTracks(c.tracks);
    MenuRun menus(c.keys);
    EXPECT_EQ(menus.run(tracks), "");
    // The key count equals the read count, so every scripted key was consumed and nothing was read
    // after the last choice.
    EXPECT_EQ(menus.terminal.readWaits.size(), c.keys.size());
    EXPECT_EQ(formatsOf(tracks), c.formats);
    EXPECT_EQ(resolutionsOf(tracks), c.resolutions);
    expectPrintedLines(menus.console.screen(), c.lines);
  }
}

}  // namespace
}  // namespace planning
