// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/terminal_layout.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console/cp437.h"
#include "console/failure_question.h"

namespace console {
namespace {

// One row less than the screen, as windowTooSmall allows.
constexpr int MinimumRows = ScreenRows - 1;

// Colours of the box: dark text on grey, the chosen button bright on blue.
constexpr int BoxForeground = 0;
constexpr int BoxBackground = 7;
constexpr int ChosenForeground = 15;
constexpr int ChosenBackground = 1;
constexpr int BoxMaxInnerWidth = ScreenColumns - 8;
constexpr int BoxMinInnerWidth = 30;
// Frame, blank lines, "Continue?" and the buttons take eight rows of those in view.
constexpr int BoxFixedRows = 8;
constexpr std::uint8_t FrameTopLeft = 0xDA;
constexpr std::uint8_t FrameTopRight = 0xBF;
constexpr std::uint8_t FrameBottomLeft = 0xC0;
constexpr std::uint8_t FrameBottomRight = 0xD9;
constexpr std::uint8_t FrameHorizontal = 0xC4;
constexpr std::uint8_t FrameVertical = 0xB3;
constexpr int ButtonGap = 6;

// The prompt without a box: dark text on grey, in a band narrower than the screen.
constexpr int PromptForeground = 0;
constexpr int PromptBackground = 7;
constexpr int PromptWidth = 72;
// (80 - 72) / 2 = 4, so the band covers columns 5 to 76.
constexpr int PromptLeft = (ScreenColumns - PromptWidth) / 2;

// Breaks at the last blank that fits, or inside a word longer than the width.
std::vector<std::string> wrapAtWords(std::string_view text, std::size_t width) {
  // A width of at least 1 keeps each pass shortening the text.
  width = std::max<std::size_t>(width, 1);
  std::vector<std::string> pieces;
  while (text.size() > width) {
    // rfind finds a blank at an index of at most width, so the piece fits. Having no blank, or a
    // blank at 0, would give an empty piece, so the cut falls at width. Example: "ab cd" at width
    // 3 is cut at 2 into "ab", the blank is dropped, and "cd" is left.
    std::size_t cut = text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    pieces.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  pieces.emplace_back(text);
  return pieces;
}

// Cuts at exactly width, ignoring words.
std::vector<std::string> cutAtWidth(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  while (text.size() > width) {
    lines.emplace_back(text.substr(0, width));
    text.remove_prefix(width);
  }
  lines.emplace_back(text);
  return lines;
}

// Writes `text` (code page 437 bytes) from a 1-based position on, in the given
// colours; what would stand beyond the screen is left out.
void put(Screen& screen, int row, int column, std::string_view text, int foreground, int background) {
  // A row outside the screen is dropped whole. The column still advances past cells beyond the
  // edge, so the later bytes keep their places.
  if (row < 1 || row > ScreenRows) return;
  for (char byte : text) {
    if (column >= 1 && column <= ScreenColumns) {
      screen.at(row, column) = {static_cast<std::uint8_t>(byte), static_cast<std::uint8_t>(foreground),
                                static_cast<std::uint8_t>(background)};
    }
    ++column;
  }
}

void putInBox(Screen& screen, int row, int column, std::string_view text, bool chosen = false) {
  put(screen, row, column, text, chosen ? ChosenForeground : BoxForeground,
      chosen ? ChosenBackground : BoxBackground);
}

// The lines inside the frame: a blank one, the report's lines wrapped at
// `inner - 2` and cut to what `rowCount` rows leave room for, then the question
// and the button line between blank ones.
std::vector<std::string> boxLines(const std::vector<std::string>& message, std::size_t inner, int rowCount,
                                  std::string_view question) {
  std::vector<std::string> lines{""};
  for (const std::string& text : message) {
    for (std::string& line : wrapAtWords(text, inner - 2)) lines.push_back(std::move(line));
  }
  const auto maxMessageLines = static_cast<std::size_t>(rowCount - BoxFixedRows);
  // Keeps the leading blank line plus at most rowCount - 8 report lines; min only ever shrinks the
  // list. Example: rowCount 24 leaves 16 lines.
  lines.resize(std::min<std::size_t>(lines.size(), maxMessageLines + 1));
  // Adds a blank, the question, a blank, an empty line the buttons are drawn over, and a blank.
  // With the frame, the box then takes at most rowCount rows.
  for (std::string_view closing :
       {std::string_view(), question, std::string_view(), std::string_view(), std::string_view()})
    lines.emplace_back(closing);
  return lines;
}

}  // namespace

bool windowTooSmall(int windowRows, int windowColumns) {
  return windowRows < MinimumRows || windowColumns < ScreenColumns;
}

bool rowHasText(const Screen& screen, int row) {
  for (int column = 1; column <= ScreenColumns; ++column) {
    if (screen.at(row, column).code != ' ' && screen.at(row, column).code != 0) return true;
  }
  return false;
}

int firstRowInView(const Screen& screen, int rowsInView) {
  // Example: 24 rows in view with text on row 25 gives 25 - 24 + 1 = 2. 25 or more rows in view
  // give 1.
  return rowHasText(screen, ScreenRows) ? ScreenRows - std::min(rowsInView, ScreenRows) + 1 : 1;
}

std::vector<std::string> tooSmallNote(int windowRows, int windowColumns, const texts::ScreenTexts& texts) {
  std::vector<std::string> note =
      wrapAtWords(texts.windowTooSmall, static_cast<std::size_t>(std::max(windowColumns, 1)));
  // At most windowRows lines; zero or negative rows give none.
  note.resize(std::min(note.size(), static_cast<std::size_t>(std::max(windowRows, 0))));
  return note;
}

void drawFailureBox(Screen& screen, const FailureReport& report, bool yesMarked, int firstRow, int rowCount,
                    const texts::ScreenTexts& texts) {
  const texts::FailureQuestionWords& words = texts.failureQuestion;
  const std::string_view yesButton = words.yesButton;
  const std::string_view noButton = words.noButton;
  const std::string title = " " + failureTitle(report, texts) + " ";
  // The title needs a corner and a rule on each side, and the box never gets narrower than 30.
  std::size_t widest = std::max<std::size_t>(title.size() + 2, BoxMinInnerWidth);
  // The place may name a path: one cell per character, as on the screen.
  std::vector<std::string> message = failureLines(report);
  for (std::string& text : message) text = nameOnScreen(text);
  for (const std::string& text : message) widest = std::max(widest, text.size() + 2);
  // Capped at 72. Wrapping at inner - 2 then leaves a blank column inside each side of the frame.
  const auto inner = std::min<std::size_t>(widest, BoxMaxInnerWidth);
  const std::vector<std::string> lines = boxLines(message, inner, rowCount, words.question);
  // The empty line that boxLines keeps for the buttons, second from the end.
  const int buttonLine = static_cast<int>(lines.size()) - 2;

  const int height = static_cast<int>(lines.size()) + 2;
  const int top = firstRow + (rowCount - height) / 2;
  // Inner 40 gives 1 + (80 - 42) / 2 = 20, so the frame spans columns 20 to 61.
  const int left = 1 + (ScreenColumns - static_cast<int>(inner) - 2) / 2;
  const auto frame = [](std::uint8_t code) { return static_cast<char>(code); };

  std::string edge(inner, frame(FrameHorizontal));
  // The title replaces the rule from its second character on, after one rule character.
  putInBox(screen, top, left,
           frame(FrameTopLeft) + edge.replace(1, title.size(), title) + frame(FrameTopRight));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string body = " " + lines[i];
    body.resize(inner, ' ');
    putInBox(screen, top + 1 + static_cast<int>(i), left, frame(FrameVertical) + body + frame(FrameVertical));
  }
  putInBox(screen, top + height - 1, left,
           frame(FrameBottomLeft) + std::string(inner, frame(FrameHorizontal)) + frame(FrameBottomRight));

  const int buttonsWidth = static_cast<int>(yesButton.size() + noButton.size()) + ButtonGap;
  // The buttons with the gap between them are centred within the frame's inner width; the marked
  // one gets the chosen colours.
  const int yesColumn = left + 1 + (static_cast<int>(inner) - buttonsWidth) / 2;
  const int noColumn = yesColumn + static_cast<int>(yesButton.size()) + ButtonGap;
  putInBox(screen, top + 1 + buttonLine, yesColumn, yesButton, yesMarked);
  putInBox(screen, top + 1 + buttonLine, noColumn, noButton, !yesMarked);
}

void drawFailurePrompt(Screen& screen, const FailureReport& report, const texts::ScreenTexts& texts) {
  const texts::FailureQuestionWords& words = texts.failureQuestion;
  std::vector<std::string> lines{" " + failureTitle(report, texts), ""};
  for (const std::string& text : failureLines(report)) {
    // The leading space is a margin. Cutting at PromptWidth - 2 keeps at least one blank at the
    // right of the band.
    for (std::string& line : cutAtWidth(nameOnScreen(text), PromptWidth - 2)) lines.push_back(" " + line);
  }
  lines.insert(lines.end(), {"", " " + words.question.str() + words.answerKeys.str()});
  // top counts from 0 and centres the lines. The loop stops at the last row, so a long report is
  // cut off there; top + i + 1 turns the index into a 1-based row.
  const int top = std::max(0, (ScreenRows - static_cast<int>(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size() && top + static_cast<int>(i) < ScreenRows; ++i) {
    std::string band = lines[i];
    band.resize(PromptWidth, ' ');
    put(screen, top + static_cast<int>(i) + 1, PromptLeft + 1, band, PromptForeground, PromptBackground);
  }
}

}  // namespace console
