// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/text_forms.h"
#include "support/fake_terminal.h"

namespace console {
namespace {

using test_support::FakeTerminal;
using test_support::trimmedRow;

// One hundred characters cycling 0 to 9, so an 80-character slice and the 20 left over can be told
// apart; substr(80) is "01234567890123456789".
const std::string Digits100 = [] {
  std::string text;
  for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>('0' + i % 10));
  return text;
}();
// Exactly one screen row wide. Printing it from column 1 leaves the cursor on column 80 with a
// wrap pending instead of moving to the next row.
const std::string A80(80, 'a');
// Expected on row 25 after showEndPrompt. Its 25 characters put the cursor on column 26 once the
// prompt is printed.
const std::string PromptRowText = "Press any key to continue";

// What a wait for a key may ask of the terminal. Long enough that a dialogue
// waiting in a loop wakes the processor at most 50 times a second (the program
// stays idle); short enough that a poll without a key comes back within a
// quarter second, so the loop around it is never stuck in one wait.
constexpr std::chrono::milliseconds ShortestIdleWait{20};
constexpr std::chrono::milliseconds LongestWait{250};

// Checks one wait against both bounds, inclusive. Both checks are EXPECTs, so a wait that breaks
// either bound is reported without stopping the test.
void expectIdleButShort(std::chrono::milliseconds wait) {
  EXPECT_GE(wait, ShortestIdleWait) << "a loop around this wait would keep the processor busy";
  EXPECT_LE(wait, LongestWait) << "this wait holds the dialogue too long without a key";
}

// The time `call` could have spent waiting for keys: the waits it asked of the terminal.
std::chrono::milliseconds waitsDuring(const FakeTerminal& terminal, const std::function<void()>& call) {
  // Only waits logged after this index count, so reads made before `call` do not add to the total.
  const std::size_t before = terminal.readWaits.size();
  call();
  std::chrono::milliseconds total{0};
  for (std::size_t i = before; i < terminal.readWaits.size(); ++i) total += terminal.readWaits[i];
  return total;
}

// Expected cursor state after a script. While pendingWrap is true the column stays 80, and the
// next printed character starts a new row.
struct Cursor {
  int column;
  bool pendingWrap;
  int row;  // as cursorRow reports it
};

// One table entry. `script` runs on a fresh console, and `rows` gives the expected trimmed text by
// row number (1 to 25).
struct LayoutCase {
  const char* name;
  std::function<void(Console&)> script;
  Cursor cursor;
  std::vector<std::pair<int, std::string>> rows;  // rows not listed must be blank
};

// Each case is checked by its cursor state, by every row of the screen, and by the absence of
// failure reports.
TEST(ConsoleLayout, PrintItemsLandWhereTheLineRulesPutThem) {
  const LayoutCase cases[] = {
      {"80 characters and a line end use one row",
       [](Console& c) {
         // Fills row 1 and leaves a wrap pending. The endLine that follows moves down one row, not
         // two, so "next" starts on row 2 at column 1 and ends before column 5.
         c.printItem(A80);
         c.endLine();
         c.printItem("next");
       },
       {5, false, 2},
       {{1, A80}, {2, "next"}}},
      {"80 characters without line end wait on column 80",
       [](Console& c) { c.printItem(A80); },
       {80, true, 2},
       {{1, A80}}},
      {"the item after a pending wrap starts the next row",
       [](Console& c) {
         c.printItem(A80);
         // Resolving a pending wrap with an item has the same effect as an explicit endLine in the
         // first case.
         c.printItem("next");
       },
       {5, false, 2},
       {{1, A80}, {2, "next"}}},
      {"an empty item keeps the pending wrap",
       [](Console& c) {
         c.printItem(A80);
         // An empty item prints no character, so nothing resolves the wrap: the cursor stays on
         // column 80 with the flag set.
         c.printItem("");
       },
       {80, true, 2},
       {{1, A80}}},
      {"10 characters from column 75 move to the next row",
       [](Console& c) {
         // Columns 75 to 80 hold only 6 characters, so a 10-character item does not fit. The whole
         // item starts row 4 at column 1 and ends before column 11, and row 3 stays blank.
         c.moveTo(3, 75);
         c.printItem("0123456789");
       },
       {11, false, 4},
       {{4, "0123456789"}}},
      {"6 characters from column 75 end in column 80",
       [](Console& c) {
         // Six characters fill columns 75 to 80 exactly, so the text stays on row 3 and a wrap is
         // left pending. cursorRow then already reports row 4.
         c.moveTo(3, 75);
         c.printItem("abcdef");
       },
       {80, true, 4},
       {{3, std::string(74, ' ') + "abcdef"}}},
      {"100 characters from column 1 wrap their last 20",
       [](Console& c) {
         // An item longer than a row cannot move as a whole. The first 80 characters fill row 2
         // and the last 20 continue on row 3, leaving the cursor on column 21.
         c.moveTo(2, 1);
         c.printItem(Digits100);
       },
       {21, false, 3},
       {{2, Digits100.substr(0, 80)}, {3, Digits100.substr(80)}}},
      {"cursorRow stays 24 while a wrap is pending on row 24",
       [](Console& c) {
         // Same fit as the row-3 case, but here cursorRow reports 24, not 25. Row 25 is outside
         // the rows that line ends move through, as the scrolling test shows.
         c.moveTo(24, 75);
         c.printItem("abcdef");
       },
       {80, true, 24},
       {{24, std::string(74, ' ') + "abcdef"}}},
      {"an empty statement is an empty row",
       [](Console& c) {
         // The first endLine ends row 1, and the second leaves row 2 empty. "b" then lands on row
         // 3 at column 1, and the cursor ends on column 2.
         c.printItem("a");
         c.endLine();
         c.endLine();
         c.printItem("b");
       },
       {2, false, 3},
       {{1, "a"}, {3, "b"}}},
      {"after clear the first item is at row 1, column 1",
       [](Console& c) {
         // Text printed before clear disappears, and clear sends the cursor home no matter where
         // moveTo put it.
         c.moveTo(10, 40);
         c.printItem("old");
         c.clear();
         c.printItem("x");
       },
       {2, false, 1},
       {{1, "x"}}},
      {"a number item has one blank on each side",
       [](Console& c) {
         // 17 characters, no trailing blank.
         c.printItem("konvertiere Track");
         // The expected row shows that formatSingle supplies the blank before "1", and the test
         // appends the one after it. 17 + 3 + 3 = 23 characters leave the cursor on column 24.
         c.printItem(formatSingle(1.0f) + " ");
         c.printItem("...");
       },
       {24, false, 1},
       {{1, "konvertiere Track 1 ..."}}},
      {"tabTo 65 from column 1 prints 64 blanks",
       [](Console& c) {
         // Getting from column 1 to column 65 takes 64 blanks. "x" lands on column 65 and the
         // cursor on 66.
         c.tabTo(65);
         c.printItem("x");
       },
       {66, false, 1},
       {{1, std::string(64, ' ') + "x"}}},
      {"tabTo to a column left of the cursor prints nothing",
       [](Console& c) {
         // 69 dashes leave the cursor on column 70, already right of 65. tabTo neither prints
         // blanks nor starts a new row, so "x" goes to column 70.
         c.printItem(std::string(69, '-'));
         c.tabTo(65);
         c.printItem("x");
       },
       {71, false, 1},
       {{1, std::string(69, '-') + "x"}}},
  };

  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal;
    Console console(terminal);
    c.script(console);

    EXPECT_EQ(console.cursorRow(), c.cursor.row);
    EXPECT_EQ(console.cursorColumn(), c.cursor.column);
    EXPECT_EQ(console.pendingWrap(), c.cursor.pendingWrap);
    // Every row from 1 to ScreenRows is compared, not only the listed ones. A row missing from
    // `rows` must trim to an empty string.
    for (int row = 1; row <= ScreenRows; ++row) {
      std::string expected;
      for (const auto& [listedRow, text] : c.rows) {
        if (listedRow == row) expected = text;
      }
      EXPECT_EQ(trimmedRow(console.screen(), row), expected) << "row " << row;
    }
    // Layout alone never produces a failure report.
    EXPECT_TRUE(terminal.failures.empty());
  }
}

// Shows that row 25 stays out of the scroll while rows 1 to 24 move.
TEST(ConsoleLayout, LineEndBelowRow24ScrollsRows1To24Only) {
  FakeTerminal terminal;
  Console console(terminal);
  // Placed before the scroll so its survival can be checked afterwards.
  console.moveTo(25, 1);
  console.printItem("bottom");
  console.moveTo(1, 1);
  for (int row = 1; row <= 24; ++row) {
    console.printItem("row " + std::to_string(row));
    // No line end after row 24, so the cursor is still on row 24 when the scrolling endLine comes.
    if (row < 24) console.endLine();
  }
  // The colour is changed before the line end, so the blank row that scrolling adds takes
  // foreground 12.
  console.setForeground(12);
  // On row 24 a line end shifts rows 1 to 24 up by one. "row 1" is lost, row 23 now holds "row
  // 24", and row 24 is blank.
  console.endLine();

  EXPECT_EQ(console.cursorRow(), 24);
  EXPECT_EQ(console.cursorColumn(), 1);
  for (int row = 1; row <= 23; ++row) {
    EXPECT_EQ(trimmedRow(console.screen(), row), "row " + std::to_string(row + 1));
  }
  EXPECT_EQ(trimmedRow(console.screen(), 24), "");
  EXPECT_EQ(console.screen().at(24, 1).foreground, 12) << "the new row is blank in the current colours";
  EXPECT_EQ(trimmedRow(console.screen(), 25), "bottom");

  // Wrapping inside an item scrolls the same way.
  console.moveTo(24, 1);
  // From row 24 the first 80 characters fill the row. The wrap then scrolls them up to row 23, and
  // the last 20 go on the new row 24.
  console.printItem(Digits100);
  EXPECT_EQ(trimmedRow(console.screen(), 23), Digits100.substr(0, 80));
  EXPECT_EQ(trimmedRow(console.screen(), 24), Digits100.substr(80));
  EXPECT_EQ(trimmedRow(console.screen(), 25), "bottom");
}

TEST(ConsoleLayout, CellsKeepTheColoursTheyWereWrittenWith) {
  FakeTerminal terminal;
  Console console(terminal);
  console.printItem("a");
  // Only "bc" is printed in this colour. Cells written before and after keep the default, so
  // colour is stored per cell at write time.
  console.setForeground(WarningForeground);
  console.printItem("bc");
  console.setForeground(DefaultForeground);
  console.printItem("d");

  const Screen& screen = console.screen();
  EXPECT_EQ(screen.at(1, 1), (Cell{'a', DefaultForeground, 0}));
  EXPECT_EQ(screen.at(1, 2), (Cell{'b', WarningForeground, 0}));
  EXPECT_EQ(screen.at(1, 3), (Cell{'c', WarningForeground, 0}));
  EXPECT_EQ(screen.at(1, 4), (Cell{'d', DefaultForeground, 0}));
  // An untouched cell is a blank in the default foreground on background 0.
  EXPECT_EQ(screen.at(1, 5), (Cell{' ', DefaultForeground, 0}));

  console.setForeground(31);
  // Every blank clear writes, down to the last cell (25, 80), takes the foreground set just
  // before.
  console.clear();
  EXPECT_EQ(console.screen().at(25, 80), (Cell{' ', 31, 0})) << "clear blanks in the current colours";
}

TEST(ConsoleLayout, AllByteValuesAreStoredUnchanged) {
  FakeTerminal terminal;
  Console console(terminal);
  std::string bytes;
  // The codes 15, 18, up to 252 are 80 values that include control and high bytes. They fill row 1
  // exactly, so no wrap breaks the comparison.
  for (int code = 0; code < 80; ++code) bytes.push_back(static_cast<char>(code * 3 + 15));
  console.printItem(bytes);
  EXPECT_EQ(console.screen().rowBytes(1), bytes);
}

TEST(ConsoleFailure, OutOfRangeArgumentsAreFailure5AndDoNothingOnYes) {
  // Each case first moves to (5, 10). After the bad call, "x" must still land there, which shows
  // the call moved nothing. The fake terminal keeps its default answer.
  const struct {
    const char* name;
    std::function<void(Console&)> call;
  } cases[] = {
      {"row 0", [](Console& c) { c.moveTo(0, 1); }},
      {"row 26", [](Console& c) { c.moveTo(26, 1); }},
      {"column 0", [](Console& c) { c.moveTo(1, 0); }},
      {"column 81", [](Console& c) { c.moveTo(1, 81); }},
      {"foreground 32", [](Console& c) { c.setForeground(32); }},
      {"foreground -1", [](Console& c) { c.setForeground(-1); }},
      {"tab to column 81", [](Console& c) { c.tabTo(81); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTerminal terminal;
    Console console(terminal);
    console.moveTo(5, 10);
    c.call(console);
    console.printItem("x");

    // Exactly one report per bad call, with code 5, this description and a non-empty place.
    ASSERT_EQ(terminal.failures.size(), 1u);
    EXPECT_EQ(terminal.failures[0].code, 5);
    EXPECT_EQ(terminal.failures[0].description, "Illegal function call");
    EXPECT_FALSE(terminal.failures[0].place.empty());
    EXPECT_EQ(console.screen().at(5, 10), (Cell{'x', DefaultForeground, 0}));
  }
}

TEST(ConsoleFailure, EdgesOfTheRangesAreAccepted) {
  FakeTerminal terminal;
  Console console(terminal);
  // The inclusive bounds: row 25 and column 80, row 1 and column 1, foreground 0 and 31, tab to
  // 80.
  console.moveTo(25, 80);
  console.moveTo(1, 1);
  console.setForeground(0);
  console.setForeground(31);
  console.tabTo(80);
  EXPECT_TRUE(terminal.failures.empty());
}

TEST(ConsoleFailure, ReportShowsTheScreenAndGoesOnAfterYes) {
  FakeTerminal terminal;
  Console console(terminal);
  console.printItem("schreibe");
  // Returns true when the answer is to go on. PathFileAccessError reaches the terminal as code 75
  // with this place and description.
  EXPECT_TRUE(console.reportFailure(fileio::FailureCode::PathFileAccessError, "Datei schreiben: /x/a.reu"));

  ASSERT_EQ(terminal.failures.size(), 1u);
  EXPECT_EQ(terminal.failures[0].code, 75);
  EXPECT_EQ(terminal.failures[0].place, "Datei schreiben: /x/a.reu");
  EXPECT_EQ(terminal.failures[0].description, "Path/File access error");
  // Before the question is asked, the screen as printed so far ("schreibe") is drawn once, forced.
  EXPECT_EQ(terminal.forcedShowCount, 1);
  EXPECT_EQ(trimmedRow(terminal.lastShown, 1), "schreibe");
  EXPECT_FALSE(console.endingFailure()) << "a report answered Yes did not end the run";
}

TEST(ConsoleFailure, NoEndsTheRunWithoutThePrompt) {
  FakeTerminal terminal;
  terminal.continueAfterFailure = false;
  Console console(terminal);
  // Returns false on No. Row 25 stays blank and no key is read, so no end prompt follows.
  EXPECT_FALSE(console.reportFailure(fileio::FailureCode::FileNotFound, "Datei oeffnen"));
  EXPECT_EQ(trimmedRow(console.screen(), 25), "");
  EXPECT_TRUE(terminal.readWaits.empty());
  // The report outlives the box, for what is left after the end.
  ASSERT_TRUE(console.endingFailure());
  // FileNotFound becomes code 53 with the "File not found" description.
  EXPECT_EQ(console.endingFailure()->code, 53);
  EXPECT_EQ(console.endingFailure()->place, "Datei oeffnen");
  EXPECT_EQ(console.endingFailure()->description, "File not found");
}

// After a No the person has seen the last of the dialogue: whatever a phase
// still does shows nothing, reads no key and asks nothing.
TEST(ConsoleFailure, AfterNoNothingMoreIsShownReadOrAsked) {
  // One key is queued so the test can prove afterwards that it was never read.
  FakeTerminal terminal({"1"});
  terminal.continueAfterFailure = false;
  Console console(terminal);
  console.printItem("schreibe");
  ASSERT_FALSE(console.reportFailure(fileio::FailureCode::FileNotFound, "Datei oeffnen"));
  // The show count right after the No; nothing after this point may raise it.
  const int shown = terminal.showCount;

  // Each call in turn would normally draw, read, report or fail: the moveTo(0, 1) is the
  // out-of-range call that gives failure 5 elsewhere.
  console.printItem(" weiter");
  console.present();
  EXPECT_EQ(console.pollKey(), std::nullopt);
  EXPECT_FALSE(console.reportFailure(fileio::FailureCode::PathFileAccessError, "Datei lesen"));
  console.moveTo(0, 1);
  console.showEndPrompt();

  EXPECT_EQ(terminal.showCount, shown);
  EXPECT_EQ(trimmedRow(terminal.lastShown, 1), "schreibe");
  EXPECT_TRUE(terminal.readWaits.empty());
  // The queued "1" is still there, and the second report never reached the terminal.
  EXPECT_EQ(terminal.keys.size(), 1u);
  EXPECT_EQ(terminal.failures.size(), 1u);
  EXPECT_EQ(console.endingFailure()->place, "Datei oeffnen");
}

TEST(ConsoleKeys, PollKeyReturnsKeysInOrderThenEmptyWithoutWaitingLong) {
  // With endInputWhenEmpty false, an empty queue means no key yet rather than ended input. pollKey
  // then returns "" instead of nullopt.
  FakeTerminal terminal({"1", std::string(KeyDown), std::string(KeyEnter)}, /*endInputWhenEmpty=*/false);
  Console console(terminal);
  EXPECT_EQ(console.pollKey(), "1");
  EXPECT_EQ(console.pollKey(), KeyDown);
  EXPECT_EQ(console.pollKey(), KeyEnter);
  for (int poll = 0; poll < 2; ++poll) {
    // Preset to a value pollKey never returns, so a poll that left `key` unchanged would fail the
    // comparison.
    std::optional<std::string> key = "unset";
    expectIdleButShort(waitsDuring(terminal, [&] { key = console.pollKey(); }));
    EXPECT_EQ(key, "");
  }
  // Also covers the reads that delivered the three queued keys, not only the empty polls.
  for (std::chrono::milliseconds wait : terminal.readWaits) expectIdleButShort(wait);
}

TEST(ConsoleKeys, WhatWasPrintedIsShownBeforeTheNextPoll) {
  FakeTerminal terminal({}, /*endInputWhenEmpty=*/false);
  Console console(terminal);
  console.printItem("Auswahl:");
  console.present();  // a frame the terminal may drop
  // The poll forces a show of the screen as printed, so the frame present may have dropped is not
  // lost.
  static_cast<void>(console.pollKey());
  EXPECT_EQ(terminal.forcedShowCount, 1);
  EXPECT_EQ(trimmedRow(terminal.lastShown, 1), "Auswahl:");

  static_cast<void>(console.pollKey());
  // One show from present and one forced by the first poll. A second poll on an unchanged screen
  // adds none.
  EXPECT_EQ(terminal.showCount, 2) << "an unchanged screen is not drawn again";

  console.printItem(" 1");
  static_cast<void>(console.pollKey());
  // A new item makes the screen changed again, so the next poll forces another show.
  EXPECT_EQ(terminal.forcedShowCount, 2);
  EXPECT_EQ(trimmedRow(terminal.lastShown, 1), "Auswahl: 1");
}

TEST(ConsoleKeys, PresentDrawsOnlyAfterAChange) {
  FakeTerminal terminal;
  Console console(terminal);
  console.printItem("5000");
  console.present();
  // A second present with nothing printed in between draws nothing. present never forces a show.
  console.present();
  EXPECT_EQ(terminal.showCount, 1);
  EXPECT_EQ(terminal.forcedShowCount, 0);
  console.printItem("10000");
  console.present();
  EXPECT_EQ(terminal.showCount, 2);
  // "10000" follows "5000" on row 1 with no blank between, because printItem adds no spacing of
  // its own.
  EXPECT_EQ(trimmedRow(terminal.lastShown, 1), "500010000");
}

TEST(ConsoleKeys, TitleGoesToTheTerminal) {
  FakeTerminal terminal;
  Console console(terminal);
  console.setTitle("Packwerk");
  EXPECT_EQ(terminal.title, "Packwerk");
}

TEST(ConsoleKeys, EndedInputPrintsTheMessageAndEndsTheRun) {
  // The default terminal treats its emptied queue as ended input.
  FakeTerminal terminal({"1"});
  Console console(terminal);
  console.printItem("Auswahl:");
  console.endLine();
  EXPECT_EQ(console.pollKey(), "1");
  // After the queued key, nullopt reports that input has ended.
  EXPECT_EQ(console.pollKey(), std::nullopt);
  // The run ends at the prompt, as the run flow ends it.
  console.showEndPrompt();

  EXPECT_EQ(trimmedRow(console.screen(), 1), "Auswahl:");
  // The message goes on the row after "Auswahl:", where the endLine left the cursor. Row 3 stays
  // empty.
  EXPECT_EQ(trimmedRow(console.screen(), 2), "Tastatureingabe beendet - Abbruch.");
  EXPECT_EQ(trimmedRow(console.screen(), 3), "");
  EXPECT_EQ(trimmedRow(console.screen(), 25), PromptRowText);
}

// `terminal` is declared before `console`, so it is constructed first and exists when `console` is
// built from it.
class EndRunTest : public ::testing::Test {
 protected:
  FakeTerminal terminal;
  Console console{terminal};
};

TEST_F(EndRunTest, PromptOnRow25KeepsRows1To24) {
  console.moveTo(25, 1);
  console.printItem("alt");
  console.moveTo(24, 1);
  console.printItem(A80);  // a pending wrap on row 24 must not scroll
  // The empty entry is a read that found no key. The prompt keeps reading until "x", which uses up
  // both entries.
  terminal.keys = {"", "x"};

  console.showEndPrompt();

  EXPECT_EQ(trimmedRow(console.screen(), 24), A80);
  EXPECT_EQ(trimmedRow(console.screen(), 25), PromptRowText);
  EXPECT_EQ(trimmedRow(terminal.lastShown, 25), PromptRowText) << "the prompt is visible while waiting";
  // 25 prompt characters leave the cursor on column 26.
  EXPECT_EQ(console.cursorColumn(), static_cast<int>(PromptRowText.size()) + 1);
  EXPECT_TRUE(terminal.keys.empty());
}

TEST_F(EndRunTest, KeysTypedBeforeThePromptDoNotEndIt) {
  // Typed before the prompt: a and Enter, then no key; typed at the prompt: x.
  const std::size_t typedBefore = 3;
  terminal.keys = {"a", std::string(KeyEnter), "", "", "x", "unread"};
  console.showEndPrompt();

  ASSERT_EQ(terminal.keys.size(), 1u) << "the prompt ended at the first key after it was shown";
  // Three entries are read while earlier typing is thrown away ("a", Enter, the empty one). Two
  // more are read at the prompt (empty, then "x"), and "unread" is never reached.
  ASSERT_EQ(terminal.readWaits.size(), 5u) << "one read for each entry up to x";
  // The prompt stood on the screen before any key was looked at: what was
  // typed before it shows is thrown away, what comes after it answers it.
  ASSERT_EQ(terminal.screensAtKeys.size(), 3u);
  for (const Screen& shown : terminal.screensAtKeys) EXPECT_EQ(trimmedRow(shown, 25), PromptRowText);
  // Throwing away does not wait for more keys: one typed right after the prompt
  // appeared would be lost.
  for (std::size_t i = 0; i < typedBefore; ++i)
    EXPECT_EQ(terminal.readWaits[i], std::chrono::milliseconds(0)) << "read " << i;
  // The reads made after the prompt appeared are real waits for a key, so each must lie within the
  // idle bounds.
  for (std::size_t i = typedBefore; i < terminal.readWaits.size(); ++i) {
    SCOPED_TRACE("read " + std::to_string(i));
    expectIdleButShort(terminal.readWaits[i]);
  }
}

// In a window of the program's own, the key that closes the window after the
// notes is the one key asked for: the prompt is shown as on every screen, and
// no key is read for it.
TEST(EndPromptLeftToTheWindow, IsShownAndReadsNoKey) {
  FakeTerminal terminal({"x"});
  // With LeftToTheWindow, showEndPrompt draws the prompt but leaves its key to the window.
  Console console(terminal, EndPrompt::LeftToTheWindow);
  console.printItem("fertig");
  console.showEndPrompt();

  EXPECT_EQ(trimmedRow(console.screen(), 25), PromptRowText);
  EXPECT_EQ(trimmedRow(terminal.lastShown, 25), PromptRowText);
  EXPECT_EQ(trimmedRow(terminal.lastShown, 1), "fertig");
  EXPECT_GE(terminal.forcedShowCount, 1);
  // No read at all, so the queued "x" is still there.
  EXPECT_TRUE(terminal.readWaits.empty());
  EXPECT_EQ(terminal.keys.size(), 1u);
}

TEST_F(EndRunTest, EndedInputEndsThePromptWithoutAnotherMessage) {
  // No keys are queued, so input has ended before the prompt reads anything.
  console.printItem("fertig");
  console.showEndPrompt();
  EXPECT_EQ(trimmedRow(console.screen(), 1), "fertig");
  // Unlike ended input met in pollKey, no "Tastatureingabe beendet" line is added; rows 2 to 24
  // stay blank.
  for (int row = 2; row <= 24; ++row) EXPECT_EQ(trimmedRow(console.screen(), row), "") << "row " << row;
  EXPECT_EQ(trimmedRow(console.screen(), 25), PromptRowText);
}

}  // namespace
}  // namespace console
