// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/emergency_exit.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/win32/emergency_exit.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

constexpr std::size_t PathCapacity = 32768;
// What a console program ended by Ctrl-C reports on Windows.
constexpr UINT ControlCExitStatus = 0xC000013A;

// Plain buffers and flags only: the event thread may read nothing that an
// allocation or a lock could be halfway through changing.
// Wide, because the cleanup may call nothing that converts or allocates.
wchar_t temporaryPath[PathCapacity];
std::atomic<bool> haveTemporaryPath{false};
std::atomic<void (*)()> consoleRestore{nullptr};
std::atomic<bool> cleaningUp{false};

void cleanUp() {
  if (cleaningUp.exchange(true)) return;
  if (haveTemporaryPath.load()) ::DeleteFileW(temporaryPath);
  if (void (*restore)() = consoleRestore.load()) restore();
}

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      cleanUp();
      ::ExitProcess(ControlCExitStatus);
    default:
      return FALSE;
  }
}

LONG WINAPI onCrash(EXCEPTION_POINTERS*) {
  cleanUp();
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// Called first thing by the program entry, so that a Ctrl-C before anything
// else ends with the same status as a later one, and again before the
// dialogue: the handler is registered once.
void installEmergencyHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  ::SetUnhandledExceptionFilter(onCrash);
}

// The escape bytes of a POSIX terminal mean nothing to a Windows console, whose
// layer registers a restore function instead.
void setTerminalRestore(const char*, bool) {}

void setConsoleRestore(void (*restore)()) {
  consoleRestore.store(restore);
}

void setTemporaryFileToRemove(const char* path) {
  haveTemporaryPath.store(false);
  if (path == nullptr) return;
  const std::wstring wide = wideFromUtf8(path);
  if (wide.size() >= PathCapacity) return;
  wide.copy(temporaryPath, wide.size());
  temporaryPath[wide.size()] = L'\0';
  haveTemporaryPath.store(true);
}

}  // namespace platform
