// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text console every phase prints through: the screen model with its print
// rules, key polling, the end-of-run prompt and the failure report.
//
// Ending the run: `endRun` and a failure report answered No do not return; they
// throw `RunEnded` (console/failures.h), which the run flow catches to turn into
// the run's outcome. Everything the run holds is released on the way out (files
// close, a half-built image is removed).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/failures.h"
#include "fileio/failure_codes.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace console {

class Console {
 public:
  explicit Console(Terminal& terminal);

  void clear();
  void moveTo(int row, int column);
  void setForeground(int colour);
  void printItem(std::string_view text);
  void endLine();
  void tabTo(int column);
  int cursorRow() const;

  // The oldest waiting key, or "" when none is waiting. Shows the screen first and
  // waits a short while on input readiness, so that a loop around it stays idle.
  std::string pollKey();

  void setTitle(std::string_view title);

  // Lets a long phase show its progress; the terminal decides how often it draws.
  void present();

  // Keys typed during a long phase must not answer the prompts that follow it.
  void dropTypedKeys() { terminal_.dropTypedKeys(); }

  [[noreturn]] void endRun(ExitStatus status);

  // Returns only when the person chooses to go on. `reason`: the operating
  // system's words for the failure, where it gave any.
  void reportFailure(fileio::FailureCode code, std::string_view place, std::string_view reason = {});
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

}  // namespace console
