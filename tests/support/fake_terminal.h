// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scripted console::Terminal for tests: keys come from a queue, everything the
// dialogue hands to the terminal is recorded for the test to inspect.
//
//   test_support::FakeTerminal terminal({"2", std::string(console::KeyEnter)});
//   console::Console console(terminal);
//
// Each readKey takes the next scripted entry; an entry "" stands for "no key
// within the wait". When the queue is empty, readKey returns nullopt (input has
// ended, so a dialogue waiting for more keys ends the run instead of hanging),
// or "" for ever when `endInputWhenEmpty` is false. Keys in `typedAhead` stand
// for keys a person typed before any prompt: they come first, unless the
// dialogue drops them.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "console/terminal.h"

namespace test_support {

class FakeTerminal : public console::Terminal {
 public:
  explicit FakeTerminal(std::vector<std::string> scriptedKeys = {}, bool endInputWhenEmpty = true)
      : keys(scriptedKeys.begin(), scriptedKeys.end()), endInputWhenEmpty(endInputWhenEmpty) {}

  // Script: set before or during the run.
  std::deque<std::string> keys;
  bool endInputWhenEmpty;
  bool continueAfterFailure = true;  // the answer to every failure report
  std::deque<std::string> typedAhead;

  // Record.
  std::string title;
  int showCount = 0;
  int forcedShowCount = 0;
  console::Screen lastShown;                         // the screen as of the last show()
  std::vector<std::chrono::milliseconds> readWaits;  // the wait of every readKey, in order
  std::vector<console::FailureReport> failures;
  std::vector<console::Screen> screensAtKeys;  // the screen shown when each key was taken

  void setTitle(std::string_view text) override { title = std::string(text); }

  void show(const console::Screen& screen, bool force) override {
    ++showCount;
    if (force) ++forcedShowCount;
    lastShown = screen;
  }

  std::optional<std::string> readKey(std::chrono::milliseconds wait) override {
    readWaits.push_back(wait);
    std::deque<std::string>& from = typedAhead.empty() ? keys : typedAhead;
    if (from.empty()) {
      if (endInputWhenEmpty) return std::nullopt;
      return std::string();
    }
    std::string key = std::move(from.front());
    from.pop_front();
    if (!key.empty()) screensAtKeys.push_back(lastShown);
    return key;
  }

  void dropTypedKeys() override { typedAhead.clear(); }

  bool askToContinue(const console::FailureReport& report, const console::Screen&) override {
    failures.push_back(report);
    return continueAfterFailure;
  }
};

// One screen row as text without its trailing blanks, for comparing printed lines.
inline std::string trimmedRow(const console::Screen& screen, int row) {
  std::string text = screen.rowBytes(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace test_support
