// SPDX-License-Identifier: GPL-3.0-or-later
// A table that leaves a text out must not compile (tests/CMakeLists.txt builds
// this once with every text given, and once for each way of leaving one out).
#include "texts/screen_texts.h"

namespace {

constexpr texts::SummaryWords Summary{
    .size = "Size: ",
    .bytes = "bytes, ",
    .mono = "mono,",
    .stereo = "stereo,",
    .hertz = "Hz,",
    .bits = "bits,",
#ifndef LEAVE_OUT_TEXT
    .seconds = "sec.",
#endif
};

constexpr texts::FailureQuestionWords Question{
    .titleBeforeCode = "Unhandled Error #",
#ifndef LEAVE_OUT_FUNCTION
    .description = fileio::failureDescription,
#endif
    .question = "Continue?",
    .yesButton = "[  Yes  ]",
    .noButton = "[  No   ]",
    .answerKeys = " (Y/N)",
};

constexpr texts::FormatMenuWords Menu{
    .questionForAll = "Which format?",
#ifndef LEAVE_OUT_GROUP
    .questionForTrack = {.before = "Which format should track", .after = "be converted to?"},
#endif
    .tableQuestion = {.before = "Which Mahoney table should track", .after = "use?"},
#ifndef LEAVE_OUT_LINE
    .commonChoices = {"  1", "  2", "  3"},
#else
    .commonChoices = {"  1", "  2"},
#endif
    .stereoChoicesForAll = {"  4", "  5"},
    .stereoChoicesForTrack = {"  4", "  5"},
    .eachTrackChoice = "  6",
    .tableChoices = {"  1", "  2", "  3"},
};

}  // namespace

int main() {
  return Summary.seconds.size() + Question.question.size() + Menu.commonChoices[2].size() > 0 ? 0 : 1;
}
