// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keys read from a byte stream (a pipe or a file) instead of a keyboard, decoded
// alike on every system: each byte is a key of its own, except that a line end
// (CR, LF, or the CR LF of a script written on Windows) is one Enter, the cursor
// key sequences of a terminal are cursor keys, and a zero byte followed by
// another byte is that two-byte key code, so that a script can send any key of
// the dialogue's table.

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/failure_question.h"
#include "console/keys.h"
#include "console/terminal.h"
#include "texts/screen_texts.h"

namespace platform {

namespace key_script_detail {

inline constexpr char Escape = '\x1b';
inline constexpr char CarriageReturn = '\r';
inline constexpr char LineFeed = '\n';
inline constexpr char ExtendedPrefix = '\0';

inline std::string_view cursorKey(char final) {
  switch (final) {
    case 'A':
      return console::KeyUp;
    case 'B':
      return console::KeyDown;
    case 'C':
      return console::KeyRight;
    case 'D':
      return console::KeyLeft;
    default:
      return {};
  }
}

}  // namespace key_script_detail

// Takes the key at the front of `pending`, which must not be empty. `have(n)`
// waits a short while until at least n bytes follow the first and tells whether
// they came, so that a sequence split across two reads is still one key. A lone
// zero byte at the end of the input carries no key: the result is then "".
template <class Have>
std::string takeScriptedKey(std::deque<char>& pending, Have&& have) {
  using namespace key_script_detail;
  const char first = pending.front();
  pending.pop_front();
  if (first == CarriageReturn) {
    // CR LF is one line end, whichever system wrote the script; CR CR and LF CR
    // are two.
    if (have(1) && pending.front() == LineFeed) pending.pop_front();
    return std::string(console::KeyEnter);
  }
  if (first == LineFeed) return std::string(console::KeyEnter);
  if (first == ExtendedPrefix) {
    if (!have(1)) return std::string();
    std::string key{ExtendedPrefix, pending.front()};
    pending.pop_front();
    return key;
  }
  if (first == Escape && have(2) && (pending[0] == '[' || pending[0] == 'O')) {
    if (const std::string_view cursor = cursorKey(pending[1]); !cursor.empty()) {
      pending.erase(pending.begin(), pending.begin() + 2);
      return std::string(cursor);
    }
  }
  return std::string(1, first);
}

// The failure report of a run without a person: the question goes to standard
// error and the answer comes from the keys of the script, as at any other
// terminal (console/failure_question.h). The end of the input is No. `writeError`
// writes to standard error as the program's other lines go there; empty: plainly.
// The question is asked in the dialogue's language, `texts`.
inline bool askScriptedQuestion(const console::FailureReport& report, console::Terminal& keys,
                                const std::function<void(const std::string&)>& writeError = {},
                                const texts::ScreenTexts& texts = texts::german()) {
  // The question waits as long as it takes, but wakes up now and then.
  constexpr std::chrono::milliseconds AnswerPoll{1000};
  std::string question = console::failureTitle(report, texts) + "\n";
  for (const std::string& line : console::failureLines(report)) question += line + "\n";
  question += texts.failureQuestion.question.str() + texts.failureQuestion.answerKeys.str() + "\n";
  if (writeError) {
    writeError(question);
  } else {
    std::fputs(question.c_str(), stderr);
    std::fflush(stderr);
  }
  console::FailureAnswer answer;
  for (;;) {
    const std::optional<std::string> key = keys.readKey(AnswerPoll);
    if (!key) return false;
    if (const std::optional<bool> given = answer.take(*key)) return *given;
  }
}

}  // namespace platform
