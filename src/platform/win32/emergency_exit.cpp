// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/emergency_exit.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/emergency_exit.h"
#include "platform/win32/long_paths.h"

namespace platform {
namespace {

// What a console program ended by Ctrl-C reports on Windows.
constexpr UINT ControlCExitStatus = 0xC000013A;

// The temporary files being written, each under the ticket that takes it back.
// A console event is handled on a thread of its own, which the lock keeps from
// reading the list while the program's thread changes it; a crash is handled
// on the crashing thread, which may hold the lock already (a critical section
// lets it in again) and may have stopped halfway through a change, which
// `changing` tells. Wide, because the cleanup may call nothing that converts
// or allocates.
struct TemporaryFile {
  std::uint64_t ticket;
  std::wstring path;
};

class TemporaryFiles {
 public:
  TemporaryFiles() { ::InitializeCriticalSection(&lock_); }
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;

  std::uint64_t add(std::wstring path) {
    ::EnterCriticalSection(&lock_);
    changing_ = true;
    std::uint64_t ticket = 0;
    try {
      files_.push_back({nextTicket_, std::move(path)});
      ticket = nextTicket_++;
    } catch (const std::bad_alloc&) {
    }
    changing_ = false;
    ::LeaveCriticalSection(&lock_);
    return ticket;
  }

  void drop(std::uint64_t ticket) {
    ::EnterCriticalSection(&lock_);
    changing_ = true;
    std::erase_if(files_, [ticket](const TemporaryFile& file) { return file.ticket == ticket; });
    changing_ = false;
    ::LeaveCriticalSection(&lock_);
  }

  // Keeps the lock: the process ends right after, and the program's thread, which
  // runs on meanwhile, must not change the list under the loop.
  void removeAllForGood() {
    ::EnterCriticalSection(&lock_);
    if (changing_) return;
    for (const TemporaryFile& file : files_) ::DeleteFileW(file.path.c_str());
  }

 private:
  CRITICAL_SECTION lock_;
  bool changing_ = false;
  std::uint64_t nextTicket_ = 1;
  std::vector<TemporaryFile> files_;
};

// Made on first use, before any handler can run, and never destroyed: a
// console event may come while static objects are being torn down.
TemporaryFiles& temporaryFiles() {
  static TemporaryFiles* const files = new TemporaryFiles;
  return *files;
}

std::atomic<void (*)()> consoleRestore{nullptr};
std::atomic<bool> cleaningUp{false};

void cleanUp() {
  if (cleaningUp.exchange(true)) return;
  temporaryFiles().removeAllForGood();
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
  temporaryFiles();
  ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
  ::SetUnhandledExceptionFilter(onCrash);
}

// The escape bytes of a POSIX terminal mean nothing to a Windows console, whose
// layer registers a restore function instead.
void setTerminalRestore(const char*, bool) {}

void setConsoleRestore(void (*restore)()) {
  consoleRestore.store(restore);
}

std::uint64_t addTemporaryFileToRemove(const char* path) {
  try {
    return temporaryFiles().add(systemPath(path));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void dropTemporaryFileToRemove(std::uint64_t ticket) {
  if (ticket != 0) temporaryFiles().drop(ticket);
}

}  // namespace platform
