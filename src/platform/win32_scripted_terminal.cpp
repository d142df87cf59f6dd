#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/terminals.h"
#include "run/console.h"

// Keys from a pipe or file, for runs without a person, with the same rules as on
// POSIX systems: each byte is a key of its own, except that a line end is Enter
// (a Windows line end, CR LF, is one Enter), the cursor key sequences of a
// terminal are cursor keys, and a zero byte followed by another byte is that
// two-byte key code.

namespace platform {
namespace {

constexpr char Escape = '\x1b';
constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr char ExtendedPrefix = '\0';
// How long the rest of an escape sequence may lag behind its first byte.
constexpr std::chrono::milliseconds SequenceLag{50};
constexpr DWORD ReadChunk = 256;
// The failure report waits as long as it takes, but wakes up now and then.
constexpr std::chrono::milliseconds AnswerPoll{1000};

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

class ScriptedTerminal final : public run::Terminal {
 public:
  ScriptedTerminal() : queue_(std::make_shared<InputQueue>()) {
    std::thread(readAll, queue_, ::GetStdHandle(STD_INPUT_HANDLE)).detach();
  }

  void setTitle(std::string_view) override {}
  void show(const run::Screen&, bool) override {}

  std::optional<std::string> readKey(std::chrono::milliseconds wait) override {
    std::unique_lock<std::mutex> held(queue_->lock);
    if (!have(held, 1, wait)) {
      if (queue_->ended) return std::nullopt;
      return std::string();
    }
    return takeKey(held);
  }

  bool askToContinue(const run::FailureReport& report, const run::Screen&) override {
    std::fprintf(stderr, "Unhandled Error #%d\n%s\n%s\nContinue? (J/N)\n", report.code, report.place.c_str(),
                 report.description.c_str());
    std::fflush(stderr);
    for (;;) {
      const std::optional<std::string> key = readKey(AnswerPoll);
      if (!key) return false;
      if (key->empty()) continue;
      const char answer = (*key)[0];
      return key->size() == 1 && (answer == 'J' || answer == 'j' || answer == 'Y' || answer == 'y');
    }
  }

 private:
  // Waits up to `wait` until `count` bytes are there; false when they did not come.
  bool have(std::unique_lock<std::mutex>& held, std::size_t count, std::chrono::milliseconds wait) {
    return queue_->arrived.wait_for(held, wait,
                                    [&] { return queue_->bytes.size() >= count || queue_->ended; }) &&
           queue_->bytes.size() >= count;
  }

  std::string takeKey(std::unique_lock<std::mutex>& held) {
    std::deque<char>& pending = queue_->bytes;
    const char first = pending.front();
    pending.pop_front();
    if (first == CarriageReturn) {
      if (have(held, 1, SequenceLag) && pending.front() == LineFeed) pending.pop_front();
      return std::string(run::KeyEnter);
    }
    if (first == LineFeed) return std::string(run::KeyEnter);
    if (first == ExtendedPrefix) {
      // A lone zero byte at the end of the input carries no key.
      if (!have(held, 1, SequenceLag)) return pending.empty() ? std::string() : takeKey(held);
      std::string key{ExtendedPrefix, pending.front()};
      pending.pop_front();
      return key;
    }
    if (first == Escape && have(held, 2, SequenceLag) && (pending[0] == '[' || pending[0] == 'O')) {
      if (const std::string_view cursor = cursorKey(pending[1]); !cursor.empty()) {
        pending.erase(pending.begin(), pending.begin() + 2);
        return std::string(cursor);
      }
    }
    return std::string(1, first);
  }

  static std::string_view cursorKey(char final) {
    switch (final) {
      case 'A':
        return run::KeyUp;
      case 'B':
        return run::KeyDown;
      case 'C':
        return run::KeyRight;
      case 'D':
        return run::KeyLeft;
      default:
        return {};
    }
  }

  std::shared_ptr<InputQueue> queue_;
};

}  // namespace

std::unique_ptr<run::Terminal> makeScriptedTerminal() {
  return std::make_unique<ScriptedTerminal>();
}

}  // namespace platform
