// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/emergency_exit.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/posix/emergency_exit.h"

namespace platform {
namespace {

// Ctrl-C and its relatives, a closed terminal, a polite kill: the person or the
// system wants the program gone, so it goes, but tidily.
constexpr std::array<int, 4> EndSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Faults of the program itself.
constexpr std::array<int, 5> CrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Room for leaving the alternate screen and the keypad mode, the title and the size.
constexpr std::size_t RestoreCapacity = 512;
constexpr std::size_t PathCapacity = 4096;

// Plain buffers and flags only: the handler may read nothing that an allocation
// or a lock could be halfway through changing.
char restoreBytes[RestoreCapacity];
volatile sig_atomic_t restoreLength = 0;
volatile sig_atomic_t restoreModes = 0;
volatile sig_atomic_t restoreFd = -1;
bool restoreFdOwned = false;

termios savedModes{};
bool haveSavedModes = false;

char resumeBytes[RestoreCapacity];
volatile sig_atomic_t resumeLength = 0;
termios programModes{};
volatile sig_atomic_t haveProgramModes = 0;
volatile sig_atomic_t continuedAfterStop = 0;
struct sigaction stopAction {};

// The temporary files being written, any number at once. The handler may walk
// the list at any moment, from any thread, so an entry is never freed: once the
// file it named is done with, the entry is marked free and taken again for the
// next one. Its path is written only while the entry is marked as being filled,
// which the handler passes by.
enum EntryState : int { EntryFree, EntryFilling, EntryLive };

struct TemporaryEntry {
  TemporaryEntry* next = nullptr;  // set before the entry joins the list, never changed after
  std::atomic<int> state{EntryFilling};
  std::atomic<std::uint64_t> ticket{0};
  char path[PathCapacity]{};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<TemporaryEntry*>::is_always_lock_free,
              "the signal handler may only read atomics that take no lock");

std::atomic<TemporaryEntry*> temporaryFiles{nullptr};
std::atomic<std::uint64_t> lastTicket{0};

// A free entry, now marked as being filled, or a new one in the list; null when
// there is no memory for one.
TemporaryEntry* claimEntry() {
  for (TemporaryEntry* entry = temporaryFiles.load(std::memory_order_acquire); entry != nullptr;
       entry = entry->next) {
    int expected = EntryFree;
    if (entry->state.compare_exchange_strong(expected, EntryFilling, std::memory_order_acq_rel)) return entry;
  }
  auto* entry = new (std::nothrow) TemporaryEntry;
  if (entry == nullptr) return nullptr;
  TemporaryEntry* head = temporaryFiles.load(std::memory_order_acquire);
  do {
    entry->next = head;
  } while (!temporaryFiles.compare_exchange_weak(head, entry, std::memory_order_acq_rel));
  return entry;
}

void removeTemporaryFiles() {
  for (TemporaryEntry* entry = temporaryFiles.load(std::memory_order_acquire); entry != nullptr;
       entry = entry->next) {
    if (entry->state.load(std::memory_order_acquire) == EntryLive) ::unlink(entry->path);
  }
}

volatile sig_atomic_t cleaningUp = 0;
struct sigaction previousActions[NSIG];

void writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

void giveTerminalBack() {
  if (restoreLength > 0 && restoreFd >= 0) {
    writeAll(restoreFd, restoreBytes, static_cast<std::size_t>(restoreLength));
  }
  if (restoreModes && haveSavedModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &savedModes);
}

void cleanUp() {
  giveTerminalBack();
  removeTemporaryFiles();
}

// Ctrl-Z: the shell that takes the terminal over must find it as it left it, and
// after `fg` the program takes it again. The stop itself is the default action,
// so that the shell sees a stopped job.
void onStop(int signal) {
  const int savedErrno = errno;
  if (!cleaningUp) giveTerminalBack();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  ::sigemptyset(&byDefault.sa_mask);
  ::sigaction(signal, &byDefault, nullptr);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // Continued.
  ::sigprocmask(SIG_BLOCK, &only, nullptr);
  ::sigaction(signal, &stopAction, nullptr);
  if (!cleaningUp && resumeLength > 0 && restoreFd >= 0) {
    if (haveProgramModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &programModes);
    writeAll(restoreFd, resumeBytes, static_cast<std::size_t>(resumeLength));
  }
  continuedAfterStop = 1;
  errno = savedErrno;
}

bool isFault(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
}

void onSignal(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  if (!cleaningUp) {
    cleaningUp = 1;
    cleanUp();
  }
  // Hand the signal back to whoever had it before (the default action in a plain
  // build, a sanitizer's report in a checked one), so the exit status names it.
  ::sigaction(signal, &previousActions[signal], nullptr);
  // A positive code means the processor raised it, not kill() or abort().
  const bool realFault = isFault(signal) && info != nullptr && info->si_code > 0;
  if (realFault) {
    // Returning re-runs the faulting instruction, which now meets the previous
    // action with its true context.
    errno = savedErrno;
    return;
  }
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // Reached only when the previous action let the process live on.
  errno = savedErrno;
}

void install(int signal, bool keepIgnored) {
  struct sigaction action {};
  action.sa_sigaction = onSignal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  struct sigaction previous {};
  ::sigaction(signal, nullptr, &previous);
  // A program started with the end signals ignored (nohup, a background job)
  // is meant to keep ignoring them.
  if (keepIgnored && previous.sa_handler == SIG_IGN) return;
  if (previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
  previousActions[signal] = previous;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void installEmergencyHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &savedModes) == 0) haveSavedModes = true;
  for (int signal : EndSignals) install(signal, true);
  for (int signal : CrashSignals) install(signal, false);

  // A program started with stops ignored (no job control) keeps ignoring them.
  struct sigaction previous {};
  ::sigaction(SIGTSTP, nullptr, &previous);
  if (previous.sa_handler != SIG_IGN) {
    stopAction.sa_handler = onStop;
    ::sigemptyset(&stopAction.sa_mask);
    // The end signals wait while the terminal is handed back and forth.
    for (int signal : EndSignals) ::sigaddset(&stopAction.sa_mask, signal);
    stopAction.sa_flags = 0;
    ::sigaction(SIGTSTP, &stopAction, nullptr);
  }
}

void setTerminalRestore(const char* escapeBytes, bool restoreTerminalModes) {
  restoreLength = 0;
  restoreModes = 0;
  if (restoreFdOwned && restoreFd >= 0) ::close(restoreFd);
  restoreFd = -1;
  restoreFdOwned = false;
  if (escapeBytes == nullptr) return;

  // The terminal being restored is the one standard input belongs to; when the
  // output goes elsewhere, reach it by its own name.
  if (::isatty(STDOUT_FILENO)) {
    restoreFd = STDOUT_FILENO;
  } else {
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    restoreFd = fd;
    restoreFdOwned = fd >= 0;
  }
  const std::size_t length = std::min(std::strlen(escapeBytes), RestoreCapacity);
  std::memcpy(restoreBytes, escapeBytes, length);
  restoreModes = restoreTerminalModes ? 1 : 0;
  restoreLength = static_cast<sig_atomic_t>(length);
}

void setTerminalResume(const char* escapeBytes) {
  resumeLength = 0;
  haveProgramModes = 0;
  if (escapeBytes == nullptr) return;
  if (::tcgetattr(STDIN_FILENO, &programModes) == 0) haveProgramModes = 1;
  const std::size_t length = std::min(std::strlen(escapeBytes), RestoreCapacity);
  std::memcpy(resumeBytes, escapeBytes, length);
  resumeLength = static_cast<sig_atomic_t>(length);
}

bool takeContinuedAfterStop() {
  if (!continuedAfterStop) return false;
  continuedAfterStop = 0;
  return true;
}

std::uint64_t addTemporaryFileToRemove(const char* path) {
  if (path == nullptr) return 0;
  const std::size_t length = std::strlen(path);
  // A path too long for the entry is better left behind than a wrong one removed.
  if (length >= PathCapacity) return 0;
  TemporaryEntry* entry = claimEntry();
  if (entry == nullptr) return 0;
  std::memcpy(entry->path, path, length + 1);
  const std::uint64_t ticket = lastTicket.fetch_add(1, std::memory_order_relaxed) + 1;
  entry->ticket.store(ticket, std::memory_order_relaxed);
  entry->state.store(EntryLive, std::memory_order_release);
  return ticket;
}

void dropTemporaryFileToRemove(std::uint64_t ticket) {
  if (ticket == 0) return;
  for (TemporaryEntry* entry = temporaryFiles.load(std::memory_order_acquire); entry != nullptr;
       entry = entry->next) {
    if (entry->state.load(std::memory_order_acquire) == EntryLive &&
        entry->ticket.load(std::memory_order_relaxed) == ticket) {
      entry->state.store(EntryFree, std::memory_order_release);
      return;
    }
  }
}

}  // namespace platform
