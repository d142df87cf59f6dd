// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/long_paths.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/wide_text.h"

namespace {

namespace fs = std::filesystem;
using platform::longPathForm;

// Under wine, mingw's std::filesystem fails to remove folders this deep; the
// test clears up after itself through the prefixed form. Whether the folder
// stood before is of no interest.
bool removeTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(longPathForm(folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = longPathForm(folder + L"\\" + name);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      removeTree(path);
    else
      ::DeleteFileW(path.c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return ::RemoveDirectoryW(longPathForm(folder).c_str());
}

// Wine opens long paths with or without the prefix, so these tests check the
// form the file calls get rather than whether the system refused the other.

TEST(LongPathForm, PrefixesOnlyPathsThatReachTheLimit) {
  // 300 characters in all with the drive, in folders short enough for any file system.
  const std::wstring folders = std::wstring(120, L'a') + L"\\" + std::wstring(120, L'b') + L"\\";
  const std::wstring drivePath = L"C:\\" + folders + std::wstring(300 - 3 - folders.size(), L'c');
  ASSERT_EQ(drivePath.size(), 300u);
  const std::wstring share = L"\\\\server\\share\\";
  const std::wstring uncPath = share + folders + std::wstring(300 - share.size() - folders.size(), L'c');
  std::wstring slashed = drivePath;
  for (wchar_t& c : slashed)
    if (c == L'\\') c = L'/';
  const struct {
    const char* what;
    std::wstring path;
    std::wstring expected;
  } cases[] = {
      {"long, on a drive", drivePath, L"\\\\?\\" + drivePath},
      {"long, on a share", uncPath, L"\\\\?\\UNC\\server\\share\\" + uncPath.substr(share.size())},
      // The prefixed form is taken literally: the system would not turn the
      // slashes or resolve the dots.
      {"long, with slashes", slashed, L"\\\\?\\" + drivePath},
      {"long, with dots", L"C:\\" + folders + L"x\\..\\.\\" + drivePath.substr(3 + folders.size()),
       L"\\\\?\\" + drivePath},
      {"long, prefixed already", L"\\\\?\\" + drivePath, L"\\\\?\\" + drivePath},
      {"short, on a drive", L"C:\\music\\01 Intro.wav", L"C:\\music\\01 Intro.wav"},
      {"short, on a share", L"\\\\server\\share\\a.wav", L"\\\\server\\share\\a.wav"},
      {"short, relative", L"music/a.wav", L"music/a.wav"},
      {"short, a device", L"\\\\.\\NUL", L"\\\\.\\NUL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(longPathForm(c.path), c.expected);
  }
}

// Every call of the file system takes the path past the limit: the folders are
// made, the file written, moved to its name, looked up and read back.
TEST(LongPathForm, FilesOpenThroughAPathOf300Characters) {
  const fs::path root = fs::temp_directory_path() / ("packwerk-long-" + std::to_string(::GetCurrentProcessId()));
  const std::string top = platform::utf8FromWide(root.wstring());
  const std::string first = top + "\\" + std::string(120, 'a');
  ASSERT_LT(first.size(), std::size_t{MAX_PATH} - 12) << "the temporary folder is too deep for this test";
  const std::string second = first + "\\" + std::string(290 - 1 - first.size(), 'b');
  const std::string file = second + "\\" + std::string(300 - 1 - second.size() - 4, 'c') + ".wav";
  ASSERT_EQ(file.size(), 300u);
  removeTree(root.wstring());
  EXPECT_EQ(longPathForm(platform::wideFromUtf8(file)), L"\\\\?\\" + platform::wideFromUtf8(file));
  EXPECT_EQ(longPathForm(platform::wideFromUtf8(second)), L"\\\\?\\" + platform::wideFromUtf8(second));

  const auto files = platform::makeWin32FileSystem();
  ASSERT_TRUE(files->makeFolder(top));
  ASSERT_TRUE(files->makeFolder(first));
  ASSERT_TRUE(files->makeFolder(second)) << files->lastFailureReason();
  EXPECT_EQ(files->folderState(second), fileio::FolderState::Writable);
  EXPECT_TRUE(files->freeSpace(second).has_value()) << files->lastFailureReason();
  const std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 1, 2, 3};
  {
    auto created = files->createNewFile(file);
    ASSERT_TRUE(created.file) << files->lastFailureReason();
    ASSERT_TRUE(created.file->writeAt(0, bytes));
    ASSERT_TRUE(created.file->commit()) << files->lastFailureReason();
  }
  EXPECT_EQ(files->lookUp(file).state, fileio::PathLookup::State::Taken);
  auto opened = files->openForReading(file);
  ASSERT_TRUE(opened.file) << files->lastFailureReason();
  std::vector<std::uint8_t> read(opened.file->length());
  EXPECT_EQ(opened.file->readAt(0, read), bytes.size());
  EXPECT_EQ(read, bytes);
  opened.file.reset();
  EXPECT_TRUE(removeTree(root.wstring()));
}

}  // namespace
