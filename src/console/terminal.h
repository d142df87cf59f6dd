// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the dialogue reaches the person in front of it. Two kinds stand
// behind it: a real terminal, and a scripted one that reads keys from a pipe.
// The dialogue sees only this interface and the in-memory screen.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "texts/screen_texts.h"

namespace console {

// What the failure report tells the person; the answer decides whether the run goes on.
struct FailureReport {
  int code = 0;             // "Unhandled Error #" + code
  std::string place;        // where the failure happened, e.g. "Datei oeffnen: /x/a.wav"
  std::string description;  // "File not found" and the like
  // The operating system's own words ("No space left on device"), for the line
  // after the run; the question itself keeps to the texts above. May be empty.
  std::string reason;
};

// What of the final screen is left as text on standard output once the terminal
// has been given back.
enum class FinalScreenText {
  WholeScreen,    // every row, the end-of-run prompt included: the record of a run
  WithoutPrompt,  // the dialogue's rows, where the screen went away with the program
  None,           // the screen itself stays in front of the person
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  virtual void setTitle(std::string_view title) = 0;

  // The words of the terminal's own: the failure question and the note for a
  // window too small. German until the console says otherwise.
  virtual void useTexts(const texts::ScreenTexts& texts) { static_cast<void>(texts); }

  // Makes the screen visible. A terminal may drop frames that come faster than a
  // person can see them, unless `force` is set (before a wait for a key).
  virtual void show(const Screen& screen, bool force) = 0;

  // The next key as the key table codes it (one byte, or 0 and a scan code for the
  // cursor keys). "" when no key arrived within `wait`; nullopt once input has
  // ended for good (only a scripted terminal's input can end).
  virtual std::optional<std::string> readKey(std::chrono::milliseconds wait) = 0;

  // Throws away the keys a person typed so far, which no prompt asked for. Keys
  // that come from a script stay: they were written for the prompts to come.
  // Keys that act at once (a repaint) still act.
  virtual void dropTypedKeys() {}

  // A modal Yes/No question over the screen. True means "go on".
  virtual bool askToContinue(const FailureReport& report, const Screen& screen) = 0;

  virtual FinalScreenText finalScreenText() const { return FinalScreenText::WholeScreen; }

  // Whether the failure reports were written as text that outlives the program
  // (a scripted terminal asks on standard error). Otherwise the report that ended
  // the run went with its box, and the program repeats it after the end.
  virtual bool failureReportsStay() const { return false; }
};

}  // namespace console
