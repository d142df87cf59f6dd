// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/failure_question.h"

#include "console/keys.h"

namespace console {
namespace {

// Builds the failure question's title and lines from a FailureReport and names the keys it reacts
// to. FailureAnswer::take turns each key into an answer; a key that moves the mark flips
// yesMarked_ and gives no answer yet.
constexpr std::string_view Tab = "\t";
constexpr std::string_view Space = " ";
constexpr std::string_view Escape = "\x1b";
// The PC keyboard's code of Shift-Tab, after the zero byte of the extended keys.
constexpr std::string_view ShiftTab{"\0\x0f", 2};

}  // namespace

std::string failureTitle(const FailureReport& report, const texts::ScreenTexts& texts) {
  return texts.failureQuestion.titleBeforeCode.str() + std::to_string(report.code);
}

std::vector<std::string> failureLines(const FailureReport& report) {
  return {report.place, report.description};
}

std::optional<bool> FailureAnswer::take(std::string_view key) {
  // Enter and Space answer with whichever button is marked, so after an odd number of mark moves
  // they answer No.
  if (key == KeyEnter || key == Space) return yesMarked_;
  if (key == KeyLeft || key == KeyRight || key == Tab || key == ShiftTab) {
    yesMarked_ = !yesMarked_;
    return std::nullopt;
  }
  if (key == "J" || key == "j" || key == "Y" || key == "y") return true;
  if (key == "N" || key == "n" || key == Escape) return false;
  return std::nullopt;
}

}  // namespace console
