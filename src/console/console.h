#pragma once
// The text console every phase prints through: the screen model with its print
// rules, key polling, the end-of-run prompt and the failure report.
//
// Ending the run: `endRun` and a failure report answered No do not return; they
// throw `RunEnded`, which only the program's entry point catches. Everything the
// run holds is released on the way out (files close, a half-built image is removed).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "console/terminal.h"

namespace console {

enum class FailureCode : int {
  IllegalFunctionCall = 5,
  SubscriptOutOfRange = 9,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  PathFileAccessError = 75,
  PathNotFound = 76,
};

std::string_view failureDescription(FailureCode code);

// Every exit status the program can end with, by how the run ended.
enum class ExitStatus : int {
  ImageWritten = 0,
  Refused = 1,              // usage shown, an option or a WAV file refused, tracks too long
  FailureNotContinued = 2,  // a failure report answered No, or the image lost after Yes
  KeyInputEnded = 3,        // scripted key input ended while the dialogue waited
  UnexpectedFailure = 4,    // the terminal cannot be used, or an internal error
  // An image was written after a failure report was answered Yes: something
  // the person asked for is missing (a silent track, a kept copy).
  ImageWrittenAfterFailure = 5,
  EndedBySignal = 128,  // plus the signal's number, as shells report it
};

struct RunEnded {
  ExitStatus status;
};

inline constexpr std::string_view KeyEnter = "\r";
inline constexpr std::string_view KeyUp{"\0H", 2};
inline constexpr std::string_view KeyDown{"\0P", 2};
inline constexpr std::string_view KeyLeft{"\0K", 2};
inline constexpr std::string_view KeyRight{"\0M", 2};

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
  void reportFailure(FailureCode code, std::string_view place, std::string_view reason = {});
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

// Text forms of numbers, as they appear in printed lines.
std::string formatSingle(float value);
std::string formatInteger(std::int32_t value);
std::string formatDouble(double value);
// Two digits with a leading zero, as the dialogue forms them: the last two
// characters of formatSingle(value + 100). From 100 on only the last two digits stay.
std::string twoDigitText(float value);

}  // namespace console
