// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/arguments.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class Arguments : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("packwerk arguments " + std::to_string(::GetCurrentProcessId()));
    // Loops.wav is a folder, so its absence from the "*.wav" result shows that folders are not
    // matched.
    fs::create_directories(root_ / L"Loops.wav");
    for (const wchar_t* name : {L"10 Outro.wav", L"2 B\u00e4ss.wav", L"01 Intro.wav", L"notes.txt"})
      std::ofstream(root_ / name) << "x";
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string folder() const { return utf8FromWide(root_.wstring()) + "\\"; }

  fs::path root_;
};

TEST_F(Arguments, AWildcardNamesTheFilesOfItsFolderInTheOrderOfSort) {
  // The expected order 01, 2, 10 follows the numbers, where plain text order would put 10 before
  // 2; a pattern that matches nothing, like *.mp3, stays as given.
  EXPECT_EQ(expandWildcards({{folder() + "*.wav"}, {folder() + "*.mp3"}}, matchingEntries),
            (std::vector<std::string>{folder() + "01 Intro.wav", folder() + "2 B\xC3\xA4ss.wav",
                                      folder() + "10 Outro.wav", folder() + "*.mp3"}));
  EXPECT_EQ(expandWildcards({{folder() + "?? *"}}, matchingEntries),
            (std::vector<std::string>{folder() + "01 Intro.wav", folder() + "10 Outro.wav"}));
}

TEST_F(Arguments, AMissingFolderMatchesNothing) {
  EXPECT_TRUE(matchingEntries(folder() + "missing\\*.wav").empty());
}

}  // namespace
}  // namespace platform
