// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/standard_streams.h"

#include <array>

#include "platform/win32/wide_text.h"

namespace platform {

bool writeStandardText(HANDLE handle, std::FILE* stream, const std::string& text) {
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    const std::wstring wide = wideFromUtf8(text);
    DWORD written = 0;
    return ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != 0 &&
           written == wide.size();
  }
  std::fwrite(text.data(), 1, text.size(), stream);
  return std::fflush(stream) == 0 && std::ferror(stream) == 0;
}

bool consoleIsOwnedBy(DWORD processCount) {
  return processCount == 1;
}

bool isKeyPress(const INPUT_RECORD& record) {
  if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) return false;
  switch (record.Event.KeyEvent.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return false;
    default:
      return true;
  }
}

bool ownsConsoleWindow() {
  // Room for two is enough to tell one from more; with more, the call answers
  // how many there are and fills in nothing.
  std::array<DWORD, 2> processes{};
  const DWORD count = ::GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size()));
  return count != 0 && consoleIsOwnedBy(count);
}

void waitForConsoleKey() {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (!::GetConsoleMode(input, &mode)) return;
  // A key pressed during the run, or its release, must not close the window
  // before the notes were read.
  ::FlushConsoleInputBuffer(input);
  INPUT_RECORD record{};
  DWORD read = 0;
  while (::ReadConsoleInputW(input, &record, 1, &read)) {
    if (read == 1 && isKeyPress(record)) return;
  }
}

}  // namespace platform
