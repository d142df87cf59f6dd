#include "platform/emergency_exit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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
  platform::setTemporaryFileToRemove(temporary.c_str());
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
        platform::setTemporaryFileToRemove(temporary.c_str());
        platform::setTemporaryFileToRemove(nullptr);
        ::raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(std::filesystem::exists(temporary));
  std::filesystem::remove(temporary);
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

}  // namespace
