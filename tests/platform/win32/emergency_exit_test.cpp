// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/emergency_exit.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace {

namespace fs = std::filesystem;

// The death test's child runs the test again from its start, so the files have
// names that parent and child both arrive at.
fs::path scratchFolder() {
  return fs::temp_directory_path() / "packwerk-emergency-test";
}

// In the child: the handlers in place and the files named, then what a crash
// runs (the filter that the handlers left for it; a real crash under wine would
// start its debugger first), then the end. The console events (Ctrl-C, a closed
// window) run the same cleanup.
[[noreturn]] void endAfterCleanup(const std::vector<fs::path>& named, std::size_t dropped) {
  platform::installEmergencyHandlers();
  std::vector<std::uint64_t> tickets;
  for (const fs::path& path : named)
    tickets.push_back(platform::addTemporaryFileToRemove(platform::utf8FromWide(path.wstring()).c_str()));
  platform::dropTemporaryFileToRemove(tickets.at(dropped));
  const LPTOP_LEVEL_EXCEPTION_FILTER onCrash = ::SetUnhandledExceptionFilter(nullptr);
  if (onCrash != nullptr) onCrash(nullptr);
  std::_Exit(3);
}

TEST(EmergencyExit, RemovesEveryTemporaryFileStillNamed) {
  const fs::path folder = scratchFolder();
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<fs::path> named;
  for (const char* name : {"~image.reu.1", "~01 Intro.wav.2", "~02 Outro.wav.3", "~\u00c4pfel.wav.4"}) {
    named.push_back(folder / platform::wideFromUtf8(name));
    std::ofstream(named.back()) << "half written";
  }
  constexpr std::size_t Committed = 1;
  EXPECT_EXIT(endAfterCleanup(named, Committed), ::testing::ExitedWithCode(3), "");
  for (std::size_t i = 0; i < named.size(); ++i) {
    EXPECT_EQ(fs::exists(named[i]), i == Committed) << platform::utf8FromWide(named[i].wstring());
  }
  fs::remove_all(folder);
}

}  // namespace
