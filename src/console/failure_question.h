// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The failure question as every terminal asks it: its title, its lines and what
// each key means, decided here once. A terminal only lays it out (a box, a
// message box, lines on standard error) and hands over the keys.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"
#include "texts/screen_texts.h"

namespace console {

// "Unhandled Error #75".
std::string failureTitle(const FailureReport& report, const texts::ScreenTexts& texts = texts::german());

// The lines under the title: where it happened and what happened. The question
// itself (texts::FailureQuestionWords::question) follows them.
std::vector<std::string> failureLines(const FailureReport& report);

// The answer as the keys give it. Yes is marked first, as the default button of
// a Yes/No message box: Enter or Space takes the marked button, a cursor key
// left or right or Tab moves the mark, J or Y (the German and the English word)
// answer Yes, N or Escape answer No. Other keys mean nothing.
class FailureAnswer {
 public:
  // `key` in the dialogue's key codes (console.h); the answer once given.
  std::optional<bool> take(std::string_view key);
  bool yesMarked() const { return yesMarked_; }

 private:
  bool yesMarked_ = true;
};

}  // namespace console
