// SPDX-License-Identifier: GPL-3.0-or-later
// The program entry: picks the terminal, runs the dialogue once, and leaves the
// final screen as text on standard output, where it outlives the window.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/files.h"
#include "platform/program.h"
#include "platform/terminals.h"

// The version comes from the CMake project, so that `--version` and the release agree.
#ifndef PACKWERK_VERSION
#error "PACKWERK_VERSION must be defined by the build"
#endif

namespace {

constexpr std::string_view DefaultName = "tunekite-packwerk";
constexpr std::string_view HelpReference =
    "See tunekite-packwerk(1) for the dialogue, the key bytes and the exit statuses.";

// A program started with standard input, output or error closed would hand that
// number to the next file it opens: the image would then get the final screen
// or a failure question written into it. /dev/null takes each closed one first.
void keepStandardStreamsOpen() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
      ::dup2(opened, descriptor);
      ::close(opened);
    }
  }
}

// False when the text did not reach standard output in full (a closed pipe, a full disk).
bool writeOut(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

// Plain bytes: a POSIX terminal shows UTF-8 as it is.
void writeError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// One key from the terminal, without echo and without waiting for Enter; the
// terminal's modes are as before afterwards. Keys from a pipe or a file never
// wait: nobody is there to press one.
void waitForKey() {
  if (::isatty(STDIN_FILENO) == 0) return;
  termios before{};
  if (::tcgetattr(STDIN_FILENO, &before) != 0) return;
  termios waiting = before;
  waiting.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  waiting.c_cc[VMIN] = 1;
  waiting.c_cc[VTIME] = 0;
  // A key typed before the question stood there is no answer to it.
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &waiting);
  char key = 0;
  ssize_t got;
  do {
    got = ::read(STDIN_FILENO, &key, 1);
  } while (got < 0 && errno == EINTR);
  // The rest of a cursor key's sequence is not left for the shell.
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
}

}  // namespace

int main(int argc, char** argv) {
  keepStandardStreamsOpen();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string_view started = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  return platform::runProgram(arguments, PACKWERK_VERSION,
                              {{run::programNameFrom(started, false, DefaultName), HelpReference, false},
                               [] {
                                 return ::isatty(STDIN_FILENO) ? platform::makeCursesTerminal()
                                                               : platform::makeScriptedTerminal(writeError);
                               },
                               platform::makePosixFileSystem,
                               writeOut,
                               platform::loadAudioLibrary,
                               writeError,
                               // Only `--pause` tells: a terminal emulator does not say
                               // whether it was opened for this program alone.
                               {},
                               waitForKey,
                               [] { return ::isatty(STDIN_FILENO) != 0; },
                               [](std::string_view name) { return std::getenv(std::string(name).c_str()); },
                               // Only the environment tells the language here.
                               {}});
}
