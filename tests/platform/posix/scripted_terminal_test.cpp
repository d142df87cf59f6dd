// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "console/keys.h"
#include "platform/terminals.h"

namespace {

using namespace std::chrono_literals;

// Puts a pipe in place of standard input for the time of one test.
class ScriptedInput : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInput_ = ::dup(STDIN_FILENO);
    ASSERT_GE(savedInput_, 0);
    restart();
  }

  void TearDown() override {
    closeInput();
    ::dup2(savedInput_, STDIN_FILENO);
    ::close(savedInput_);
  }

  // A fresh pipe and a fresh terminal reading it.
  void restart() {
    closeInput();
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_GE(::dup2(ends[0], STDIN_FILENO), 0);
    ::close(ends[0]);
    writer_ = ends[1];
    terminal = platform::makeScriptedTerminal();
  }

  void type(const std::string& bytes) {
    ASSERT_EQ(::write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  void closeInput() {
    if (writer_ >= 0) ::close(writer_);
    writer_ = -1;
  }

  // Every key until the input ends.
  std::vector<std::string> allKeys(console::Terminal& terminal) {
    std::vector<std::string> keys;
    for (int polls = 0; polls < 1000; ++polls) {
      const std::optional<std::string> key = terminal.readKey(100ms);
      if (!key) return keys;
      if (!key->empty()) keys.push_back(*key);
    }
    ADD_FAILURE() << "input never ended";
    return keys;
  }

  std::unique_ptr<console::Terminal> terminal;

 private:
  int savedInput_ = -1;
  int writer_ = -1;
};

TEST_F(ScriptedInput, BytesBecomeKeys) {
  const std::string up(console::KeyUp), down(console::KeyDown), left(console::KeyLeft),
      right(console::KeyRight);
  const std::string enter(console::KeyEnter);
  struct Case {
    std::string input;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"1x ", {"1", "x", " "}},
      // CR, LF and CR LF are each one Enter, as on Windows; CR CR and LF CR are two.
      {"\r\n\r", {enter, enter}},
      {"\r\n", {enter}},
      {"a\r\nb\r\n", {"a", enter, "b", enter}},
      {"\n\r\r\n\n", {enter, enter, enter, enter}},
      {"\r\r", {enter, enter}},
      {"\r1", {enter, "1"}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {up, down, right, left}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {up, down, right, left}},
      {std::string("\0H\0P\0K\0M", 8), {up, down, left, right}},
      {"\x1b", {"\x1b"}},
      {"\x1b[Z", {"\x1b", "[", "Z"}},
      {"\x1bx", {"\x1b", "x"}},
      {"\x84\xff", {"\x84", "\xff"}},
      {std::string("a\0", 2), {"a"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    restart();
    type(c.input);
    closeInput();
    EXPECT_EQ(allKeys(*terminal), c.keys);
  }
}

TEST_F(ScriptedInput, WaitsOnlyAsLongAsAskedAndEndsForGood) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(terminal->readKey(0ms), "");
  EXPECT_EQ(terminal->readKey(50ms), "");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

  type("\x1b[");  // a sequence cut short by the end of the input
  closeInput();
  EXPECT_EQ(terminal->readKey(1s), "\x1b");
  EXPECT_EQ(terminal->readKey(1s), "[");
  EXPECT_EQ(terminal->readKey(1s), std::nullopt);
  EXPECT_EQ(terminal->readKey(1s), std::nullopt);
}

TEST_F(ScriptedInput, FailureReportAsksOnStandardError) {
  struct Case {
    std::string answer;
    bool goOn;
  };
  // As at every terminal: Yes is marked first, a cursor key moves the mark,
  // Enter takes it, other keys mean nothing; the end of the input is No.
  const Case cases[] = {{"J", true},    {"j", true},     {"Y", true},  {"y", true},
                        {"n", false},   {"\x1b", false}, {"\r", true}, {"\x1b[D\r", false},
                        {"x\tj", true}, {"x1n", false},  {"", false}};
  const console::FailureReport report{75, "Datei oeffnen: /x/a.wav", "Path/File access error", ""};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    restart();
    type(c.answer + "z");
    if (c.answer.empty()) closeInput();
    testing::internal::CaptureStderr();
    const bool goOn = terminal->askToContinue(report, console::Screen{});
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(goOn, c.goOn);
    EXPECT_EQ(shown,
              "Unhandled Error #75\nDatei oeffnen: /x/a.wav\nPath/File access error\nContinue? (J/N)\n");
    if (!c.answer.empty()) {
      EXPECT_EQ(terminal->readKey(0ms), "z") << "the answer takes one key";
    }
  }
}

}  // namespace
