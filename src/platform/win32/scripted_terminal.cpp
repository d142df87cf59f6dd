// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/key_script.h"
#include "platform/terminals.h"

// Keys from a pipe or file, for runs without a person, decoded as on POSIX
// systems (platform/key_script.h).

namespace platform {
namespace {

// How long the rest of an escape sequence may lag behind its first byte.
constexpr std::chrono::milliseconds SequenceLag{50};
constexpr DWORD ReadChunk = 256;

// A pipe cannot be waited on with a time limit, so one thread reads standard
// input ahead and the dialogue waits on what it has read. The state is shared,
// because the reader may still sit in ReadFile when the program ends.
struct InputQueue {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<char> bytes;
  bool ended = false;
};

void readAll(std::shared_ptr<InputQueue> queue, HANDLE input) {
  char chunk[ReadChunk];
  for (;;) {
    DWORD count = 0;
    const bool ok = ::ReadFile(input, chunk, ReadChunk, &count, nullptr) != 0;
    const std::lock_guard<std::mutex> held(queue->lock);
    if (!ok || count == 0) {
      queue->ended = true;
      queue->arrived.notify_all();
      return;
    }
    queue->bytes.insert(queue->bytes.end(), chunk, chunk + count);
    queue->arrived.notify_all();
  }
}

class ScriptedTerminal final : public console::Terminal {
 public:
  ScriptedTerminal() : queue_(std::make_shared<InputQueue>()) {
    std::thread(readAll, queue_, ::GetStdHandle(STD_INPUT_HANDLE)).detach();
  }

  void setTitle(std::string_view) override {}
  void useTexts(const texts::ScreenTexts& texts) override { texts_ = &texts; }
  void show(const console::Screen&, bool) override {}

  std::optional<std::string> readKey(std::chrono::milliseconds wait) override {
    std::unique_lock<std::mutex> held(queue_->lock);
    if (!have(held, 1, wait)) {
      if (queue_->ended) return std::nullopt;
      return std::string();
    }
    return takeKey(held);
  }

  bool failureReportsStay() const override { return true; }

  bool askToContinue(const console::FailureReport& report, const console::Screen&) override {
    return askScriptedQuestion(report, *this, {}, *texts_);
  }

 private:
  // Waits up to `wait` until `count` bytes are there; false when they did not come.
  bool have(std::unique_lock<std::mutex>& held, std::size_t count, std::chrono::milliseconds wait) {
    return queue_->arrived.wait_for(held, wait, [&] {
      return queue_->bytes.size() >= count || queue_->ended;
    }) && queue_->bytes.size() >= count;
  }

  std::string takeKey(std::unique_lock<std::mutex>& held) {
    return takeScriptedKey(queue_->bytes, [&](std::size_t count) { return have(held, count, SequenceLag); });
  }

  std::shared_ptr<InputQueue> queue_;
  const texts::ScreenTexts* texts_ = &texts::german();
};

}  // namespace

std::unique_ptr<console::Terminal> makeScriptedTerminal() {
  return std::make_unique<ScriptedTerminal>();
}

}  // namespace platform
