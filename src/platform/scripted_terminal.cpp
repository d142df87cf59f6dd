#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>

#include "platform/terminals.h"
#include "run/console.h"

// Keys from a pipe or file, for runs without a person: tests, batch use. Each
// byte is a key of its own, except that line ends are Enter, the cursor key
// sequences of a terminal are cursor keys, and a zero byte followed by another
// byte is that two-byte key code, so a script can send any key of the table.

namespace platform {
namespace {

constexpr char Escape = '\x1b';
constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr char ExtendedPrefix = '\0';
// How long the rest of an escape sequence may lag behind its first byte.
constexpr int SequenceLagMs = 50;
constexpr std::size_t ReadChunk = 256;
// The failure report waits as long as it takes, but wakes up now and then.
constexpr std::chrono::milliseconds AnswerPoll{1000};

class ScriptedTerminal final : public run::Terminal {
 public:
  void setTitle(std::string_view) override {}
  void show(const run::Screen&, bool) override {}

  std::optional<std::string> readKey(std::chrono::milliseconds wait) override {
    if (pending_.empty() && !fill(static_cast<int>(wait.count()))) {
      if (ended_) return std::nullopt;
      return std::string();
    }
    return takeKey();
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
    const char first = pending_.front();
    pending_.pop_front();
    if (first == CarriageReturn || first == LineFeed) return std::string(run::KeyEnter);
    if (first == ExtendedPrefix) {
      if (!have(1)) return takeKeyOrNothing();
      std::string key{ExtendedPrefix, pending_.front()};
      pending_.pop_front();
      return key;
    }
    if (first == Escape && have(2) && (pending_[0] == '[' || pending_[0] == 'O')) {
      if (const std::string_view cursor = cursorKey(pending_[1]); !cursor.empty()) {
        pending_.erase(pending_.begin(), pending_.begin() + 2);
        return std::string(cursor);
      }
    }
    return std::string(1, first);
  }

  // A lone zero byte at the end of the input carries no key.
  std::string takeKeyOrNothing() { return pending_.empty() ? std::string() : takeKey(); }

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

  std::deque<char> pending_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<run::Terminal> makeScriptedTerminal() {
  return std::make_unique<ScriptedTerminal>();
}

}  // namespace platform
