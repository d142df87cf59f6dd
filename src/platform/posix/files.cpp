// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/posix/files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/emergency_exit.h"

namespace platform {
namespace {

using fileio::FailureCode;

// Where a file system and the files it opened keep the system's words for their
// last failure.
using FailureReason = std::shared_ptr<std::string>;

void note(const FailureReason& reason, int error) {
  *reason = std::strerror(error);
}

static_assert(sizeof(off_t) >= 8, "the 16 MiB image and its offsets need a 64-bit off_t");

// One system call moves at most this much; Linux caps a single transfer a little
// below 2 GiB anyway, and a bound keeps the byte count inside ssize_t everywhere.
constexpr std::size_t MaxTransfer = std::size_t{1} << 30;
constexpr std::uint64_t MaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
constexpr mode_t ImageMode = 0666;
constexpr const char* TemporarySuffix = ".XXXXXX";
constexpr int TemporaryNameAttempts = 100;

// The folder that has to exist for `path` to be reachable: everything before the
// last slash, with trailing slashes of the path itself ignored.
std::string folderOf(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const auto slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return trimmed.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Not following a symbolic link: the rename replaces a link, whatever it points to.
bool isFolderItself(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Something other than a plain file stands under the name: a folder, a pipe, a
// socket or a device.
bool isSpecialFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

bool isDeviceError(int error) {
  switch (error) {
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return true;
    default:
      return false;
  }
}

FailureCode readOpenFailure(int error, const std::string& path) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      // Both name a missing file as well as a missing folder on the way to it;
      // only the folder tells them apart.
      return isFolder(folderOf(path)) ? FailureCode::FileNotFound : FailureCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
      return FailureCode::PermissionDenied;
    case EIO:
      return FailureCode::DeviceUnavailable;
    default:
      return isDeviceError(error) ? FailureCode::DeviceUnavailable : FailureCode::FileNotFound;
  }
}

FailureCode createFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return FailureCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FailureCode::PermissionDenied;
    default:
      return isDeviceError(error) ? FailureCode::DeviceUnavailable : FailureCode::FileNotFound;
  }
}

class PosixReadableFile : public fileio::ReadableFile {
 public:
  PosixReadableFile(int descriptor, std::uint64_t length, FailureReason reason)
      : descriptor_(descriptor), length_(length), reason_(std::move(reason)) {}
  ~PosixReadableFile() override { ::close(descriptor_); }
  PosixReadableFile(const PosixReadableFile&) = delete;
  PosixReadableFile& operator=(const PosixReadableFile&) = delete;

  std::uint64_t length() const override { return length_; }

  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t done = 0;
    while (done < into.size()) {
      const std::uint64_t position = offset + done;
      // No byte can lie at an offset the system cannot even express: that is past the end.
      if (position < offset || position > MaxOffset) break;
      const std::size_t ask = std::min(into.size() - done, MaxTransfer);
      const ssize_t got = ::pread(descriptor_, into.data() + done, ask, static_cast<off_t>(position));
      if (got < 0) {
        if (errno == EINTR) continue;
        note(reason_, errno);
        return std::nullopt;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  std::uint64_t nextDataAt(std::uint64_t offset) override {
    if (offset >= length_) return length_;
    const off_t data = ::lseek(descriptor_, static_cast<off_t>(offset), SEEK_DATA);
    // No data after the offset: the rest of the file is one hole.
    if (data < 0) return errno == ENXIO ? length_ : offset;
    return std::min(static_cast<std::uint64_t>(data), length_);
  }

 private:
  int descriptor_;
  std::uint64_t length_;
  FailureReason reason_;
};

// Signals stay blocked while the temporary name is created and handed to the
// emergency cleanup, so that no signal can come between the two and leave the
// file behind.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    ::sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// What the finished file may do to a file that stands under its name: the image
// replaces an older image, a kept or extracted track never replaces anything.
enum class Placement {
  Replace,
  NoReplace,
};

// Where the image grows until it is complete.
enum class Staging {
  Unnamed,     // an O_TMPFILE file, falling back to a hidden name where refused
  HiddenName,  // a hidden temporary name beside the final one
};

// Each file system that cannot hold a file without a name answers O_TMPFILE in
// its own way.
bool refusesUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == ENOTSUP || error == EISDIR || error == EINVAL;
}

// A name ".NAME.xxxxxx" beside `path` that is free at the moment of asking.
std::string hiddenNameBeside(const std::string& path, std::uint32_t random) {
  static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr std::uint32_t LetterCount = sizeof Letters - 1;
  const std::string name = nameOf(path);
  std::string hidden = path.substr(0, path.size() - name.size()) + "." + name + ".";
  for (std::size_t i = 1; i < std::strlen(TemporarySuffix); ++i) {
    hidden += Letters[random % LetterCount];
    random /= LetterCount;
  }
  return hidden;
}

// The image is written where no one sees it, in the target folder, and gets its
// final name only when complete: a run that stops part way, a full disk or a
// signal never leaves a half-written image under the real name, and an existing
// file or symbolic link there is replaced rather than written through. The same
// folder keeps the rename on one file system, where it is atomic.
//
// Unnamed (O_TMPFILE), the file does not even have a name while it grows, so
// that a run killed outright (kill -9, a power cut) leaves nothing behind. Under
// a hidden name, the emergency cleanup removes it on every signal it can catch.
class PosixNewFile : public fileio::NewFile {
 public:
  // An empty `temporaryPath` is an unnamed file; `ticket` is its entry in the
  // emergency cleanup.
  PosixNewFile(int descriptor, std::string temporaryPath, std::uint64_t ticket, std::string finalPath,
               Placement placement, FailureReason reason)
      : descriptor_(descriptor),
        temporaryPath_(std::move(temporaryPath)),
        ticket_(ticket),
        finalPath_(std::move(finalPath)),
        placement_(placement),
        reason_(std::move(reason)) {}
  ~PosixNewFile() override { discard(); }
  PosixNewFile(const PosixNewFile&) = delete;
  PosixNewFile& operator=(const PosixNewFile&) = delete;

  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (descriptor_ < 0 || finished_) {
      note(reason_, EBADF);
      return false;
    }
    if (offset > MaxOffset || bytes.size() > MaxOffset - offset) {
      note(reason_, EFBIG);
      return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      const std::size_t ask = std::min(bytes.size() - done, MaxTransfer);
      const ssize_t put = ::pwrite(descriptor_, bytes.data() + done, ask, static_cast<off_t>(offset + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        note(reason_, errno);
        return false;
      }
      // A write that takes nothing and reports no error would repeat forever.
      if (put == 0) {
        note(reason_, ENOSPC);
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    return true;
  }

  // The commit does not wait for the disk. An fsync of the 16 MiB costs more than
  // the whole conversion, and protects only against a power cut in the seconds
  // after the run, for a file that the same input files make again at any time;
  // compilers and copy tools do not sync their output either. The rename still
  // guarantees that the name never shows a half-written image.
  //
  // A refused rename keeps the finished file aside (an unnamed one keeps its
  // descriptor, a hidden name stays), so that a later commit only names it.
  bool commit() override {
    if (committed_ || (descriptor_ < 0 && temporaryPath_.empty())) {
      note(reason_, EBADF);
      return false;
    }
    finished_ = true;
    if (placement_ == Placement::NoReplace) return commitAsNewFile();
    // When the new image replaces an older file, its bytes must be on the disk
    // before the name moves: after a power cut the old image would otherwise be
    // gone and the new one empty. A new name risks nothing but this run's work,
    // so it is not worth the wait.
    struct stat existing {};
    const bool replacing = ::lstat(finalPath_.c_str(), &existing) == 0;
    if ((replacing && !syncAside()) || !closeHiddenFile()) {
      note(reason_, errno);
      discard();
      return false;
    }
    const bool named = temporaryPath_.empty() ? nameUnnamedFile(replacing) : renameHiddenFile();
    if (!named) {
      note(reason_, errno);
      return false;
    }
    committed_ = true;
    if (replacing) syncFolderOf(finalPath_);
    return true;
  }

  // The name is taken in one step that fails when anything stands there, so that
  // no file that appeared since the caller looked can be replaced.
  bool commitAsNewFile() {
    if (!closeHiddenFile()) {
      note(reason_, errno);
      discard();
      return false;
    }
    const bool named = temporaryPath_.empty() ? nameUnnamedFileAsNew() : moveHiddenFileAsNew();
    if (!named) {
      note(reason_, errno);
      return false;
    }
    committed_ = true;
    return true;
  }

 private:
  static bool syncRetrying(int descriptor) {
    while (::fdatasync(descriptor) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  // Makes the rename itself durable; a folder that cannot be synced (some file
  // systems refuse) leaves the image in place all the same.
  static void syncFolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
  }

  // The finished bytes reach the disk; a hidden file closed by an earlier,
  // refused commit is opened again for it.
  bool syncAside() const {
    if (descriptor_ >= 0) return syncRetrying(descriptor_);
    const int descriptor = ::open(temporaryPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool synced = syncRetrying(descriptor);
    ::close(descriptor);
    return synced;
  }

  // A hidden file is closed before it is renamed: a failed close can be the
  // first report of a lost write (network file systems). False when the close
  // failed. An unnamed file keeps its descriptor until it has a name.
  bool closeHiddenFile() {
    if (temporaryPath_.empty() || descriptor_ < 0) return true;
    return ::close(std::exchange(descriptor_, -1)) == 0;
  }

  bool renameHiddenFile() {
    if (::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) return false;
    forgetTemporaryPath();
    return true;
  }

  // A rename that refuses to replace; where the file system does not know such a
  // rename, a hard link does the same (it fails on a taken name) and the hidden
  // name goes after it.
  bool moveHiddenFileAsNew() {
    if (::renameat2(AT_FDCWD, temporaryPath_.c_str(), AT_FDCWD, finalPath_.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno != EINVAL && errno != ENOSYS) return false;
      if (::link(temporaryPath_.c_str(), finalPath_.c_str()) != 0) return false;
      ::unlink(temporaryPath_.c_str());
    }
    forgetTemporaryPath();
    return true;
  }

  void forgetTemporaryPath() {
    temporaryPath_.clear();
    dropTemporaryFileToRemove(std::exchange(ticket_, 0));
  }

  // Gives the unnamed file a name of its own.
  bool linkTo(const std::string& path) const {
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", descriptor_);
    if (::linkat(AT_FDCWD, procPath, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc, the descriptor itself may do (where the system allows it).
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return false;
    return ::linkat(descriptor_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
  }

  // A new name is linked to the file directly: it appears complete in one step.
  // An existing name can only be replaced by a rename, so the file is linked to a
  // hidden name first and renamed over it at once. Signals are held meanwhile, so
  // that only kill -9 in the instant between the two can leave the hidden name.
  bool nameUnnamedFile(bool replacing) {
    const SignalsHeld held;
    bool named = !replacing && linkTo(finalPath_);
    if (!named && !replacing && errno != EEXIST) return false;
    if (!named) {
      std::random_device random;
      std::string hidden;
      bool linked = false;
      for (int attempt = 0; attempt < TemporaryNameAttempts && !linked; ++attempt) {
        hidden = hiddenNameBeside(finalPath_, random());
        linked = linkTo(hidden);
        if (!linked && errno != EEXIST) return false;
      }
      if (!linked) return false;
      if (::rename(hidden.c_str(), finalPath_.c_str()) != 0) {
        // An unnamed file takes a name only once: refused, it waits under the
        // hidden name for another try, which the emergency cleanup knows.
        const int error = errno;
        temporaryPath_ = hidden;
        ticket_ = addTemporaryFileToRemove(hidden.c_str());
        errno = error;
        return false;
      }
    }
    // The image stands under its name; a close cannot take that back.
    ::close(std::exchange(descriptor_, -1));
    return true;
  }

  // A link never replaces: a taken name fails it.
  bool nameUnnamedFileAsNew() {
    if (!linkTo(finalPath_)) return false;
    ::close(std::exchange(descriptor_, -1));
    return true;
  }

  void discard() {
    if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
    if (!temporaryPath_.empty()) {
      // Removed before the registration is cleared, so that a signal in between
      // finds at worst a name that is already gone.
      ::unlink(temporaryPath_.c_str());
      forgetTemporaryPath();
    }
  }

  int descriptor_;
  std::string temporaryPath_;  // empty for an unnamed file and once renamed or removed
  std::uint64_t ticket_;       // 0 when the emergency cleanup holds no name for it
  std::string finalPath_;
  Placement placement_;
  FailureReason reason_;
  bool finished_ = false;   // a commit was tried: nothing more is written
  bool committed_ = false;  // the file stands under its final name
};

class PosixFileSystem : public fileio::FileSystem {
 public:
  explicit PosixFileSystem(Staging staging) : staging_(staging) {}

  fileio::Opened<fileio::ReadableFile> openForReading(const std::string& path) override {
    // Non-blocking, so that a named pipe given as input cannot stall the open; it
    // is refused below like every other thing that is not a plain file.
    int descriptor;
    do {
      descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
      const int error = errno;
      note(reason_, error);
      // A socket or a device without its driver cannot even be opened; it is no
      // file all the same.
      return isSpecialFile(path) ? FailureCode::PathFileAccessError : readOpenFailure(error, path);
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
      // A folder, a pipe or a device opens fine and would only fail, block or
      // never end on reading: whatever it is, it is not a file to convert.
      ::close(descriptor);
      note(reason_, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
      return FailureCode::PathFileAccessError;
    }
    // Plain files ignore the flag; cleared so that reads mean what they say.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<PosixReadableFile>(descriptor, static_cast<std::uint64_t>(status.st_size),
                                               reason_);
  }

  fileio::Opened<fileio::NewFile> createFile(const std::string& path) override {
    return create(path, Placement::Replace);
  }

  fileio::Opened<fileio::NewFile> createNewFile(const std::string& path) override {
    return create(path, Placement::NoReplace);
  }

  fileio::PathLookup lookUp(const std::string& path) override {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return {fileio::PathLookup::State::Free, {}};
      note(reason_, errno);
      return {fileio::PathLookup::State::Failed, {}};
    }
    // A symbolic link takes the name whatever it points to; where it points to a
    // file, it is that file, as it is when opened.
    const bool link = S_ISLNK(status.st_mode);
    if (link) {
      struct stat target {};
      if (::stat(path.c_str(), &target) == 0) status = target;
    }
    return {fileio::PathLookup::State::Taken,
            {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
            link};
  }

  bool makeFolder(const std::string& path) override {
    // The system takes the umask off the rights, as for any folder made.
    if (::mkdir(path.c_str(), 0777) != 0) {
      note(reason_, errno);
      return false;
    }
    return true;
  }

  // The reason is the system's own: a read-only file system must not read as a
  // missing permission, since changing the rights would not help.
  fileio::FolderState folderState(const std::string& path) override {
    reason_->clear();
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
      const int error = errno;
      note(reason_, error);
      return error == ENOENT || error == ENOTDIR ? fileio::FolderState::Missing
                                                 : fileio::FolderState::NotWritable;
    }
    if (!S_ISDIR(status.st_mode)) {
      note(reason_, ENOTDIR);
      return fileio::FolderState::NotAFolder;
    }
    // Making a file takes writing the folder and passing through it.
    if (::access(path.c_str(), W_OK | X_OK) == 0) return fileio::FolderState::Writable;
    note(reason_, errno);
    return fileio::FolderState::NotWritable;
  }

  std::optional<std::uint64_t> freeSpace(const std::string& folder) override {
    struct statvfs status {};
    int result;
    do {
      result = ::statvfs(folder.empty() ? "." : folder.c_str(), &status);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      note(reason_, errno);
      return std::nullopt;
    }
    // What a user who is not root may still take: the blocks root keeps back
    // are not the person's to fill.
    const std::uint64_t blocks = status.f_bavail;
    const std::uint64_t blockSize = status.f_frsize != 0 ? status.f_frsize : status.f_bsize;
    if (blockSize != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / blockSize)
      return std::numeric_limits<std::uint64_t>::max();
    return blocks * blockSize;
  }

  // The folder is resolved, not the file: the image may not exist yet, and a
  // symbolic link under its name is replaced rather than followed.
  std::string fullPath(const std::string& path) override {
    const std::string name = nameOf(path);
    const std::string folder = name.size() == path.size() ? "." : path.substr(0, path.size() - name.size());
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) {
      note(reason_, errno);
      return path;
    }
    const std::string full = resolved;
    std::free(resolved);
    return full.ends_with('/') ? full + name : full + "/" + name;
  }

  std::string lastFailureReason() const override { return *reason_; }

 private:
  fileio::Opened<fileio::NewFile> create(const std::string& path, Placement placement) {
    const std::string name = nameOf(path);
    if (name.empty()) {
      note(reason_, EISDIR);
      return FailureCode::FileNotFound;
    }
    // A folder under the image's name could never be replaced by the rename; refusing
    // now spares writing 16 MiB first. The name is there but cannot take a file,
    // as with a folder given as input.
    if (isFolderItself(path)) {
      note(reason_, EISDIR);
      return FailureCode::PathFileAccessError;
    }
    if (staging_ == Staging::Unnamed) {
      int descriptor;
      do {
        descriptor = ::open(folderOf(path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, ImageMode);
      } while (descriptor < 0 && errno == EINTR);
      if (descriptor >= 0)
        return std::make_unique<PosixNewFile>(descriptor, std::string(), 0, path, placement, reason_);
      if (!refusesUnnamedFiles(errno)) {
        note(reason_, errno);
        return createFailure(errno);
      }
    }
    const std::string pattern = path.substr(0, path.size() - name.size()) + "." + name + TemporarySuffix;
    std::vector<char> temporaryName(pattern.begin(), pattern.end());
    temporaryName.push_back('\0');

    int descriptor;
    std::uint64_t ticket = 0;
    {
      const SignalsHeld held;
      // The temporary name is new and created exclusively, so a missing entry can
      // only be the folder.
      descriptor = ::mkstemp(temporaryName.data());
      if (descriptor < 0) {
        note(reason_, errno);
        return createFailure(errno);
      }
      ticket = addTemporaryFileToRemove(temporaryName.data());
    }
    ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    // mkstemp makes the file private to its owner; the image should get the rights
    // any newly created file would. File systems without permissions refuse this,
    // which does not matter for the image.
    ::fchmod(descriptor, ImageMode & ~currentUmask());
    return std::make_unique<PosixNewFile>(descriptor, std::string(temporaryName.data()), ticket, path,
                                          placement, reason_);
  }

  Staging staging_;
  FailureReason reason_ = std::make_shared<std::string>();
};

}  // namespace

std::unique_ptr<fileio::FileSystem> makePosixFileSystem() {
  return std::make_unique<PosixFileSystem>(Staging::Unnamed);
}

std::unique_ptr<fileio::FileSystem> makePosixFileSystemWithoutUnnamedFiles() {
  return std::make_unique<PosixFileSystem>(Staging::HiddenName);
}

}  // namespace platform
