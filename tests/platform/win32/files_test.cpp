// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/files.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"

namespace {

namespace fs = std::filesystem;
using fileio::FailureCode;
using fileio::PathLookup;
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> entriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(platform::utf8FromWide(entry.path().filename().wstring()));
  return names;
}

class Win32FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int made = 0;
    root_ = fs::temp_directory_path() /
            ("packwerk-files-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++made));
    fs::create_directories(root_);
    files_ = platform::makeWin32FileSystem();
  }

  void TearDown() override { fs::remove_all(root_); }

  // The program's own spelling of a path: UTF-8, with whatever separators the
  // case gives.
  std::string at(const std::string& relative) const {
    return platform::utf8FromWide(root_.wstring()) + "\\" + relative;
  }

  // Leaves the words of an unrelated failure behind, as an earlier step of a run would.
  std::string earlierFailure() {
    EXPECT_EQ(files_->openForReading(at("missing-before.wav")).failure, FailureCode::FileNotFound);
    const std::string words = files_->lastFailureReason();
    EXPECT_FALSE(words.empty());
    return words;
  }

  fs::path root_;
  std::unique_ptr<fileio::FileSystem> files_;
};

TEST_F(Win32FilesTest, LookUpGivesOneIdentityToEverySpellingOfAFileOrFolder) {
  fs::create_directory(root_ / "dir");
  writeFile(root_ / "dir" / "a.wav", bytesOf("RIFF a"));
  writeFile(root_ / "dir" / "b.wav", bytesOf("RIFF b"));
  const std::vector<std::vector<std::string>> spellingsOfEach = {
      {"dir\\a.wav", "dir\\.\\a.wav", "dir/a.wav", "dir\\..\\dir\\a.wav", "DIR\\A.WAV"},
      {"dir\\b.wav"},
      {"dir", "dir\\", "dir/", "dir\\."},
  };
  std::vector<fileio::FileIdentity> identities;
  for (const std::vector<std::string>& spellings : spellingsOfEach) {
    std::optional<fileio::FileIdentity> first;
    for (const std::string& spelling : spellings) {
      SCOPED_TRACE(spelling);
      const PathLookup found = files_->lookUp(at(spelling));
      ASSERT_EQ(found.state, PathLookup::State::Taken);
      EXPECT_EQ(found.identity, first.value_or(found.identity));
      first = found.identity;
    }
    for (const fileio::FileIdentity& other : identities) {
      EXPECT_NE(*first, other) << spellings.front();
    }
    identities.push_back(*first);
  }
}

TEST_F(Win32FilesTest, LookUpTellsFreeOnlyWhereNothingCanStand) {
  writeFile(root_ / "a.wav", bytesOf("RIFF"));
  const struct {
    const char* path;
    PathLookup::State expected;
  } cases[] = {
      {"missing.wav", PathLookup::State::Free},
      {"gone\\missing.wav", PathLookup::State::Free},
      // Neither free nor taken: the system could not tell, and says why.
      {"bad<name.wav", PathLookup::State::Failed},
      {"a.wav\\", PathLookup::State::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string before = earlierFailure();
    EXPECT_EQ(files_->lookUp(at(c.path)).state, c.expected);
    if (c.expected == PathLookup::State::Failed) {
      EXPECT_NE(files_->lastFailureReason(), before);
      EXPECT_FALSE(files_->lastFailureReason().empty());
    }
  }
}

// A new file (createNewFile) never takes the place of one that stands under its
// name, whether it stood there from the start or came while the file was being
// written; the image (createFile) replaces an older one.
TEST_F(Win32FilesTest, OnlyTheImageReplacesAFileUnderItsName) {
  const Bytes older = bytesOf("someone else's file");
  const Bytes written = bytesOf("the new bytes");
  enum class Taken { Never, FromTheStart, Meanwhile };
  const struct {
    const char* what;
    bool replaces;  // createFile, else createNewFile
    Taken taken;
    bool committed;
  } cases[] = {
      {"new file under a free name", false, Taken::Never, true},
      {"new file under a taken name", false, Taken::FromTheStart, false},
      {"new file under a name taken while writing", false, Taken::Meanwhile, false},
      {"image under a taken name", true, Taken::FromTheStart, true},
      {"image under a name taken while writing", true, Taken::Meanwhile, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path final = root_ / "track.wav";
    fs::remove(final);
    if (c.taken == Taken::FromTheStart) writeFile(final, older);
    const std::string before = earlierFailure();
    fileio::Opened<fileio::NewFile> created =
        c.replaces ? files_->createFile(at("track.wav")) : files_->createNewFile(at("track.wav"));
    ASSERT_NE(created.file, nullptr);
    ASSERT_TRUE(created.file->writeAt(0, written));
    if (c.taken == Taken::Meanwhile) writeFile(final, older);
    EXPECT_EQ(created.file->commit(), c.committed);
    created.file.reset();
    EXPECT_EQ(readFile(final), c.committed ? written : older);
    // No temporary file is left beside it.
    EXPECT_EQ(entriesOf(root_), std::set<std::string>{"track.wav"});
    if (!c.committed) {
      EXPECT_NE(files_->lastFailureReason(), before);
      EXPECT_FALSE(files_->lastFailureReason().empty());
    }
  }
}

// An older image held open by a program that does not share its deletion (an
// emulator) cannot be replaced: the commit fails with the system's words, the
// finished image waits under its temporary name and the older one stays. Once
// the program lets go, the next commit puts the image in place; dropped
// instead, the image leaves no trace.
TEST_F(Win32FilesTest, ACommitRefusedByAHeldImageCanBeTriedAgain) {
  const Bytes older = bytesOf("the older image");
  const Bytes written = bytesOf("the new image");
  for (const bool tried : {true, false}) {
    SCOPED_TRACE(tried ? "tried again" : "dropped");
    const fs::path final = root_ / "TUNEKITE.reu";
    writeFile(final, older);
    fileio::Opened<fileio::NewFile> created = files_->createFile(at("TUNEKITE.reu"));
    ASSERT_NE(created.file, nullptr);
    ASSERT_TRUE(created.file->writeAt(0, written));
    const HANDLE held = ::CreateFileW(final.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string before = earlierFailure();
    EXPECT_FALSE(created.file->commit());
    EXPECT_NE(files_->lastFailureReason(), before);
    EXPECT_FALSE(created.file->commit());
    EXPECT_FALSE(created.file->writeAt(0, bytesOf("late")));
    EXPECT_EQ(entriesOf(root_).size(), 2u) << "the finished image waits beside the older one";
    ::CloseHandle(held);
    EXPECT_EQ(readFile(final), older);
    if (tried) {
      EXPECT_TRUE(created.file->commit()) << files_->lastFailureReason();
    }
    created.file.reset();
    EXPECT_EQ(entriesOf(root_), std::set<std::string>{"TUNEKITE.reu"});
    EXPECT_EQ(readFile(final), tried ? written : older);
  }
}

// Each refusal leaves its own words, never those of an earlier failure.
TEST_F(Win32FilesTest, EveryRefusalReplacesTheEarlierFailureReason) {
  fs::create_directory(root_ / "folder.wav");
  const struct {
    const char* what;
    std::function<FailureCode(fileio::FileSystem&)> refuse;
    FailureCode expected;
  } cases[] = {
      {"a folder to read",
       [this](fileio::FileSystem& files) { return files.openForReading(at("folder.wav")).failure; },
       FailureCode::PathFileAccessError},
      {"a device to read", [](fileio::FileSystem& files) { return files.openForReading("NUL").failure; },
       FailureCode::PathFileAccessError},
      {"a folder under the image's name",
       [this](fileio::FileSystem& files) { return files.createFile(at("folder.wav")).failure; },
       FailureCode::PathFileAccessError},
      {"a folder under a new file's name",
       [this](fileio::FileSystem& files) { return files.createNewFile(at("folder.wav")).failure; },
       FailureCode::PathFileAccessError},
      {"a path without a file name",
       [this](fileio::FileSystem& files) { return files.createNewFile(at("folder.wav\\")).failure; },
       FailureCode::FileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = earlierFailure();
    EXPECT_EQ(c.refuse(*files_), c.expected);
    EXPECT_NE(files_->lastFailureReason(), before);
  }
}

TEST_F(Win32FilesTest, MakeFolderMakesOneWhoseParentExists) {
  EXPECT_TRUE(files_->makeFolder(at("new")));
  EXPECT_TRUE(fs::is_directory(root_ / "new"));
  for (const char* refused : {"new", "gone\\new"}) {
    SCOPED_TRACE(refused);
    const std::string before = earlierFailure();
    EXPECT_FALSE(files_->makeFolder(at(refused)));
    EXPECT_NE(files_->lastFailureReason(), before);
    EXPECT_FALSE(files_->lastFailureReason().empty());
  }
  EXPECT_EQ(entriesOf(root_), std::set<std::string>{"new"});
}

// A folder whose state cannot be read is refused with the system's words, so
// that the person learns why.
TEST_F(Win32FilesTest, AFolderNoFileCanBeMadeInTellsWhy) {
  EXPECT_EQ(files_->folderState(at("")), fileio::FolderState::Writable);
  const std::string before = earlierFailure();
  EXPECT_EQ(files_->folderState(at("bad<name")), fileio::FolderState::NotWritable);
  EXPECT_NE(files_->lastFailureReason(), before);
  EXPECT_FALSE(files_->lastFailureReason().empty());
}

TEST_F(Win32FilesTest, FreeSpaceIsWhatTheDriveLeavesThisUser) {
  // Others write to the same drive meanwhile; a gibibyte is far below what a
  // wrong unit (clusters, kibibytes) would be off by.
  constexpr std::uintmax_t Tolerance = std::uintmax_t{1} << 30;
  for (const char* folder : {"", "sub", "sub\\"}) {
    SCOPED_TRACE(folder);
    fs::create_directories(root_ / "sub");
    const std::optional<std::uint64_t> free = files_->freeSpace(at(folder));
    ASSERT_TRUE(free.has_value()) << files_->lastFailureReason();
    const std::uintmax_t available = fs::space(root_).available;
    EXPECT_LT(*free > available ? *free - available : available - *free, Tolerance);
  }
  const std::string before = earlierFailure();
  EXPECT_EQ(files_->freeSpace(at("gone\\sub")), std::nullopt);
  EXPECT_NE(files_->lastFailureReason(), before);
  EXPECT_FALSE(files_->lastFailureReason().empty());
}

TEST_F(Win32FilesTest, FullPathNamesTheFileFromTheRootOfItsDrive) {
  const std::string current = platform::utf8FromWide(fs::current_path().wstring());
  const struct {
    std::string given;
    std::string expected;
  } cases[] = {
      {at("TUNEKITE_6581.reu"), at("TUNEKITE_6581.reu")},
      {at("dir/../J\xC3\xB6rg/TUNEKITE_6581.reu"), at("J\xC3\xB6rg\\TUNEKITE_6581.reu")},
      {"TUNEKITE_6581.reu", current + (current.ends_with('\\') ? "" : "\\") + "TUNEKITE_6581.reu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(files_->fullPath(c.given), c.expected);
  }
}

TEST(NextDataFrom, TheFirstAllocatedRangeEndsTheHole) {
  constexpr std::uint64_t Length = 1000;
  const struct {
    std::uint64_t offset;
    std::optional<std::uint64_t> allocatedFrom;
    std::uint64_t expected;
  } cases[] = {
      {0, 600, 600},             // a hole, then data
      {100, 0, 100},             // inside a range that began before
      {100, std::nullopt, Length},  // nothing allocated: the rest is one hole
      {0, 4096, Length},         // a range reported past the end
      {Length, 0, Length},       // at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::nextDataFrom(c.offset, Length, c.allocatedFrom), c.expected) << c.offset;
  }
}

// A 1 GiB hole, then four bytes. Where the file system tells the allocated
// ranges (NTFS), nextDataAt skips the hole; where it cannot (FAT, and wine,
// which answers FSCTL_QUERY_ALLOCATED_RANGES with ERROR_NOT_SUPPORTED), it
// answers the offset asked, and the file is read as it is. Either way it never
// passes a byte of data.
TEST_F(Win32FilesTest, NextDataAtSkipsTheHoleOfASparseFileWhereTheSystemTells) {
  constexpr std::uint64_t DataAt = (std::uint64_t{1} << 30) + 4097;
  constexpr std::uint64_t Length = DataAt + 4 + (std::uint64_t{1} << 20);
  const std::wstring path = (root_ / "sparse.wav").wstring();
  {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(Length);
    ASSERT_TRUE(::SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file));
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(DataAt);
    where.OffsetHigh = static_cast<DWORD>(DataAt >> 32);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, "data", 4, &written, &where));
    ::CloseHandle(file);
  }
  fileio::Opened<fileio::ReadableFile> opened = files_->openForReading(platform::utf8FromWide(path));
  ASSERT_NE(opened.file, nullptr);
  fileio::ReadableFile& file = *opened.file;
  ASSERT_EQ(file.length(), Length);

  for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{65536}, DataAt - 1, DataAt}) {
    const std::uint64_t next = file.nextDataAt(offset);
    EXPECT_GE(next, offset);
    EXPECT_LE(next, DataAt) << offset;
  }
  const std::uint64_t afterData = file.nextDataAt(DataAt + 4);
  EXPECT_GE(afterData, DataAt + 4);
  EXPECT_LE(afterData, Length);
  EXPECT_EQ(file.nextDataAt(Length), Length);

  const HANDLE asked = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(asked, INVALID_HANDLE_VALUE);
  FILE_ALLOCATED_RANGE_BUFFER whole{};
  whole.Length.QuadPart = static_cast<LONGLONG>(Length);
  FILE_ALLOCATED_RANGE_BUFFER ranges[4]{};
  DWORD returned = 0;
  const bool tells = ::DeviceIoControl(asked, FSCTL_QUERY_ALLOCATED_RANGES, &whole, sizeof whole, ranges,
                                       sizeof ranges, &returned, nullptr);
  ::CloseHandle(asked);
  if (tells && returned >= sizeof ranges[0] && ranges[0].FileOffset.QuadPart > 0) {
    EXPECT_GT(file.nextDataAt(0), std::uint64_t{0}) << "the hole was not skipped";
  } else {
    EXPECT_EQ(file.nextDataAt(0), std::uint64_t{0});
  }
}

}  // namespace
