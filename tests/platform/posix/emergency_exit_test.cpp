// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/emergency_exit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/emergency_exit.h"

namespace {

std::string scratchPath(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string("packwerk-emergency-") + std::to_string(::getpid()) + "-" + name))
      .string();
}

void touch(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
}

// In the child of a death test: arm the handlers and the file, then be stopped.
[[noreturn]] void dieBy(int signal, const std::string& temporary) {
  platform::installEmergencyHandlers();
  platform::addTemporaryFileToRemove(temporary.c_str());
  if (signal == SIGABRT) std::abort();
  ::raise(signal);
  std::_Exit(0);
}

// The default ("fast") death tests fork: the child sees the path the parent made.
class EmergencyExit : public ::testing::Test {};

TEST_F(EmergencyExit, SignalEndsTheProgramByThatSignalAndRemovesTheTemporaryFile) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT}) {
    SCOPED_TRACE(::strsignal(signal));
    const std::string temporary = scratchPath("image.tmp");
    touch(temporary);
    EXPECT_EXIT(dieBy(signal, temporary), ::testing::KilledBySignal(signal), "");
    EXPECT_FALSE(std::filesystem::exists(temporary));
    std::filesystem::remove(temporary);
  }
}

TEST_F(EmergencyExit, ClearedFileIsLeftAlone) {
  const std::string temporary = scratchPath("kept.tmp");
  touch(temporary);
  EXPECT_EXIT(
      {
        platform::installEmergencyHandlers();
        platform::dropTemporaryFileToRemove(platform::addTemporaryFileToRemove(temporary.c_str()));
        ::raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(std::filesystem::exists(temporary));
  std::filesystem::remove(temporary);
}

// Files written side by side, some of them done before the signal: every one
// still being written goes, the finished ones stay, and a name given back is
// taken again for the next file.
TEST_F(EmergencyExit, EveryFileStillBeingWrittenIsRemoved) {
  const std::vector<std::string> writing = {scratchPath("a.tmp"), scratchPath("b.tmp"), scratchPath("c.tmp"),
                                            scratchPath("d.tmp")};
  const std::vector<std::string> done = {scratchPath("done1.tmp"), scratchPath("done2.tmp")};
  for (const auto& path : writing) touch(path);
  for (const auto& path : done) touch(path);
  EXPECT_EXIT(
      {
        platform::installEmergencyHandlers();
        const std::uint64_t first = platform::addTemporaryFileToRemove(done[0].c_str());
        platform::addTemporaryFileToRemove(writing[0].c_str());
        platform::addTemporaryFileToRemove(writing[1].c_str());
        platform::dropTemporaryFileToRemove(first);
        const std::uint64_t second = platform::addTemporaryFileToRemove(done[1].c_str());
        platform::addTemporaryFileToRemove(writing[2].c_str());
        platform::dropTemporaryFileToRemove(second);
        platform::addTemporaryFileToRemove(writing[3].c_str());
        ::raise(SIGINT);
      },
      ::testing::KilledBySignal(SIGINT), "");
  for (const auto& path : writing) {
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
    std::filesystem::remove(path);
  }
  for (const auto& path : done) {
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    std::filesystem::remove(path);
  }
}

TEST_F(EmergencyExit, SignalIgnoredAtStartStaysIgnored) {
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        platform::installEmergencyHandlers();
        ::raise(SIGHUP);
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

// Ctrl-Z: the shell must see a job stopped by the stop signal, and after `fg`
// the program learns once that it has to draw its screen anew.
TEST_F(EmergencyExit, StopIsARealStopAndTheContinueIsReportedOnce) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own, with the test as parent outside it: a stop signal to an
    // orphaned group would be discarded.
    ::setpgid(0, 0);
    platform::installEmergencyHandlers();
    const bool before = platform::takeContinuedAfterStop();
    ::raise(SIGTSTP);
    const bool once = platform::takeContinuedAfterStop();
    const bool twice = platform::takeContinuedAfterStop();
    std::_Exit(!before && once && !twice ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
  ::kill(child, SIGCONT);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
