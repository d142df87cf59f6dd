// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/standard_streams.h"

#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace {

namespace fs = std::filesystem;

// A path with an umlaut and a German system message, as UTF-8.
const std::string UmlautLine = "C:\\users\\J\xC3\xB6rg\\Lied.flac: Datentr\xC3\xA4ger voll";

TEST(StandardStreams, AFileOrPipeGetsTheUtf8Bytes) {
  const fs::path path =
      fs::temp_directory_path() / ("packwerk-stream-" + std::to_string(::GetCurrentProcessId()));
  std::FILE* stream = ::_wfopen(path.wstring().c_str(), L"wb");
  ASSERT_NE(stream, nullptr);
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
  EXPECT_TRUE(platform::writeStandardText(handle, stream, UmlautLine + "\n"));
  std::fclose(stream);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            UmlautLine + "\n");
  in.close();
  fs::remove(path);
}

TEST(StandardStreams, OnlyAConsoleOfThisProgramAloneIsItsOwn) {
  // 0: no console at all; 2 and more: the shell that opened it shares it.
  for (const DWORD count : {0, 1, 2, 5}) EXPECT_EQ(platform::consoleIsOwnedBy(count), count == 1) << count;
}

INPUT_RECORD key(WORD virtualKey, bool down, wchar_t character = 0) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  return record;
}

TEST(StandardStreams, AnyKeyIsAKeyGoingDownThatIsNoModifierAlone) {
  INPUT_RECORD resized{};
  resized.EventType = WINDOW_BUFFER_SIZE_EVENT;
  INPUT_RECORD clicked{};
  clicked.EventType = MOUSE_EVENT;
  const struct {
    const char* what;
    INPUT_RECORD record;
    bool pressed;
  } cases[] = {
      {"a letter", key('A', true, L'a'), true},
      {"Enter", key(VK_RETURN, true, L'\r'), true},
      {"Escape", key(VK_ESCAPE, true, 0x1B), true},
      {"a cursor key", key(VK_DOWN, true), true},
      {"a letter let go", key('A', false, L'a'), false},
      {"Shift", key(VK_SHIFT, true), false},
      {"Ctrl", key(VK_CONTROL, true), false},
      {"Alt, as for Alt+Tab", key(VK_MENU, true), false},
      {"the Windows key", key(VK_LWIN, true), false},
      {"Caps Lock", key(VK_CAPITAL, true), false},
      {"the window resized", resized, false},
      {"a mouse click", clicked, false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::isKeyPress(c.record), c.pressed) << c.what;
}

// A console of this test's own, in code page 850, where "Jörg" handed over as
// UTF-8 bytes would show as "JÃ¶rg". Wine makes a console only where it has a
// display (`make test-windows` runs these again under xvfb-run).
class OwnConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    ::FreeConsole();
    DWORD mode = 0;
    if (!::AllocConsole() || !::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
      if (std::getenv("DISPLAY") != nullptr) FAIL() << "no console, although there is a display";
      GTEST_SKIP() << "no console could be made here (wine needs a display for one)";
    }
    output_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    input_ = ::GetStdHandle(STD_INPUT_HANDLE);
    ASSERT_TRUE(::SetConsoleOutputCP(850));
  }
  void TearDown() override { ::FreeConsole(); }

  // The first `length` characters of the buffer's top line.
  std::wstring topLine(std::size_t length) {
    std::wstring text(length, L'\0');
    DWORD read = 0;
    EXPECT_TRUE(
        ::ReadConsoleOutputCharacterW(output_, text.data(), static_cast<DWORD>(length), COORD{0, 0}, &read));
    text.resize(read);
    return text;
  }

  void type(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    ASSERT_TRUE(::WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &written));
  }

  DWORD pendingInput() {
    DWORD count = 0;
    EXPECT_TRUE(::GetNumberOfConsoleInputEvents(input_, &count));
    return count;
  }

  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE input_ = INVALID_HANDLE_VALUE;
};

TEST_F(OwnConsole, TheConsoleGetsWideTextWhateverItsCodePage) {
  EXPECT_TRUE(platform::writeStandardText(output_, stderr, UmlautLine));
  EXPECT_EQ(topLine(platform::wideFromUtf8(UmlautLine).size()), platform::wideFromUtf8(UmlautLine));
}

TEST_F(OwnConsole, AConsoleOpenedForThisProgramAloneIsItsOwn) {
  EXPECT_TRUE(platform::ownsConsoleWindow());
}

TEST_F(OwnConsole, TheWaitForgetsEarlierKeysAndEndsWithTheFirstKeyPressed) {
  using namespace std::chrono_literals;
  // Typed during the run: forgotten, so that the notes stay until read.
  type({key('X', true, L'x'), key('X', false, L'x')});
  auto waited = std::async(std::launch::async, platform::waitForConsoleKey);
  ASSERT_EQ(waited.wait_for(500ms), std::future_status::timeout) << "the wait took a key typed before it";
  // A key let go, Shift alone, then a key: the wait ends with the last, which
  // leaves nothing behind it.
  type({key('X', false, L'x'), key(VK_SHIFT, true), key('B', true, L'b')});
  if (waited.wait_for(10s) != std::future_status::ready) {
    type({key(VK_RETURN, true, L'\r')});
    FAIL() << "the wait did not end with a key";
  }
  EXPECT_EQ(pendingInput(), 0u);
}

}  // namespace
