// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/terminal_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

// The fourth string never appears in any expected box or prompt below.
const FailureReport Report{53, "Datei oeffnen: /x/a.wav", "File not found", "No such file or directory"};

// A screen full of dots, so that every cell a layout leaves alone shows.
Screen dotted() {
  Screen screen;
  for (auto& row : screen.cells) {
    for (Cell& cell : row) cell.code = '.';
  }
  return screen;
}

// A row with the frame's code page 437 corners and lines as + - |.
std::string readable(const Screen& screen, int row) {
  // Maps the code page 437 corners (0xDA, 0xBF, 0xC0, 0xD9) to "+", 0xC4 to "-" and 0xB3 to "|",
  // so expected rows can be written in ASCII.
  std::string text = screen.rowBytes(row);
  for (char& byte : text) {
    switch (static_cast<unsigned char>(byte)) {
      case 0xDA:
      case 0xBF:
      case 0xC0:
      case 0xD9:
        byte = '+';
        break;
      case 0xC4:
        byte = '-';
        break;
      case 0xB3:
        byte = '|';
        break;
      default:
        break;
    }
  }
  return text;
}

// `middle` from column `left` on, dots around it.
std::string dottedRow(int left, const std::string& middle) {
  // `left` counts from 1, so the replacement starts at index left - 1.
  std::string row(ScreenColumns, '.');
  return row.replace(static_cast<std::size_t>(left - 1), middle.size(), middle);
}

TEST(FailureBox, FramesTitleLinesQuestionAndButtonsInTheMiddleOfTheRowsInView) {
  Screen screen = dotted();
  // Yes is marked, with 24 rows in view starting at row 1. The 32-column box starts at column 25,
  // leaving 24 columns on each side. Its 10 rows start at row 8, leaving 7 rows above and 7 below
  // within rows 1 to 24.
  drawFailureBox(screen, Report, true, 1, 24);
  const int left = 25;
  const std::vector<std::string> box = {
      "+- Unhandled Error #53 --------+",  //
      "|                              |",  //
      "| Datei oeffnen: /x/a.wav      |",  //
      "| File not found               |",  //
      "|                              |",  //
      "| Continue?                    |",  //
      "|                              |",  //
      "|   [  Yes  ]      [  No   ]   |",  //
      "|                              |",  //
      "+------------------------------+",
  };
  const int top = 8;
  for (int row = 1; row <= ScreenRows; ++row) {
    const bool inBox = row >= top && row < top + static_cast<int>(box.size());
    const std::string expected =
        inBox ? dottedRow(left, box[static_cast<std::size_t>(row - top)]) : std::string(ScreenColumns, '.');
    EXPECT_EQ(readable(screen, row), expected) << "row " << row;
  }
  // The frame is foreground 0 on background 7.
  EXPECT_EQ(screen.at(top, left), (Cell{0xDA, 0, 7}));
  // The marked button is foreground 15 on background 1. The unmarked one at column 44 keeps the
  // frame's 0 on 7.
  EXPECT_EQ(screen.at(top + 7, left + 4), (Cell{'[', 15, 1})) << "Yes is marked";
  EXPECT_EQ(screen.at(top + 7, left + 19), (Cell{'[', 0, 7}));
}

TEST(FailureBox, TheMarkFollowsTheAnswerAndTheBoxTheRowsInView) {
  Screen screen = dotted();
  // With the view starting at row 2, the box moves down one row to row 9, and the buttons move to
  // row 16. No is marked this time.
  drawFailureBox(screen, Report, false, 2, 24);
  EXPECT_EQ(readable(screen, 9).substr(24, 32), "+- Unhandled Error #53 --------+");
  EXPECT_EQ(screen.at(16, 29), (Cell{'[', 0, 7}));
  EXPECT_EQ(screen.at(16, 44), (Cell{'[', 15, 1})) << "No is marked";
}

TEST(FailureBox, LongLinesWrapAtWordsAndTheBoxKeepsToTheRowsInView) {
  FailureReport report = Report;
  report.place.clear();
  // 300 words are far more than the box can hold.
  for (int word = 0; word < 300; ++word) report.place += "wort ";
  Screen screen = dotted();
  drawFailureBox(screen, report, true, 2, 24);
  std::string words = "wort";
  for (int word = 1; word < 14; ++word) words += " wort";
  // Each wrapped line holds 14 words, 69 characters, padded inside a box that is 74 columns wide,
  // from column 4 to 77.
  const std::string wrapped = "| " + words + "  |";
  EXPECT_EQ(readable(screen, 1), std::string(ScreenColumns, '.'));
  // The box fills rows 2 to 25, all 24 rows in view, and row 1 stays untouched.
  EXPECT_EQ(readable(screen, 2), dottedRow(4, "+- Unhandled Error #53 " + std::string(50, '-') + "+"));
  EXPECT_EQ(readable(screen, 3), dottedRow(4, "|" + std::string(72, ' ') + "|"));
  for (int row = 4; row <= 19; ++row)
    EXPECT_EQ(readable(screen, row), dottedRow(4, wrapped)) << "row " << row;
  EXPECT_EQ(readable(screen, 20), dottedRow(4, "|" + std::string(72, ' ') + "|"))
      << "sixteen lines of the message fit, the rest is left out";
  EXPECT_EQ(readable(screen, 21).substr(3, 11), "| Continue?");
  EXPECT_EQ(readable(screen, 25), dottedRow(4, "+" + std::string(72, '-') + "+"));
}

TEST(FailurePrompt, LinesOnGreyCutAtTheWidth) {
  FailureReport report = Report;
  // 71 characters, too long for one line of the band.
  report.place = std::string(65, 'a') + " bbbbbbbbbb";
  Screen screen = dotted();
  drawFailurePrompt(screen, report);
  const std::vector<std::string> lines = {
      " Unhandled Error #53", "", " " + std::string(65, 'a') + " bbbb", " bbbbbb", " File not found", "",
      " Continue? (J/N)",
  };
  // The band covers columns 5 to 76 (72 cells) and rows 10 to 16. Unlike the box, the text is cut
  // at a character, not at a word: " " + 65 a + " bbbb" fills 71 cells, and the rest continues on
  // the next line.
  const int top = 10;
  for (int row = 1; row <= ScreenRows; ++row) {
    const bool inPrompt = row >= top && row < top + static_cast<int>(lines.size());
    std::string band = inPrompt ? lines[static_cast<std::size_t>(row - top)] : std::string();
    band.resize(72, ' ');
    const std::string expected = inPrompt ? dottedRow(5, band) : std::string(ScreenColumns, '.');
    EXPECT_EQ(screen.rowBytes(row), expected) << "row " << row;
  }
  // Both ends of the band are foreground 0 on background 7, while column 77 keeps its dot in the
  // default colours.
  EXPECT_EQ(screen.at(top, 5), (Cell{' ', 0, 7}));
  EXPECT_EQ(screen.at(top, 76), (Cell{' ', 0, 7}));
  EXPECT_EQ(screen.at(top, 77), (Cell{'.', DefaultForeground, 0}));
}

TEST(FailurePrompt, InEnglishTheKeysAreYAndN) {
  FailureReport report = Report;
  report.place = "Opening file: /x/a.wav";
  Screen screen = dotted();
  drawFailurePrompt(screen, report, texts::english());
  const std::vector<std::string> lines = {" Unhandled Error #53", "", " Opening file: /x/a.wav", " File not found", "",
                                          " Continue? (Y/N)"};
  const int top = 10;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string band = lines[i];
    band.resize(72, ' ');
    EXPECT_EQ(screen.rowBytes(top + static_cast<int>(i)), dottedRow(5, band)) << lines[i];
  }
}

TEST(TooSmallNote, InEnglish) {
  // At 80 columns the whole note fits on one line; at 40 it breaks at a word.
  EXPECT_EQ(tooSmallNote(24, 80, texts::english()),
            std::vector<std::string>{"The window is too small: please make it at least 80 x 24 characters."});
  EXPECT_EQ(tooSmallNote(3, 40, texts::english()),
            (std::vector<std::string>{"The window is too small: please make it", "at least 80 x 24 characters."}));
}

TEST(TooSmallNote, WrapsToTheWindowAndShowsWhatFits) {
  const struct {
    int rows;
    int columns;
    std::vector<std::string> note;
  } cases[] = {
      {24, 80, {"Das Fenster ist zu klein: bitte auf mindestens 80 x 24 Zeichen vergroessern."}},
      {10, 40, {"Das Fenster ist zu klein: bitte auf", "mindestens 80 x 24 Zeichen vergroessern."}},
      {10, 39, {"Das Fenster ist zu klein: bitte auf", "mindestens 80 x 24 Zeichen", "vergroessern."}},
      {2, 30, {"Das Fenster ist zu klein:", "bitte auf mindestens 80 x 24"}},
      {3, 8, {"Das", "Fenster", "ist zu"}},
      {1, 5, {"Das"}},
      {4, 3, {"Das", "Fen", "ste", "r"}},
      {0, 80, {}},
  };
  // Lines break at words to fit the width, and at most `rows` lines are returned. A word wider
  // than the window is cut into pieces ("Fen", "ste", "r"). Zero rows give an empty note.
  for (const auto& c : cases)
    EXPECT_EQ(tooSmallNote(c.rows, c.columns), c.note) << c.rows << " x " << c.columns;
}

TEST(WindowView, TheScreenFitsWithOneRowShortAndThePromptRowComesIntoViewWhenUsed) {
  // 24 rows by 80 columns are enough; fewer rows or fewer columns are too small.
  EXPECT_FALSE(windowTooSmall(24, 80));
  EXPECT_FALSE(windowTooSmall(25, 80));
  EXPECT_FALSE(windowTooSmall(60, 200));
  EXPECT_TRUE(windowTooSmall(23, 80));
  EXPECT_TRUE(windowTooSmall(40, 79));

  Screen screen;
  // With 24 rows the view leaves row 25 out and starts at row 2 only while row 25 holds a
  // non-blank, non-zero byte. With 25 or more rows it always starts at row 1.
  EXPECT_EQ(firstRowInView(screen, 24), 1);
  EXPECT_EQ(firstRowInView(screen, 25), 1);
  screen.at(ScreenRows, 80).code = 0;
  EXPECT_EQ(firstRowInView(screen, 24), 1) << "a zero byte is blank";
  screen.at(ScreenRows, 80).code = 'x';
  EXPECT_EQ(firstRowInView(screen, 24), 2);
  EXPECT_EQ(firstRowInView(screen, 25), 1);
  EXPECT_EQ(firstRowInView(screen, 40), 1);
}

}  // namespace
}  // namespace console
