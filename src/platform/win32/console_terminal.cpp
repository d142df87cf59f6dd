// SPDX-License-Identifier: GPL-3.0-or-later
#include <windows.h>

#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/failure_question.h"
#include "console/frame_pacing.h"
#include "console/key_decoding.h"
#include "console/screen_colours.h"
#include "console/terminal_layout.h"
#include "platform/win32/console.h"
#include "platform/win32/emergency_exit.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

using Clock = console::FramePacing::Clock;

constexpr UINT CodePage437 = 437;
constexpr DWORD TitleCapacity = 1024;

constexpr COORD ScreenSize{console::ScreenColumns, console::ScreenRows};

// What the emergency cleanup needs to give the console back; set while a
// console terminal exists. The cleanup runs on the thread the system starts for
// a console event, while the program's thread may be setting them.
std::atomic<HANDLE> savedOutput{INVALID_HANDLE_VALUE};
std::atomic<HANDLE> savedInput{INVALID_HANDLE_VALUE};
std::atomic<DWORD> savedInputMode{0};

void restoreConsole() {
  if (const HANDLE output = savedOutput.load(); output != INVALID_HANDLE_VALUE) {
    ::SetConsoleActiveScreenBuffer(output);
  }
  if (const HANDLE input = savedInput.load(); input != INVALID_HANDLE_VALUE) {
    ::SetConsoleMode(input, savedInputMode.load());
  }
}

class ConsoleTerminal final : public console::Terminal {
 public:
  ConsoleTerminal() {
    input_ = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!::GetConsoleMode(input_, &inputMode_))
      throw std::runtime_error(
          "no console for the keys; start the program in a console window, or pipe the keys into it (see "
          "--help)");
    outputCodePage_ = ::GetConsoleOutputCP();
    inputCodePage_ = ::GetConsoleCP();
    char title[TitleCapacity] = {};
    if (::GetConsoleTitleA(title, TitleCapacity) > 0) title_ = title;

    // A buffer of its own, like the alternate screen of a terminal: what the
    // console showed before comes back unchanged at the end.
    buffer_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer_ == INVALID_HANDLE_VALUE)
      throw std::runtime_error(
          "the console window cannot be set up; start the program in a console window, or pipe the keys into "
          "it (see --help)");
    // The window must never be larger than its buffer: shrink it first.
    const SMALL_RECT tiny{0, 0, 0, 0};
    ::SetConsoleWindowInfo(buffer_, TRUE, &tiny);
    ::SetConsoleScreenBufferSize(buffer_, ScreenSize);
    const SMALL_RECT whole{0, 0, console::ScreenColumns - 1, console::ScreenRows - 1};
    ::SetConsoleWindowInfo(buffer_, TRUE, &whole);
    CONSOLE_CURSOR_INFO cursor{};
    cursor.dwSize = 1;
    cursor.bVisible = FALSE;
    ::SetConsoleCursorInfo(buffer_, &cursor);

    ::SetConsoleOutputCP(CodePage437);
    ::SetConsoleCP(CodePage437);
    savedOutput.store(::GetStdHandle(STD_OUTPUT_HANDLE));
    // The mode first: a saved input handle promises that its mode is there.
    savedInputMode.store(inputMode_);
    savedInput.store(input_);
    setConsoleRestore(restoreConsole);
    // Ctrl-C stays with the system, which hands it to the emergency cleanup;
    // no line editing, no echo, no mouse selection that would freeze the output.
    ::SetConsoleMode(input_, ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS);
    ::SetConsoleActiveScreenBuffer(buffer_);
  }

  ~ConsoleTerminal() override {
    setConsoleRestore(nullptr);
    restoreConsole();
    savedOutput.store(INVALID_HANDLE_VALUE);
    savedInput.store(INVALID_HANDLE_VALUE);
    ::CloseHandle(buffer_);
    ::SetConsoleOutputCP(outputCodePage_);
    ::SetConsoleCP(inputCodePage_);
    if (!title_.empty()) ::SetConsoleTitleA(title_.c_str());
  }

  ConsoleTerminal(const ConsoleTerminal&) = delete;
  ConsoleTerminal& operator=(const ConsoleTerminal&) = delete;

  void setTitle(std::string_view title) override { ::SetConsoleTitleA(std::string(title).c_str()); }
  void useTexts(const texts::ScreenTexts& texts) override { texts_ = &texts; }

  void show(const console::Screen& screen, bool force) override {
    if (!pacing_.wants(Clock::now(), force)) return;
    latest_ = screen;
    draw();
  }

  std::optional<std::string> readKey(std::chrono::milliseconds wait) override {
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
      if (std::optional<std::string> key = takeKey()) return key;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return std::string();
      // The console's input handle is signalled while events wait: no spinning.
      if (::WaitForSingleObject(input_, static_cast<DWORD>(left)) != WAIT_OBJECT_0) return std::string();
    }
  }

  // Ctrl-C never reaches the buffer (processed input hands it to the system),
  // and the console repaints itself: nothing waiting has to act. The events are
  // read rather than flushed: a console fed from elsewhere (wine's, from a
  // terminal) hands over what was typed only when asked for input.
  void dropTypedKeys() override {
    while (::WaitForSingleObject(input_, 0) == WAIT_OBJECT_0) {
      INPUT_RECORD record{};
      DWORD read = 0;
      if (!::ReadConsoleInputA(input_, &record, 1, &read) || read == 0) return;
    }
  }

  bool askToContinue(const console::FailureReport& report, const console::Screen& screen) override {
    latest_ = screen;
    draw();
    const std::string title = console::failureTitle(report, *texts_);
    std::string text;
    for (const std::string& line : console::failureLines(report)) text += line + "\n";
    text += "\n" + texts_->failureQuestion.question.str();
    const HWND owner = ::GetConsoleWindow();
    // The place may name a path in any script: the box gets it as wide characters.
    const int answer = ::MessageBoxW(owner, wideFromUtf8(text).c_str(), wideFromUtf8(title).c_str(),
                                     MB_YESNO | MB_ICONERROR | MB_SETFOREGROUND | (owner ? 0 : MB_TASKMODAL));
    if (answer == IDYES || answer == IDNO) {
      draw();
      return answer == IDYES;
    }
    // No desktop to show a box on (a service, a text-only session): the
    // question goes to the console itself.
    const bool yes = askInConsole(report);
    draw();
    return yes;
  }

 private:
  // The next key of the table from the events already waiting, or nullopt
  // when none of them is a key press.
  std::optional<std::string> takeKey() {
    DWORD waiting = 0;
    while (::GetNumberOfConsoleInputEvents(input_, &waiting) && waiting > 0) {
      INPUT_RECORD record{};
      DWORD read = 0;
      if (!::ReadConsoleInputA(input_, &record, 1, &read) || read == 0) return std::nullopt;
      if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
      if (std::optional<std::string> key = translate(record.Event.KeyEvent)) return key;
    }
    return std::nullopt;
  }

  static std::optional<std::string> translate(const KEY_EVENT_RECORD& event) {
    switch (event.wVirtualKeyCode) {
      case VK_UP:
        return console::namedKeyCode(console::NamedKey::Up);
      case VK_DOWN:
        return console::namedKeyCode(console::NamedKey::Down);
      case VK_LEFT:
        return console::namedKeyCode(console::NamedKey::Left);
      case VK_RIGHT:
        return console::namedKeyCode(console::NamedKey::Right);
      case VK_RETURN:
        return console::namedKeyCode(console::NamedKey::Enter);
      // A modifier alone is no key press.
      case VK_SHIFT:
      case VK_CONTROL:
      case VK_MENU:
      case VK_CAPITAL:
      case VK_NUMLOCK:
      case VK_SCROLL:
      case VK_LWIN:
      case VK_RWIN:
        return std::nullopt;
      default:
        break;
    }
    const auto byte = static_cast<char>(event.uChar.AsciiChar);
    if (byte != 0) return std::string(1, byte);
    // Keys without a character (F1, Home, ...) come as zero and their PC scan code.
    return console::scanKeyCode(static_cast<std::uint8_t>(event.wVirtualScanCode));
  }

  void draw() { draw(latest_); }

  void draw(const console::Screen& screen) {
    std::array<CHAR_INFO, console::ScreenRows * console::ScreenColumns> cells{};
    for (int r = 1; r <= console::ScreenRows; ++r) {
      for (int c = 1; c <= console::ScreenColumns; ++c) {
        const console::Cell& cell = screen.at(r, c);
        CHAR_INFO& out = cells[static_cast<std::size_t>((r - 1) * console::ScreenColumns + (c - 1))];
        out.Char.AsciiChar = static_cast<CHAR>(cell.code);
        out.Attributes = console::consoleAttribute(cell.foreground, cell.background);
      }
    }
    SMALL_RECT area{0, 0, console::ScreenColumns - 1, console::ScreenRows - 1};
    ::WriteConsoleOutputA(buffer_, cells.data(), ScreenSize, COORD{0, 0}, &area);
    pacing_.drawn(Clock::now());
  }

  bool askInConsole(const console::FailureReport& report) {
    console::Screen asked = latest_;
    console::drawFailurePrompt(asked, report, *texts_);
    draw(asked);
    console::FailureAnswer answer;
    for (;;) {
      const std::optional<std::string> key = readKey(std::chrono::hours(1));
      if (!key) continue;
      if (const std::optional<bool> given = answer.take(*key)) return *given;
    }
  }

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE buffer_ = INVALID_HANDLE_VALUE;
  DWORD inputMode_ = 0;
  UINT outputCodePage_ = 0;
  UINT inputCodePage_ = 0;
  std::string title_;
  console::Screen latest_;
  console::FramePacing pacing_;
  const texts::ScreenTexts* texts_ = &texts::german();
};

}  // namespace

bool standardInputIsConsole() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::unique_ptr<console::Terminal> makeWin32ConsoleTerminal() {
  return std::make_unique<ConsoleTerminal>();
}

}  // namespace platform
