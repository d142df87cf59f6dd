// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text console every phase prints through: the screen model with its print
// rules, key polling, the end-of-run prompt and the failure report.
//
// The console never ends the run itself: ended key input, the end-of-run prompt
// and a failure report answered No come back to the caller, and the run flow
// decides how the run ends. Once a report was answered No, the person has seen
// the last of the dialogue: the console shows nothing more, reads no key and
// asks nothing more, so that whatever is left of a phase stays off the screen.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "fileio/failure_codes.h"
#include "texts/screen_texts.h"

namespace console {

// What answers the end-of-run prompt.
enum class EndPrompt {
  // The first key typed after it appeared, or the end of key input.
  TakesAKey,
  // The key that closes the program's own window once every note after the
  // dialogue has been said: the prompt is shown, and the run ends at once.
  LeftToTheWindow,
};

class Console {
 public:
  // Every text on the screen comes from `texts`, the chosen language's table;
  // the terminal gets it too, for the words of its own.
  explicit Console(Terminal& terminal, EndPrompt endPrompt = EndPrompt::TakesAKey,
                   const texts::ScreenTexts& texts = texts::german());

  const texts::ScreenTexts& texts() const { return texts_; }

  void clear();
  // For moveTo, setForeground and tabTo, an argument out of range is failure 5
  // (Illegal function call) and the call does nothing; a No there ends the
  // dialogue as any report does.
  void moveTo(int row, int column);
  void setForeground(int colour);
  void printItem(std::string_view text);
  void endLine();
  void tabTo(int column);
  int cursorRow() const;

  // The oldest waiting key, or "" when none is waiting. Shows the screen first and
  // waits a short while on input readiness, so that a loop around it stays idle.
  // Nullopt once key input has ended: the line saying so is printed, and the run
  // is to end at the end-of-run prompt (or at once, after a report answered No).
  [[nodiscard]] std::optional<std::string> pollKey();

  void setTitle(std::string_view title);

  // Lets a long phase show its progress; the terminal decides how often it draws.
  void present();

  // Keys typed during a long phase must not answer the prompts that follow it.
  void dropTypedKeys() { terminal_.dropTypedKeys(); }

  // The end-of-run prompt on row 25: shown, and answered by the first key typed
  // after it appeared (or by the end of key input), unless it is left to the
  // window. The run ends once it returns.
  void showEndPrompt();

  // Asks whether to go on after a failure: true when the person chose to, false
  // when the run is to end here (the report is then kept as endingFailure).
  // `reason`: the operating system's words for the failure, where it gave any.
  [[nodiscard]] bool reportFailure(fileio::FailureCode code, std::string_view place,
                                   std::string_view reason = {});
  // The failure report that ended the run, once one was answered No.
  const std::optional<FailureReport>& endingFailure() const { return endingFailure_; }

  const Screen& screen() const { return screen_; }
  int cursorColumn() const { return column_; }
  bool pendingWrap() const { return pendingWrap_; }

 private:
  void lineEnd();
  void changed();
  // A frame shown without force may be dropped by the terminal, so only a forced
  // one proves that the person sees the current screen.
  void showNow(bool force);

  Terminal& terminal_;
  EndPrompt endPrompt_;
  const texts::ScreenTexts& texts_;
  Screen screen_;
  int row_ = 1;
  int column_ = 1;
  bool pendingWrap_ = false;
  int regionTop_ = 1;
  int regionBottom_ = PrintRegionBottom;
  std::uint8_t foreground_ = DefaultForeground;
  std::uint8_t background_ = 0;
  bool dirty_ = true;            // changed since the last frame of any kind
  bool needsForcedShow_ = true;  // changed since the last forced frame
  std::optional<FailureReport> endingFailure_;
};

// One statement of items followed by a line end: the common way a line is printed.
void printLine(Console& console, std::string_view text);

}  // namespace console
