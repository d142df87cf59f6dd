// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/console.h"

#include <chrono>
#include <optional>
#include <string>

namespace console {
namespace {

constexpr int MaxForeground = 31;
constexpr int PromptRow = ScreenRows;

// Short enough that a waiting dialogue answers at once, long enough that a loop
// around `pollKey` leaves the processor idle.
constexpr std::chrono::milliseconds KeyPollWait{50};
constexpr std::chrono::milliseconds PromptPollWait{100};
constexpr std::chrono::milliseconds NoWait{0};

bool isRow(int row) {
  return row >= 1 && row <= ScreenRows;
}
bool isColumn(int column) {
  return column >= 1 && column <= ScreenColumns;
}

void blankRow(Screen& screen, int row, std::uint8_t foreground, std::uint8_t background) {
  for (int column = 1; column <= ScreenColumns; ++column)
    screen.at(row, column) = {' ', foreground, background};
}

}  // namespace

Console::Console(Terminal& terminal, EndPrompt endPrompt, const texts::ScreenTexts& texts)
    : terminal_(terminal), endPrompt_(endPrompt), texts_(texts) {
  terminal_.useTexts(texts_);
}

void Console::clear() {
  for (int row = 1; row <= ScreenRows; ++row) blankRow(screen_, row, foreground_, background_);
  row_ = 1;
  column_ = 1;
  pendingWrap_ = false;
  changed();
}

void Console::moveTo(int row, int column) {
  if (!isRow(row) || !isColumn(column)) {
    // The program asked for it, not the person: either answer leaves the call undone.
    static_cast<void>(reportFailure(fileio::FailureCode::IllegalFunctionCall, "moveTo"));
    return;
  }
  row_ = row;
  column_ = column;
  pendingWrap_ = false;
}

void Console::setForeground(int colour) {
  if (colour < 0 || colour > MaxForeground) {
    // The program asked for it, not the person: either answer leaves the call undone.
    static_cast<void>(reportFailure(fileio::FailureCode::IllegalFunctionCall, "setForeground"));
    return;
  }
  foreground_ = static_cast<std::uint8_t>(colour);
}

void Console::printItem(std::string_view text) {
  const int length = static_cast<int>(text.size());
  if (pendingWrap_ && length > 0) {
    pendingWrap_ = false;
    lineEnd();
  } else if (column_ > 1 && column_ + length - 1 > ScreenColumns) {
    lineEnd();
  }
  for (int i = 0; i < length; ++i) {
    screen_.at(row_, column_) = {static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), foreground_,
                                 background_};
    ++column_;
    if (column_ > ScreenColumns) {
      // A statement that ends exactly at the right edge must not cost an empty
      // row, so the wrap waits until something more is printed.
      if (i == length - 1) {
        column_ = ScreenColumns;
        pendingWrap_ = true;
      } else {
        lineEnd();
      }
    }
  }
  if (length > 0) changed();
}

void Console::endLine() {
  pendingWrap_ = false;
  lineEnd();
}

void Console::tabTo(int column) {
  if (!isColumn(column)) {
    // The program asked for it, not the person: either answer leaves the call undone.
    static_cast<void>(reportFailure(fileio::FailureCode::IllegalFunctionCall, "tabTo"));
    return;
  }
  if (column_ > column) return;
  printItem(std::string(static_cast<std::size_t>(column - column_), ' '));
}

int Console::cursorRow() const {
  if (!pendingWrap_) return row_;
  return row_ >= regionBottom_ ? regionBottom_ : row_ + 1;
}

std::optional<std::string> Console::pollKey() {
  if (endingFailure_) return std::nullopt;
  if (needsForcedShow_) showNow(true);
  std::optional<std::string> key = terminal_.readKey(KeyPollWait);
  if (key) return key;
  printItem(texts_.keyInputEnded);
  endLine();
  return std::nullopt;
}

void Console::setTitle(std::string_view title) {
  terminal_.setTitle(title);
}

void Console::present() {
  if (dirty_) showNow(false);
}

void Console::showEndPrompt() {
  if (endingFailure_) return;
  regionTop_ = PromptRow;
  regionBottom_ = PromptRow;
  row_ = PromptRow;
  column_ = 1;
  pendingWrap_ = false;
  lineEnd();
  printItem(texts_.endPrompt);
  showNow(true);
  if (endPrompt_ == EndPrompt::LeftToTheWindow) return;

  // Keys typed before the prompt appeared must not answer it.
  std::optional<std::string> key;
  do {
    key = terminal_.readKey(NoWait);
  } while (key && !key->empty());
  // Once input has ended no key can come, so the end of input answers the prompt.
  if (key) {
    do {
      key = terminal_.readKey(PromptPollWait);
    } while (key && key->empty());
  }
}

bool Console::reportFailure(fileio::FailureCode code, std::string_view place, std::string_view reason) {
  if (endingFailure_) return false;
  showNow(true);
  const FailureReport report{static_cast<int>(code), std::string(place),
                             std::string(texts_.failureQuestion.description(code)), std::string(reason)};
  if (!terminal_.askToContinue(report, screen_)) {
    endingFailure_ = report;
    return false;
  }
  return true;
}

void Console::lineEnd() {
  ++row_;
  column_ = 1;
  if (row_ > regionBottom_) {
    for (int row = regionTop_; row < regionBottom_; ++row) screen_.cells[row - 1] = screen_.cells[row];
    blankRow(screen_, regionBottom_, foreground_, background_);
    row_ = regionBottom_;
    changed();
  }
}

void Console::changed() {
  dirty_ = true;
  needsForcedShow_ = true;
}

void Console::showNow(bool force) {
  if (endingFailure_) return;
  terminal_.show(screen_, force);
  dirty_ = false;
  if (force) needsForcedShow_ = false;
}

void printLine(Console& console, std::string_view text) {
  console.printItem(text);
  console.endLine();
}

}  // namespace console
