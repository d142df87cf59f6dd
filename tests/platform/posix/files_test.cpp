// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emergency_exit.h"

namespace {

namespace fs = std::filesystem;
using fileio::FailureCode;
using Bytes = std::vector<std::uint8_t>;

// The child takes this id as its group and its user once it gives up root's rights.
constexpr uid_t NobodyId = 65534;
// An exit status that tells the parent to skip the case; it has to differ from every status a
// check can return, or a real result would read as a skip.
constexpr int ChildCouldNotDropRights = 200;
constexpr int ChildOpened = 0;

// Copies the characters as they are, with no terminator: "RIFF" gives four bytes.
Bytes bytesOf(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

// Creates the file or cuts an existing one to nothing before writing; binary mode keeps every byte
// unchanged.
void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names one level deep only, hidden dot names included; a set makes the comparison ignore listing
// order.
std::set<std::string> entriesOf(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Leaves a listening socket's name in the folder; the socket itself is closed.
void bindSocket(const fs::path& path) {
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Keeps the copy below inside sun_path, with room for its terminating zero.
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  // Binding creates the socket's entry in the folder, and closing the socket does not remove it.
  EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(socket);
}

// Root passes every permission check, so permission cases run in a child that has
// given up root's rights first. Returns the child's exit status, or
// ChildCouldNotDropRights.
int runWithoutRootRights(const std::function<int()>& check) {
  // The check runs in a forked child, so dropping rights there leaves the test process as root.
  const pid_t child = ::fork();
  if (child == 0) {
    // Only root drops anything; setgroups and setgid come before setuid, since once the user is
    // changed the process may no longer change its groups. A child that is not root runs the check
    // as it is.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(NobodyId) != 0 || ::setuid(NobodyId) != 0)) {
      ::_exit(ChildCouldNotDropRights);
    }
    ::_exit(check());
  }
  // A check's result travels as the exit status, which keeps only its low eight bits.
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal gives -1, which no exit status can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the trailing XXXXXX in place, so it needs the string's own writable buffer;
    // the folder it makes is open to its owner only.
    std::string pattern = (fs::temp_directory_path() / "packwerk-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    files_ = platform::makePosixFileSystem();
  }

  void TearDown() override {
    // An empty root_ means SetUp failed before a folder was made, so there is nothing to remove.
    if (root_.empty()) return;
    // Tests lock folders; open them again so that everything can be removed.
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      // Links are skipped because is_directory follows them and would change a target's rights.
      // Each folder is opened before the iterator steps into it, so a folder locked by a test can
      // still be listed.
      if (entry.is_directory() && !entry.is_symlink())
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
    fs::remove_all(root_);
  }

  // Lets an unprivileged child reach the folder.
  void openRootToEveryone() const { fs::permissions(root_, fs::perms::all); }

  std::string at(const std::string& relative) const { return (root_ / relative).string(); }

  // No value on success, so comparing it with an expected code fails visibly when the open works.
  std::optional<FailureCode> openFailure(const std::string& relative) {
    const fileio::Opened<fileio::ReadableFile> opened = files_->openForReading(at(relative));
    if (opened.file) return std::nullopt;
    return opened.failure;
  }

  // Same as openFailure, for createFile.
  std::optional<FailureCode> createFailure(const std::string& relative) {
    const fileio::Opened<fileio::NewFile> created = files_->createFile(at(relative));
    if (created.file) return std::nullopt;
    return created.failure;
  }

  fs::path root_;
  // Some tests replace this object to switch between the factory with unnamed files and the one
  // with hidden names.
  std::unique_ptr<fileio::FileSystem> files_;
};

TEST_F(PosixFilesTest, OpenForReadingRefusesWithTheMatchingCode) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    std::string path;
    FailureCode expected;
  };
  // All cases share one folder without a reset, so each case prepares and asks for names of its
  // own.
  const std::vector<Case> cases = {
      {"missing file", {}, "missing.wav", FailureCode::FileNotFound},
      {"missing folder", {}, "gone/track.wav", FailureCode::PathNotFound},
      {"missing nested folder", {}, "gone/deeper/track.wav", FailureCode::PathNotFound},
      {"a file used as folder", [](const fs::path& root) { writeFile(root / "plain.wav", bytesOf("RIFF")); },
       "plain.wav/track.wav", FailureCode::PathNotFound},
      {"dangling symbolic link",
       [](const fs::path& root) { fs::create_symlink(root / "nowhere.wav", root / "link.wav"); }, "link.wav",
       FailureCode::FileNotFound},
      // Anything but a plain file is refused at once, without a read that would
      // block or never end.
      {"a folder", [](const fs::path& root) { fs::create_directory(root / "sub.wav"); }, "sub.wav",
       FailureCode::PathFileAccessError},
      {"named pipe without writer", [](const fs::path& root) { ::mkfifo((root / "pipe.wav").c_str(), 0600); },
       "pipe.wav", FailureCode::PathFileAccessError},
      {"a device", [](const fs::path& root) { fs::create_symlink("/dev/zero", root / "zero.wav"); },
       "zero.wav", FailureCode::PathFileAccessError},
      {"a socket, which cannot be opened", [](const fs::path& root) { bindSocket(root / "socket.wav"); },
       "socket.wav", FailureCode::PathFileAccessError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.prepare) c.prepare(root_);
    EXPECT_EQ(openFailure(c.path), c.expected);
  }
}

// Rights are none, so only a process that is not root is refused.
TEST_F(PosixFilesTest, OpenForReadingRefusesAnUnreadableFileAsPermissionDenied) {
  writeFile(root_ / "locked.wav", bytesOf("RIFF"));
  fs::permissions(root_ / "locked.wav", fs::perms::none);
  // mkdtemp made the root readable by its owner only; without this the child would fail earlier,
  // on the path.
  openRootToEveryone();
  const std::string path = at("locked.wav");
  // The path string was built before the fork, and the child works on its own copy of it with its
  // own file system object.
  const int status = runWithoutRootRights([&] {
    const fileio::Opened<fileio::ReadableFile> opened =
        platform::makePosixFileSystem()->openForReading(path);
    // Zero stands for an opened file, and any other value is the failure code as an int.
    return opened.file ? ChildOpened : static_cast<int>(opened.failure);
  });
  if (status == ChildCouldNotDropRights) GTEST_SKIP() << "cannot give up root's rights here";
  EXPECT_EQ(status, static_cast<int>(FailureCode::PermissionDenied));
}

// The file is ten bytes, so the length has to be exactly 10.
TEST_F(PosixFilesTest, ReadAtReturnsWhatTheFileHoldsAndNothingPastItsEnd) {
  writeFile(root_ / "ten.wav", bytesOf("0123456789"));
  auto file = files_->openForReading(at("ten.wav")).file;
  ASSERT_TRUE(file);
  EXPECT_EQ(file->length(), 10u);

  struct Case {
    std::uint64_t offset;
    std::size_t size;
    std::size_t expectedCount;
    std::string expectedBuffer;  // untouched bytes stay 'x'
  };
  // Worked cases: at offset 8 only "89" remains, so two bytes are copied and the last two stay
  // 'x'. At 10 or 11 nothing is read. An offset near the top of uint64 must give zero and not wrap
  // around when the size is added. An empty buffer reads nothing.
  const std::vector<Case> cases = {
      {0, 4, 4, "0123"}, {3, 7, 7, "3456789"}, {8, 4, 2, "89xx"},
      {10, 3, 0, "xxx"}, {11, 3, 0, "xxx"},    {std::numeric_limits<std::uint64_t>::max() - 1, 4, 0, "xxxx"},
      {5, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    Bytes buffer(c.size, 'x');
    // Each case, even one past the end, expects a count rather than no value.
    EXPECT_EQ(file->readAt(c.offset, buffer), std::optional<std::size_t>(c.expectedCount));
    EXPECT_EQ(buffer, bytesOf(c.expectedBuffer));
  }
  // Reading must leave the file's bytes as they were.
  EXPECT_EQ(readFile(root_ / "ten.wav"), bytesOf("0123456789"));
}

TEST_F(PosixFilesTest, NextDataAtSkipsTheHolesOfASparseFile) {
  // Built from an int shift; 1 << 20 is 1048576 and fits easily.
  constexpr std::uint64_t MiB = 1 << 20;
  {
    std::ofstream out(root_ / "sparse.wav", std::ios::binary);
    out << "RIFF";
    // Seeking past the end leaves the bytes between 4 and 32 MiB unwritten, a hole where the file
    // system allows it.
    out.seekp(32 * MiB);
    out << "data";
  }
  // Extending without writing adds a second hole, from just after "data" to the 64 MiB end.
  fs::resize_file(root_ / "sparse.wav", 64 * MiB);
  auto file = files_->openForReading(at("sparse.wav")).file;
  ASSERT_TRUE(file);
  // A file system that cannot tell holes from data answers the offset itself.
  const std::uint64_t afterHead = file->nextDataAt(1 * MiB);
  if (afterHead == 1 * MiB) GTEST_SKIP() << "the file system here does not report holes";
  // Asked from inside the first hole, the answer is where the written "data" begins.
  EXPECT_EQ(afterHead, 32 * MiB);
  EXPECT_EQ(file->nextDataAt(0), 0u);
  // An offset already inside data answers itself, even two bytes into the block.
  EXPECT_EQ(file->nextDataAt(32 * MiB + 2), 32 * MiB + 2);
  // From inside the trailing hole no data follows, so the answer is the file's length.
  EXPECT_EQ(file->nextDataAt(40 * MiB), 64 * MiB);
  EXPECT_EQ(file->nextDataAt(64 * MiB), 64 * MiB);
  // Offsets at or past the end are answered with the length, never a larger value.
  EXPECT_EQ(file->nextDataAt(100 * MiB), 64 * MiB);
}

// Every entry below a folder with what it is and holds, so that a comparison shows
// any file written, replaced, left behind or written through a link.
std::map<std::string, std::string> snapshotOf(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Keys are relative, so snapshots of folders that were rebuilt under the same root compare
    // equal.
    const std::string name = entry.path().lexically_relative(folder).string();
    // Links are tested first because is_directory follows them, so a link to a folder would read
    // as "folder"; the iterator does not step through links.
    if (entry.is_symlink()) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "folder";
    } else {
      // A link's target is read under its own name, so writing through a link shows up as a
      // changed target entry.
      const Bytes bytes = readFile(entry.path());
      entries[name] = "file " + std::string(bytes.begin(), bytes.end());
    }
  }
  return entries;
}

TEST_F(PosixFilesTest, ImageAppearsOnlyOnCommitAndAnAbandonedOneLeavesNoTrace) {
  struct Before {
    const char* what;
    std::function<void(const fs::path&)> prepare;
  };
  // The longer file is 40 bytes against the image's 14, so writing in place instead of replacing
  // would leave old bytes at the end. The two links check that a commit replaces the link itself
  // and leaves its target as it was.
  const std::vector<Before> befores = {
      {"nothing", {}},
      {"a longer file", [](const fs::path& root) { writeFile(root / "TUNEKITE.reu", Bytes(40, 0xEE)); }},
      {"a link to a file",
       [](const fs::path& root) {
         writeFile(root / "target.bin", bytesOf("the link's target"));
         fs::create_symlink("target.bin", root / "TUNEKITE.reu");
       }},
      {"a link to a folder",
       [](const fs::path& root) {
         fs::create_directory(root / "elsewhere");
         fs::create_symlink("elsewhere", root / "TUNEKITE.reu");
       }},
  };
  std::string image = "HEAD";
  // "HEAD", then six zero bytes, then "tail": 14 bytes in all.
  image.resize(10);  // the gap between the writes reads as zeros
  image += "tail";

  for (const bool unnamed : {true, false}) {
    files_ = unnamed ? platform::makePosixFileSystem() : platform::makePosixFileSystemWithoutUnnamedFiles();
    for (const bool commit : {true, false}) {
      for (const auto& before : befores) {
        SCOPED_TRACE(testing::Message() << before.what << (commit ? ", committed" : ", abandoned")
                                        << (unnamed ? ", unnamed" : ", hidden name"));
        // Every combination starts from an empty root holding only what its case prepares.
        fs::remove_all(root_);
        fs::create_directory(root_);
        if (before.prepare) before.prepare(root_);
        const auto snapshotBefore = snapshotOf(root_);

        auto file = files_->createFile(at("TUNEKITE.reu")).file;
        ASSERT_TRUE(file);
        // Writes come out of order: "tail" at 10 first, so bytes 4 to 9 are never written; "HEAP"
        // then "D" at 3 turns the P into D, giving "HEAD".
        EXPECT_TRUE(file->writeAt(10, bytesOf("tail")));
        EXPECT_TRUE(file->writeAt(0, bytesOf("HEAP")));
        EXPECT_TRUE(file->writeAt(3, bytesOf("D")));

        // Meanwhile the image grows without a name, or under a hidden name of its
        // own in the same folder.
        auto snapshotDuring = snapshotOf(root_);
        if (!unnamed) {
          const auto hidden =
              std::find_if(snapshotDuring.begin(), snapshotDuring.end(),
                           [](const auto& entry) { return entry.first.starts_with(".TUNEKITE.reu."); });
          ASSERT_NE(hidden, snapshotDuring.end());
          // Before the commit, the hidden file already holds the whole image.
          EXPECT_EQ(hidden->second, "file " + image);
          snapshotDuring.erase(hidden);
        }
        // With the hidden file taken out, or none there when unnamed, nothing else may have
        // changed, links and their targets included.
        EXPECT_EQ(snapshotDuring, snapshotBefore);

        auto expected = snapshotBefore;
        if (commit) {
          EXPECT_TRUE(file->commit());
          // Only the name itself changes: a plain file holding the image replaces whatever stood
          // there, and a link's target keeps its old content.
          expected["TUNEKITE.reu"] = "file " + image;
        }
        file.reset();
        // Dropping an uncommitted file has to remove its hidden file as well, or the snapshot
        // would show it.
        EXPECT_EQ(snapshotOf(root_), expected);
      }
    }
  }
}

TEST_F(PosixFilesTest, ImageGetsTheRightsOfANewFile) {
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{0}}) {
    SCOPED_TRACE(mask);
    fs::remove(root_ / "TUNEKITE.reu");
    // The mask holds only while the file is created; the commit runs after it is restored, so the
    // mode is fixed at creation.
    const mode_t previous = ::umask(mask);
    auto image = files_->createFile(at("TUNEKITE.reu")).file;
    ::umask(previous);
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->commit());
    struct stat status {};
    ASSERT_EQ(::stat((root_ / "TUNEKITE.reu").c_str(), &status), 0);
    // Without the file type bits, the mode is 0666 minus the mask: 0644 for 022, 0600 for 077,
    // 0666 for 0.
    EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask);
  }
}

// The finished file waits for another commit only as long as it is held.
TEST_F(PosixFilesTest, AFailedCommitRemovesTheTemporaryFileOnceDropped) {
  auto image = files_->createFile(at("TUNEKITE.reu")).file;
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->writeAt(0, bytesOf("data")));
  // A folder that takes the name meanwhile cannot be replaced by a file.
  fs::create_directory(root_ / "TUNEKITE.reu");
  writeFile(root_ / "TUNEKITE.reu" / "inside", bytesOf("kept"));

  EXPECT_FALSE(image->commit());
  // After a refused commit, writes are refused as well.
  EXPECT_FALSE(image->writeAt(0, bytesOf("late")));
  EXPECT_FALSE(image->commit());
  image.reset();
  // Only the obstacle is left; no hidden file survives the drop.
  EXPECT_EQ(entriesOf(root_), std::set<std::string>{"TUNEKITE.reu"});
  EXPECT_EQ(readFile(root_ / "TUNEKITE.reu" / "inside"), bytesOf("kept"));
}

// A refused commit keeps the finished file aside, unnamed or under its hidden
// name, and leaves what stands under the name as it was: once the obstacle is
// gone, the next commit puts the file in place. Dropped instead, it leaves no trace.
TEST_F(PosixFilesTest, ARefusedCommitKeepsTheFinishedFileForAnotherTry) {
  for (const bool unnamed : {true, false}) {
    files_ = unnamed ? platform::makePosixFileSystem() : platform::makePosixFileSystemWithoutUnnamedFiles();
    for (const bool replaces : {true, false}) {
      for (const bool tried : {true, false}) {
        SCOPED_TRACE(testing::Message() << (unnamed ? "unnamed" : "hidden name")
                                        << (replaces ? ", image" : ", new file")
                                        << (tried ? ", tried again" : ", dropped"));
        fs::remove_all(root_);
        fs::create_directory(root_);
        // createFile builds an image that may replace a file; createNewFile builds a file that may
        // only take a free name.
        auto file = (replaces ? files_->createFile(at("TUNEKITE.reu")) : files_->createNewFile(at("TUNEKITE.reu")))
                        .file;
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->writeAt(0, bytesOf("finished")));
        // A folder stands in the way of any file; a new file gives way to a file too.
        const fs::path obstacle = root_ / "TUNEKITE.reu";
        // An image replaces files, so only a folder blocks it; a new file is blocked by a plain
        // file as well.
        if (replaces) {
          fs::create_directory(obstacle);
          writeFile(obstacle / "inside", bytesOf("kept"));
        } else {
          writeFile(obstacle, bytesOf("the user's own"));
        }
        const auto hidden = [](const auto& entry) { return entry.first.starts_with(".TUNEKITE.reu."); };
        auto before = snapshotOf(root_);
        // A hidden file may already exist, so it is taken out of both snapshots before they are
        // compared.
        std::erase_if(before, hidden);
        EXPECT_FALSE(file->commit());
        EXPECT_FALSE(file->commit());
        EXPECT_FALSE(file->writeAt(0, bytesOf("late")));
        auto during = snapshotOf(root_);
        // At most one hidden file is present, and none at all when unnamed.
        EXPECT_LE(std::erase_if(during, hidden), 1u);
        EXPECT_EQ(during, before);

        // With the obstacle gone, the name is free again.
        fs::remove_all(obstacle);
        if (tried) {
          // On failure, the system's reason is printed beside the assertion.
          EXPECT_TRUE(file->commit()) << files_->lastFailureReason();
          // A commit that succeeded cannot be repeated.
          EXPECT_FALSE(file->commit());
        }
        file.reset();
        // Whether tried again or dropped, no hidden file is left behind.
        EXPECT_EQ(entriesOf(root_), tried ? std::set<std::string>{"TUNEKITE.reu"} : std::set<std::string>{});
        if (tried) {
          EXPECT_EQ(readFile(obstacle), bytesOf("finished"));
        }
      }
    }
  }
}

TEST_F(PosixFilesTest, ACommittedImageTakesNoFurtherWrites) {
  auto image = files_->createFile(at("TUNEKITE.reu")).file;
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->writeAt(0, bytesOf("done")));
  ASSERT_TRUE(image->commit());
  // Once committed, the file takes no more writes.
  EXPECT_FALSE(image->writeAt(0, bytesOf("late")));
  EXPECT_FALSE(image->commit());
  image.reset();
  EXPECT_EQ(readFile(root_ / "TUNEKITE.reu"), bytesOf("done"));
}

TEST_F(PosixFilesTest, CreateImageRefusesWithTheMatchingCode) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    std::string path;
    FailureCode expected;
  };
  // Cases run twice in the same folder; on the second pass create_directory meets an existing
  // folder and only returns false, and writeFile rewrites the same bytes.
  const std::vector<Case> cases = {
      {"missing folder", {}, "gone/TUNEKITE.reu", FailureCode::PathNotFound},
      {"a file used as folder", [](const fs::path& root) { writeFile(root / "plain.wav", bytesOf("RIFF")); },
       "plain.wav/TUNEKITE.reu", FailureCode::PathNotFound},
      {"a folder under the image's name",
       [](const fs::path& root) { fs::create_directory(root / "TUNEKITE_FPGA.reu"); }, "TUNEKITE_FPGA.reu",
       FailureCode::PathFileAccessError},
  };
  for (const bool unnamed : {true, false}) {
    files_ = unnamed ? platform::makePosixFileSystem() : platform::makePosixFileSystemWithoutUnnamedFiles();
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (unnamed ? ", unnamed" : ", hidden name"));
      if (c.prepare) c.prepare(root_);
      const auto namesBefore = entriesOf(root_);
      EXPECT_EQ(createFailure(c.path), c.expected);
      // A refused create leaves no hidden file or other new name behind.
      EXPECT_EQ(entriesOf(root_), namesBefore);
    }
  }
}

TEST_F(PosixFilesTest, CreateImageInAReadOnlyFolderIsPermissionDenied) {
  fs::create_directory(root_ / "locked");
  // Read and search for everyone, but writable by nobody, so making an entry inside is refused.
  fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
  openRootToEveryone();
  const std::string path = at("locked/TUNEKITE.reu");
  const int status = runWithoutRootRights([&] {
    const fileio::Opened<fileio::NewFile> created = platform::makePosixFileSystem()->createFile(path);
    return created.file ? ChildOpened : static_cast<int>(created.failure);
  });
  if (status == ChildCouldNotDropRights) GTEST_SKIP() << "cannot give up root's rights here";
  EXPECT_EQ(status, static_cast<int>(FailureCode::PermissionDenied));
  // The refusal leaves nothing in the folder, not even a hidden temporary file.
  EXPECT_TRUE(fs::is_empty(root_ / "locked"));
}

// A signal the program can catch removes a hidden temporary file; kill -9 cannot
// be caught, and only the unnamed file is gone with the process.
TEST_F(PosixFilesTest, ASignalWhileTheImageIsBuiltLeavesTheFolderAsItWas) {
  struct Case {
    const char* what;
    bool unnamed;
    int signal;
  };
  // A hidden name cannot be cleaned up after kill -9, so SIGKILL runs only with the unnamed file.
  const Case cases[] = {
      {"SIGTERM, unnamed", true, SIGTERM},
      {"SIGTERM, hidden name", false, SIGTERM},
      {"SIGKILL, unnamed", true, SIGKILL},
  };
  const std::string path = at("TUNEKITE.reu");
  // An older image stands under the name and has to survive the signal unchanged.
  writeFile(root_ / "TUNEKITE.reu", bytesOf("an older image"));
  const auto before = snapshotOf(root_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const pid_t child = ::fork();
    if (child == 0) {
      // Handlers are installed in the child before any file is made, so the signal finds the file
      // registered.
      platform::installEmergencyHandlers();
      auto files =
          c.unnamed ? platform::makePosixFileSystem() : platform::makePosixFileSystemWithoutUnnamedFiles();
      auto image = files->createFile(path).file;
      // Exit 1 marks a setup failure; it fails the check below, which wants death by the signal.
      if (!image || !image->writeAt(0, bytesOf("part"))) ::_exit(1);
      ::raise(c.signal);
      ::_exit(2);  // only reached when the signal did not end the process
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    // The older image is unchanged, and no hidden or partial file remains.
    EXPECT_EQ(snapshotOf(root_), before);
  }
}

// A kept or extracted track takes its name only while nothing stands there: a
// file, a link or a folder that took the name since it was looked up stays as
// it was, the new file is gone, and the reason is the system's own.
TEST_F(PosixFilesTest, ANewFileNeverReplacesWhatTookItsNameMeanwhile) {
  // The dangling link counts as taken: a lookup that followed links would see a free name. The
  // hard link takes the name with a file that also lives elsewhere.
  const struct {
    const char* what;
    std::function<void(const fs::path&)> take;
  } takers[] = {
      {"a file", [](const fs::path& at) { writeFile(at, bytesOf("the user's own")); }},
      {"a hard link to another file",
       [](const fs::path& at) {
         writeFile(at.parent_path() / "other.wav", bytesOf("other"));
         fs::create_hard_link(at.parent_path() / "other.wav", at);
       }},
      {"a link to nowhere", [](const fs::path& at) { fs::create_symlink("nowhere", at); }},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
  };
  for (const bool unnamed : {true, false}) {
    files_ = unnamed ? platform::makePosixFileSystem() : platform::makePosixFileSystemWithoutUnnamedFiles();
    for (const auto& taker : takers) {
      SCOPED_TRACE(testing::Message() << taker.what << (unnamed ? ", unnamed" : ", hidden name"));
      fs::remove_all(root_);
      fs::create_directory(root_);
      // The new file is made while the name is free; the takers step in only afterwards.
      auto file = files_->createNewFile(at("Song_7819.wav")).file;
      ASSERT_TRUE(file);
      ASSERT_TRUE(file->writeAt(0, bytesOf("decoded")));
      taker.take(root_ / "Song_7819.wav");
      auto before = snapshotOf(root_);
      std::erase_if(before, [](const auto& entry) { return entry.first.starts_with(".Song_7819.wav."); });
      EXPECT_FALSE(file->commit());
      // The reason reported is EEXIST's own text from strerror.
      EXPECT_EQ(files_->lastFailureReason(), std::strerror(EEXIST));
      file.reset();
      // The taker and any file it shares, like other.wav, are unchanged, and nothing new is left.
      EXPECT_EQ(snapshotOf(root_), before);
    }
    // A free name takes the file whole.
    fs::remove_all(root_);
    fs::create_directory(root_);
    auto file = files_->createNewFile(at("Song_7819.wav")).file;
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->writeAt(0, bytesOf("decoded")));
    EXPECT_TRUE(file->commit());
    file.reset();
    EXPECT_EQ(entriesOf(root_), std::set<std::string>{"Song_7819.wav"});
    EXPECT_EQ(readFile(root_ / "Song_7819.wav"), bytesOf("decoded"));
  }
}

// One file has one identity under every name: another spelling, a hard link,
// a symbolic link to it. A missing name is free; a name the system cannot look
// at is neither free nor taken, and says why.
TEST_F(PosixFilesTest, LookUpTellsTheFileWhateverNamesIt) {
  using State = fileio::PathLookup::State;
  fs::create_directory(root_ / "dir");
  writeFile(root_ / "dir" / "a.wav", bytesOf("a"));
  // Same content as a.wav but a separate file, so its identity differs.
  writeFile(root_ / "dir" / "b.wav", bytesOf("a"));
  fs::create_hard_link(root_ / "dir" / "a.wav", root_ / "linked.wav");
  fs::create_symlink("dir/a.wav", root_ / "pointing.wav");
  // A link that points to itself; following it fails with ELOOP.
  fs::create_symlink("loop", root_ / "loop");

  const fileio::PathLookup a = files_->lookUp(at("dir/a.wav"));
  ASSERT_EQ(a.state, State::Taken);
  // Extra dots, a hard link and a symbolic link all reach the same file.
  for (const char* same : {"dir/./a.wav", "dir/../dir/a.wav", "linked.wav", "pointing.wav"}) {
    SCOPED_TRACE(same);
    const fileio::PathLookup other = files_->lookUp(at(same));
    EXPECT_EQ(other.state, State::Taken);
    EXPECT_EQ(other.identity, a.identity);
  }
  EXPECT_NE(files_->lookUp(at("dir/b.wav")).identity, a.identity);
  // A trailing slash names the same folder.
  EXPECT_EQ(files_->lookUp(at("dir")).identity, files_->lookUp(at("dir/")).identity);
  EXPECT_EQ(files_->lookUp(at("dir")).state, State::Taken);

  // A missing parent and a path through a plain file both count as free, not as failures.
  for (const char* free : {"dir/c.wav", "gone/c.wav", "dir/a.wav/c.wav"}) {
    SCOPED_TRACE(free);
    EXPECT_EQ(files_->lookUp(at(free)).state, State::Free);
  }
  const struct {
    std::string path;
    int error;
  } failing[] = {{"loop/a.wav", ELOOP}, {"dir/" + std::string(300, 'x'), ENAMETOOLONG}};
  for (const auto& c : failing) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(files_->lookUp(at(c.path)).state, State::Failed);
    EXPECT_EQ(files_->lastFailureReason(), std::strerror(c.error));
  }
  fs::remove(root_ / "loop");  // which the cleanup could not pass
}

TEST_F(PosixFilesTest, MakeFolderMakesOneFolderWithTheRightsOfANewOne) {
  // With mask 027 a new folder gets 0777 minus 027, which is 0750.
  const mode_t previous = ::umask(027);
  const bool made = files_->makeFolder(at("kept"));
  ::umask(previous);
  ASSERT_TRUE(made);
  struct stat status {};
  ASSERT_EQ(::stat((root_ / "kept").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0750u);
  // Its owner can write in the folder just made.
  EXPECT_EQ(files_->folderState(at("kept")), fileio::FolderState::Writable);

  const struct {
    const char* path;
    int error;
  } refused[] = {{"kept", EEXIST}, {"gone/kept", ENOENT}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(files_->makeFolder(at(c.path)));
    EXPECT_EQ(files_->lastFailureReason(), std::strerror(c.error));
  }
  // The refused attempts left nothing behind.
  EXPECT_EQ(entriesOf(root_), std::set<std::string>{"kept"});
}

// The room is what statvfs gives a user who is not root; the full path resolves
// the folder, so that "..", "." and a link on the way read as where the file goes,
// which need not exist yet.
TEST_F(PosixFilesTest, FreeSpaceAndFullPathAnswerForTheFolder) {
  fs::create_directory(root_ / "music");
  fs::create_directory_symlink(root_ / "music", root_ / "link");
  // Other programs write meanwhile: the two answers are near, not equal.
  const auto nearTheSpaceOf = [](std::optional<std::uint64_t> room, const fs::path& folder) {
    const std::uint64_t available = fs::space(folder).available;
    // The difference is taken in the direction that stays positive, so unsigned subtraction cannot
    // wrap; 64 MiB of drift is allowed.
    return room && (*room > available ? *room - available : available - *room) < (std::uint64_t{64} << 20);
  };
  EXPECT_TRUE(nearTheSpaceOf(files_->freeSpace(at("music")), root_ / "music"));
  // A missing folder gives no value, and its reason is ENOENT.
  EXPECT_FALSE(files_->freeSpace(at("gone")).has_value());
  EXPECT_EQ(files_->lastFailureReason(), std::strerror(ENOENT));

  // canonical resolves any link in the temporary folder's own path, which fullPath resolves too.
  const std::string real = fs::canonical(root_).string();
  // The link is followed before "..", so link/.. is the root itself; "." is dropped, and the file
  // need not exist.
  EXPECT_EQ(files_->fullPath(at("link/../music/./TUNEKITE_6581.reu")), real + "/music/TUNEKITE_6581.reu");
  // When the folder is missing, the path comes back as given.
  EXPECT_EQ(files_->fullPath(at("gone/TUNEKITE_6581.reu")), at("gone/TUNEKITE_6581.reu"));
  const fs::path before = fs::current_path();
  // A relative path resolves against the current folder, which the test changes here and restores
  // at the end.
  fs::current_path(root_ / "music");
  EXPECT_EQ(files_->fullPath("TUNEKITE_6581.reu"), real + "/music/TUNEKITE_6581.reu");
  // An empty path stands for the current folder.
  EXPECT_TRUE(nearTheSpaceOf(files_->freeSpace(""), root_));
  fs::current_path(before);
}

// Files written side by side under hidden names all go on a signal.
TEST_F(PosixFilesTest, ASignalRemovesEveryFileBeingWritten) {
  // The user's own file stands under a name the child leaves alone; the new files use other names.
  writeFile(root_ / "Song_7819.wav", bytesOf("the user's own"));
  const auto before = snapshotOf(root_);
  const pid_t child = ::fork();
  if (child == 0) {
    platform::installEmergencyHandlers();
    auto files = platform::makePosixFileSystemWithoutUnnamedFiles();
    std::vector<std::unique_ptr<fileio::NewFile>> open;
    for (const char* name : {"TUNEKITE.reu", "Song_7819_2.wav", "Pad_7819.wav"}) {
      // The ".reu" name is built as an image, the others as new files, so both kinds share one
      // cleanup.
      open.push_back(std::string_view(name).ends_with(".reu") ? files->createFile(at(name)).file
                                                              : files->createNewFile(at(name)).file);
      if (!open.back() || !open.back()->writeAt(0, bytesOf("part"))) ::_exit(1);
    }
    ::raise(SIGTERM);
    ::_exit(2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  // Every hidden file is gone after SIGTERM, and the user's file is as it was.
  EXPECT_EQ(snapshotOf(root_), before);
}

}  // namespace
