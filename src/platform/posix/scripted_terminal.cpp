// SPDX-License-Identifier: GPL-3.0-or-later
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "platform/key_script.h"
#include "platform/terminals.h"

// Keys from a pipe or file, for runs without a person: tests, batch use.

namespace platform {
namespace {

// How long the rest of an escape sequence may lag behind its first byte.
constexpr int SequenceLagMs = 50;
constexpr std::size_t ReadChunk = 256;

class ScriptedTerminal final : public console::Terminal {
 public:
  explicit ScriptedTerminal(std::function<void(const std::string&)> writeError)
      : writeError_(std::move(writeError)) {}

  void setTitle(std::string_view) override {}
  void useTexts(const texts::ScreenTexts& texts) override { texts_ = &texts; }
  void show(const console::Screen&, bool) override {}

  std::optional<std::string> readKey(std::chrono::milliseconds wait) override {
    if (pending_.empty() && !fill(static_cast<int>(wait.count()))) {
      if (ended_) return std::nullopt;
      return std::string();
    }
    return takeKey();
  }

  bool failureReportsStay() const override { return true; }

  bool askToContinue(const console::FailureReport& report, const console::Screen&) override {
    return askScriptedQuestion(report, *this, writeError_, *texts_);
  }

 private:
  // Waits up to `waitMs` for input and appends what arrived; false when nothing did.
  bool fill(int waitMs) {
    if (ended_) return false;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    for (;;) {
      const int ready = ::poll(&input, 1, waitMs < 0 ? 0 : waitMs);
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return false;
      break;
    }
    char bytes[ReadChunk];
    ssize_t count;
    do {
      count = ::read(STDIN_FILENO, bytes, sizeof bytes);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) {
      ended_ = true;
      return false;
    }
    pending_.insert(pending_.end(), bytes, bytes + count);
    return true;
  }

  // Makes sure `count` bytes are waiting, if the input delivers them soon.
  bool have(std::size_t count) {
    while (pending_.size() < count) {
      if (!fill(SequenceLagMs)) return false;
    }
    return true;
  }

  std::string takeKey() {
    return takeScriptedKey(pending_, [this](std::size_t count) { return have(count); });
  }

  std::function<void(const std::string&)> writeError_;
  std::deque<char> pending_;
  const texts::ScreenTexts* texts_ = &texts::german();
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<console::Terminal> makeScriptedTerminal() {
  return std::make_unique<ScriptedTerminal>(nullptr);
}

std::unique_ptr<console::Terminal> makeScriptedTerminal(std::function<void(const std::string&)> writeError) {
  return std::make_unique<ScriptedTerminal>(std::move(writeError));
}

}  // namespace platform
