// SPDX-License-Identifier: GPL-3.0-or-later
#include "planning/track_list_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "planning/planning_fixtures.h"
#include "planning/track_bytes.h"
#include "rules/c64_rules.h"

namespace planning {
namespace {

using planning_test::makeTracks;
using planning_test::RecordingTerminal;
using planning_test::TrackShape;
using test_support::trimmedRow;

// The first TrackShape field; the list shows 1 as "Mono" and 2 as "Stereo", as rows 3 and 4 of the
// first test prove.
constexpr float Mono = 1;
constexpr float Stereo = 2;
const std::string Enter(console::KeyEnter);
const std::string Up(console::KeyUp);
const std::string Down(console::KeyDown);
const std::string Left(console::KeyLeft);
const std::string Right(console::KeyRight);

// The three help rows under the total are expected verbatim, and the Enter row appears only while
// the total fits.
const std::string HelpMove = "Mit Cursor hoch/runter zum naechsten einstellbaren Track springen";
const std::string HelpToggle = "Mit Cursor links/rechts zwischen 8 und 4 Bit wechseln";
const std::string HelpEnter = "Mit Enter Einstellung beenden und mit Konvertierung fortfahren";
// The byte column starts at column 65, so trimmedRow of the rule and total rows begins with
// exactly these 64 blanks.
const std::string ByteColumnIndent(64, ' ');

// An 8-bit mono track the cursor may stand on and whose bits Left and Right toggle; its rate shows
// in the row as " 7819 Hz".
TrackShape adjustable(std::int64_t dataSize) {
  return {Mono, 7819, dataSize, 8, true};
}
// A track the editor lists but the cursor never reaches, so its bits and size stay as given.
TrackShape fixedMono(std::int64_t dataSize) {
  return {Mono, 15638, dataSize, 8, false};
}

// One run of the editor against scripted keys. When the script runs out while
// the editor still waits, the editor returns false and the run ends at the
// prompt, as the run flow ends it; `leftByEnter` tells the two apart.
struct EditorRun {
  explicit EditorRun(std::vector<std::string> keys) : terminal(std::move(keys)) {}

  // adjustableCount is passed apart from the table; the tests give the number of adjustable flags
  // in it, and 0 makes the editor draw once and return without reading a key.
  void run(wav::TrackTable& tracks, int adjustableCount) {
    leftByEnter = runTrackListEditor(tracks, adjustableCount, console);
    if (!leftByEnter) console.showEndPrompt();
  }
  const console::Screen& screen() const { return console.screen(); }

  // Hands out the scripted keys and records what the tests inspect: every forced screen, including
  // the end prompt, each read wait, the show count and the last shown screen.
  RecordingTerminal terminal;
  // Declared after terminal because members are built in declaration order and the console is
  // built on the terminal.
  console::Console console{terminal};
  bool leftByEnter = false;
};

// The track whose row carries both cursor markers, or 0 when none does.
int markedTrack(const console::Screen& screen, int trackCount) {
  // Track t sits on screen row t + 2, below the two rows above the list; the markers are '>' in
  // column 1 and '<' in column 79.
  for (int t = 1; t <= trackCount; ++t) {
    const int row = t + 2;
    if (screen.at(row, 1).code == '>' && screen.at(row, 79).code == '<') return t;
  }
  return 0;
}

// Track 1 is the first adjustable track, so row 3 carries the cursor markers and serves to check
// every field of a row.
TEST(TrackListEditor, RowsFollowTheColumnsOfTheRowTable) {
  wav::TrackTable tracks = makeTracks({
      {Mono, 7819, 10'001, 8, true, "Intro", "00:08"},
      {Stereo, 15638, 200'000, 8, false, "Finale", "01:05"},
      {Mono, 5864, 1'000, 8, true, "Leise", "00:00"},
  });
  EditorRun editor({Enter});
  editor.run(tracks, 2);
  ASSERT_TRUE(editor.leftByEnter);

  // Each cell must start where the previous one ended, and the last ends at column 80, so a
  // shifted or widened field fails the position check or the text check.
  const struct {
    int column;
    std::string text;
  } cells[] = {
      {1, ">"},   {2, "01"},        {4, " "},       {5, "Intro" + std::string(24, ' ')},
      {34, "  "}, {36, "00:08"},    {41, " "},      {42, "Mono  "},
      {48, " 8"}, {50, " Bit, "},   {56, " 7819"},  {61, " Hz"},
      {64, " "},  {65, "   10002"}, {73, " Bytes"}, {79, "<"},
      {80, " "},
  };
  const std::string row3 = editor.screen().rowBytes(3);
  int nextColumn = 1;
  for (const auto& cell : cells) {
    SCOPED_TRACE(cell.column);
    EXPECT_EQ(cell.column, nextColumn) << "the table must cover every column";
    // Columns are 1-based and substr is 0-based, hence the -1.
    EXPECT_EQ(row3.substr(static_cast<std::size_t>(cell.column - 1), cell.text.size()), cell.text);
    nextColumn = cell.column + static_cast<int>(cell.text.size());
  }

  // Unmarked rows hold a blank in columns 1 and 79; the stereo track's even 200000 bytes show as
  // they are, while Intro's odd 10001 showed as 10002.
  EXPECT_EQ(editor.screen().rowBytes(4),
            " 02 Finale                         01:05 Stereo 8 Bit, 15638 Hz   200000 Bytes  ");
  EXPECT_EQ(editor.screen().rowBytes(5),
            " 03 Leise                          00:00 Mono   8 Bit,  5864 Hz     1000 Bytes  ");
  EXPECT_EQ(trimmedRow(editor.screen(), 6), ByteColumnIndent + "--------");
  // The total sums the shown sizes, 10002 + 200000 + 1000 = 211002, so the rounded-up size of the
  // odd track is what counts.
  EXPECT_EQ(trimmedRow(editor.screen(), 7), ByteColumnIndent + "  211002 Bytes");
  EXPECT_EQ(trimmedRow(editor.screen(), 8), "");
  EXPECT_EQ(trimmedRow(editor.screen(), 9), HelpMove);
  EXPECT_EQ(trimmedRow(editor.screen(), 10), HelpToggle);
  EXPECT_EQ(trimmedRow(editor.screen(), 11), HelpEnter);
  // The format menus go on from the row under the Enter line.
  EXPECT_EQ(editor.console.cursorRow(), 12);
  EXPECT_EQ(editor.console.cursorColumn(), 1);
}

TEST(TrackListEditor, FourteenTracksFillRowsThreeToTwentyTwoBelowTheHeader) {
  // wav::MaxTracks fixed tracks with only the fifth adjustable, so the cursor starts on track 5,
  // row 7.
  std::vector<TrackShape> shapes(wav::MaxTracks, fixedMono(1'000));
  shapes[4] = adjustable(1'000);
  wav::TrackTable tracks = makeTracks(shapes);
  EditorRun editor({Enter});
  // Two lines and one summary line per track are printed before the editor runs; the list still
  // begins at row 3 and overwrites the summary lines, while rows 1 and 2 remain.
  editor.console.printItem("Header");
  editor.console.endLine();
  editor.console.printItem("Ruler");
  editor.console.endLine();
  for (int t = 1; t <= wav::MaxTracks; ++t) {
    editor.console.printItem("Groesse: summary line " + std::to_string(t));
    editor.console.endLine();
  }
  editor.run(tracks, 1);
  ASSERT_TRUE(editor.leftByEnter);

  const console::Screen& screen = editor.screen();
  EXPECT_EQ(trimmedRow(screen, 1), "Header");
  EXPECT_EQ(trimmedRow(screen, 2), "Ruler");
  for (int t = 1; t <= wav::MaxTracks; ++t) {
    SCOPED_TRACE(t);
    const std::string number = (t < 10 ? "0" : "") + std::to_string(t);
    const std::string row = screen.rowBytes(t + 2);
    EXPECT_EQ(row.substr(0, 3), (t == 5 ? ">" : " ") + number);
    // From 0-based index 64, fifteen characters: the eight-wide byte field, " Bytes" and the
    // marker column 79.
    EXPECT_EQ(row.substr(64, 15), "    1000 Bytes" + std::string(t == 5 ? "<" : " "));
  }
  EXPECT_EQ(trimmedRow(screen, 17), ByteColumnIndent + "--------");
  // Fourteen tracks of 1000 bytes give 14000; rule, total, blank row and three help rows fill rows
  // 17 to 22, and the cursor is left on row 23.
  EXPECT_EQ(trimmedRow(screen, 18), ByteColumnIndent + "   14000 Bytes");
  EXPECT_EQ(trimmedRow(screen, 19), "");
  EXPECT_EQ(trimmedRow(screen, 20), HelpMove);
  EXPECT_EQ(trimmedRow(screen, 21), HelpToggle);
  EXPECT_EQ(trimmedRow(screen, 22), HelpEnter);
  EXPECT_EQ(editor.console.cursorRow(), 23);
}

TEST(TrackListEditor, EnterLeavesOnlyWhileTheTotalFitsTheImage) {
  const struct {
    std::int64_t total;
    int colour;
    bool enterLineShown;
    bool leavesOnEnter;
  } cases[] = {
      {rules::SampleAreaSize, console::DefaultForeground, true, true},
      {rules::SampleAreaSize + 1, console::WarningForeground, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    // The first track is 1000 bytes and the second makes up the rest, so the table total is
    // exactly c.total: SampleAreaSize fits, one byte more does not.
    wav::TrackTable tracks = makeTracks({adjustable(1'000), fixedMono(c.total - 1'000)});
    EditorRun editor({Enter});
    editor.run(tracks, 1);
    EXPECT_EQ(editor.leftByEnter, c.leavesOnEnter);

    // The drawing the first key was read against; rows 3 and 4 hold the tracks.
    ASSERT_FALSE(editor.terminal.forcedScreens.empty());
    const console::Screen& drawn = editor.terminal.forcedScreens.front();
    const std::string totalText = std::to_string(c.total) + " Bytes";  // eight digits fill the column
    EXPECT_EQ(trimmedRow(drawn, 6), ByteColumnIndent + totalText);
    // Only the total's digits and " Bytes", columns 65 to 78, take the colour; the rule above it
    // and the help rows stay in the default colour.
    for (int column = 65; column <= 78; ++column)
      EXPECT_EQ(drawn.at(6, column).foreground, c.colour) << column;
    EXPECT_EQ(drawn.at(5, 65).foreground, console::DefaultForeground);
    EXPECT_EQ(drawn.at(8, 1).foreground, console::DefaultForeground);
    // With two tracks the help rows are 8 to 10; the Enter row stays empty while the total is
    // over.
    EXPECT_EQ(trimmedRow(drawn, 10), c.enterLineShown ? HelpEnter : "");

    if (!c.leavesOnEnter) {
      // Enter was taken and the list drawn again, unchanged, before the next
      // key was awaited; without a redraw the next screen shown would be the
      // end prompt.
      ASSERT_EQ(editor.terminal.forcedScreens.size(), 3u);
      EXPECT_TRUE(editor.terminal.forcedScreens[1].cells == drawn.cells);
    }
  }
}

TEST(TrackListEditor, ToggleBackAndForthRestoresTheListAndBlanksTheEnterLine) {
  // At 8 bits 17,000,000 bytes do not fit, at 4 bits 16,000,000 do.
  wav::TrackTable tracks = makeTracks({adjustable(2'000'000), fixedMono(15'000'000)});
  // Left halves the adjustable track and Right brings it back; the script then runs out, so the
  // run ends at the end prompt.
  EditorRun editor({Left, Right});
  editor.run(tracks, 1);
  ASSERT_EQ(editor.terminal.forcedScreens.size(), 4u);  // three drawings, then the end prompt
  const console::Screen& over = editor.terminal.forcedScreens[0];
  const console::Screen& fits = editor.terminal.forcedScreens[1];
  const console::Screen& overAgain = editor.terminal.forcedScreens[2];

  EXPECT_EQ(trimmedRow(over, 10), "");
  // At 4 bits the 2,000,000 data bytes show as 1000000, and the row keeps the cursor marker.
  EXPECT_EQ(trimmedRow(fits, 3).substr(47, 8), " 4 Bit, ");
  EXPECT_EQ(trimmedRow(fits, 3).substr(64), " 1000000 Bytes<");
  EXPECT_EQ(trimmedRow(fits, 6), ByteColumnIndent + "16000000 Bytes");
  EXPECT_EQ(fits.at(6, 65).foreground, console::DefaultForeground);
  EXPECT_EQ(trimmedRow(fits, 10), HelpEnter);
  // The blanks must wipe the Enter line the previous drawing left.
  EXPECT_TRUE(overAgain.cells == over.cells);
  EXPECT_EQ(overAgain.at(6, 65).foreground, console::WarningForeground);

  // Two toggles leave the track entry with its original bits, data size and reserved size.
  EXPECT_EQ(tracks[1].bits, 8.0f);
  EXPECT_EQ(tracks[1].dataBytes, 2'000'000);
  EXPECT_EQ(tracks[1].reservedBytes, 2'000'000);
}

TEST(TrackListEditor, LeftAndRightBothToggleTheBits) {
  const struct {
    std::vector<std::string> keys;
    float bits;
  } cases[] = {
      {{Left}, 4},
      {{Right}, 4},
      {{Left, Right}, 8},
      {{Right, Right, Left}, 4},
  };
  // Every Left or Right press toggles, so an odd number of presses ends at 4 bits and an even
  // number at 8.
  for (const auto& c : cases) {
    wav::TrackTable tracks = makeTracks({adjustable(10'000)});
    std::vector<std::string> keys = c.keys;
    keys.push_back(Enter);
    EditorRun editor(keys);
    editor.run(tracks, 1);
    ASSERT_TRUE(editor.leftByEnter);
    EXPECT_EQ(tracks[1].bits, c.bits) << c.keys.size();
  }
}

TEST(TrackListEditor, OddFourBitTrackBeforeStereoKeepsTheStereoTrackEven) {
  wav::TrackTable tracks = makeTracks({adjustable(10'001), {Stereo, 7819, 1'000, 8, false}});
  EditorRun editor({Left, Enter});
  editor.run(tracks, 1);
  ASSERT_TRUE(editor.leftByEnter);

  // 10001 bytes at 4 bits: the data rounds up to 5001 and the reserved size to the even 5002; the
  // stereo track after it keeps its 1000 bytes.
  EXPECT_EQ(tracks[1].bits, 4.0f);
  EXPECT_EQ(tracks[1].dataBytes, 5'001);
  EXPECT_EQ(tracks[1].reservedBytes, 5'002);
  EXPECT_EQ(tracks[2].reservedBytes, 1'000);
  EXPECT_EQ(editor.screen().rowBytes(3).substr(64, 15), "    5002 Bytes<");
  // The total adds reserved sizes: 5002 + 1000 = 6002.
  EXPECT_EQ(trimmedRow(editor.screen(), 6), ByteColumnIndent + "    6002 Bytes");
}

TEST(TrackListEditor, CursorStandsOnlyOnAdjustableTracksAndWraps) {
  const struct {
    const char* what;
    std::vector<bool> adjustableTracks;
    std::vector<std::string> keys;  // Enter is added at the end
    // The marked track in each drawing: the first drawing plus one per arrow key, since leaving on
    // Enter draws nothing more. In the first case Down goes 1 to 3, wraps to 1, Up wraps to 3 and
    // returns to 1; with one adjustable track each arrow still redraws.
    std::vector<int> cursorPerDrawing;
  } cases[] = {
      {"skips fixed tracks and wraps both ways",
       {true, false, true, false},
       {Down, Down, Up, Up},
       {1, 3, 1, 3, 1}},
      {"starts on the first adjustable track", {false, false, true, true}, {Down, Down}, {3, 4, 3}},
      {"a single adjustable track keeps the cursor", {false, true, false}, {Up, Down}, {2, 2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TrackShape> shapes;
    for (bool isAdjustable : c.adjustableTracks)
      shapes.push_back(isAdjustable ? adjustable(100) : fixedMono(100));
    wav::TrackTable tracks = makeTracks(shapes);
    std::vector<std::string> keys = c.keys;
    keys.push_back(Enter);
    EditorRun editor(keys);
    int adjustableCount = 0;
    // The count passed to the editor comes from the same flags the tracks were built from.
    for (bool isAdjustable : c.adjustableTracks) adjustableCount += isAdjustable ? 1 : 0;
    editor.run(tracks, adjustableCount);
    ASSERT_TRUE(editor.leftByEnter);

    std::vector<int> cursors;
    for (const console::Screen& screen : editor.terminal.forcedScreens) {
      cursors.push_back(markedTrack(screen, tracks.trackCount));
    }
    EXPECT_EQ(cursors, c.cursorPerDrawing);
  }
}

TEST(TrackListEditor, TogglesReachTheTrackUnderTheCursor) {
  // Down skips the fixed track 2 and lands on track 3, so Left changes only that track.
  wav::TrackTable tracks = makeTracks({adjustable(100), fixedMono(100), adjustable(100)});
  EditorRun editor({Down, Left, Enter});
  editor.run(tracks, 2);
  ASSERT_TRUE(editor.leftByEnter);
  EXPECT_EQ(tracks[1].bits, 8.0f);
  EXPECT_EQ(tracks[2].bits, 8.0f);
  EXPECT_EQ(tracks[3].bits, 4.0f);
}

TEST(TrackListEditor, WithoutAdjustableTracksTheListIsShownOnceAndNoKeyIsRead) {
  const struct {
    std::int64_t secondTrackSize;
    int colour;
  } cases[] = {
      {1'000, console::DefaultForeground},
      {rules::SampleAreaSize, console::WarningForeground},  // over by the first track's 100 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secondTrackSize);
    wav::TrackTable tracks = makeTracks({fixedMono(100), fixedMono(c.secondTrackSize)});
    EditorRun editor({Enter});
    editor.run(tracks, 0);
    // With nothing to adjust the editor returns true without reading a key: no wait is recorded
    // and the scripted Enter stays unused.
    EXPECT_TRUE(editor.leftByEnter);
    EXPECT_TRUE(editor.terminal.readWaits.empty());
    EXPECT_EQ(editor.terminal.keys.size(), 1u);

    const console::Screen& screen = editor.screen();
    for (int row = 3; row <= 4; ++row) {
      EXPECT_EQ(screen.at(row, 1).code, ' ');
      EXPECT_EQ(screen.at(row, 79).code, ' ');
    }
    EXPECT_EQ(trimmedRow(screen, 5), ByteColumnIndent + "--------");
    EXPECT_EQ(screen.at(6, 65).foreground, c.colour);
    // The list ends with the rule and total; no help rows follow, and the cursor sits on row 7
    // right under the total.
    for (int row = 7; row <= 10; ++row) EXPECT_EQ(trimmedRow(screen, row), "") << row;
    EXPECT_EQ(editor.console.cursorRow(), 7);
    // Sizes stay as given, even when the total is over.
    EXPECT_EQ(tracks[2].reservedBytes, c.secondTrackSize);
  }
}

TEST(TrackListEditor, OtherKeysChangeNothingAndCauseNoRedraw) {
  wav::TrackTable tracks = makeTracks({adjustable(100), adjustable(100)});
  // A letter, escape, a two-byte string, an empty string, a digit and a space, none of them a key
  // the editor acts on.
  const std::vector<std::string> keys = {"a", "\x1b", std::string("\0;", 2), "", "1", " ", Enter};
  EditorRun editor(keys);
  editor.run(tracks, 2);
  ASSERT_TRUE(editor.leftByEnter);
  // Every key, Enter included, was read with a wait, yet only the first drawing was shown and the
  // screen still equals it, so ignored keys neither redraw nor change a track.
  EXPECT_EQ(editor.terminal.readWaits.size(), keys.size());
  EXPECT_EQ(editor.terminal.showCount, 1);
  EXPECT_TRUE(editor.screen().cells == editor.terminal.lastShown.cells);
  EXPECT_EQ(tracks[1].bits, 8.0f);
  EXPECT_EQ(tracks[2].bits, 8.0f);
}

}  // namespace
}  // namespace planning
