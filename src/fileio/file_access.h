// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File access as the converter needs it: input files are only ever read, and
// every file the program writes (the image, a kept track, an extracted track) is
// built in a temporary file that takes the final name only when it is complete.
// The image may replace what stands under its name (the run makes sure that is
// an earlier image); a kept or extracted track never replaces anything. The
// operating-system layer implements this; tests use memory.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fileio/failure_codes.h"

namespace fileio {

class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  virtual std::uint64_t length() const = 0;
  // Reads from `offset` into `into`; returns how many bytes the file had there
  // (fewer than asked at its end, the rest of `into` is left as it was), or
  // nullopt when the read failed.
  virtual std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
  // The first offset at or after `offset` where the file may hold bytes other than
  // zero; everything before it is a hole of a sparse file and reads as zeros. At
  // most length(). A file that cannot tell answers `offset`.
  virtual std::uint64_t nextDataAt(std::uint64_t offset) { return offset; }
};

class NewFile {
 public:
  // Removes the temporary file unless `commit` succeeded: a run that stops part
  // way leaves no broken image and no stray file behind.
  virtual ~NewFile() = default;
  // Fails once a commit was tried: the file is finished then.
  virtual bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
  // Closes the temporary file and moves it over the final name; when that name
  // held a file before, the new bytes reach the disk first. A move the system
  // refuses (another program holds the older file open) leaves the finished
  // file aside and whatever stands under the name as it was, so that commit can
  // be tried again; a file whose bytes may be lost (a failed close or sync) is
  // removed at once, and every later commit fails.
  virtual bool commit() = 0;
};

// A file that opened, or the code the failure report shows for why it did not.
template <typename File>
struct Opened {
  template <typename Made>
  requires std::convertible_to<std::unique_ptr<Made>, std::unique_ptr<File>> Opened(
      std::unique_ptr<Made> made)
      : file(std::move(made)) {}
  Opened(FailureCode why) : failure(why) {}

  std::unique_ptr<File> file;  // null when opening failed
  FailureCode failure{};       // why, when `file` is null
};

// Who a file is, whatever path names it: device and inode on POSIX, volume serial
// number and file index on Windows. Two spellings of one file ("./a.wav" and
// "a.wav", a folder named with and without its last separator, a hard link)
// have one identity.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What stands under a path that the program may write to.
struct PathLookup {
  enum class State {
    Free,    // nothing stands there
    Taken,   // a file, folder or anything else stands there; `identity` says which
    Failed,  // the system could not tell (lastFailureReason says why): never taken as free
  };
  State state = State::Free;
  FileIdentity identity;  // when Taken
  // When Taken: the name is a symbolic link. `identity` is then the file it
  // points to, while a rename onto the name replaces the link itself.
  bool link = false;
};

// What a folder named for writing turned out to be.
enum class FolderState {
  Writable,
  Missing,
  NotAFolder,   // a file or something else stands under the name
  NotWritable,  // a folder, but no file can be made in it
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual Opened<ReadableFile> openForReading(const std::string& path) = 0;
  // Starts the file that `commit` will put under `path`.
  virtual Opened<NewFile> createFile(const std::string& path) = 0;
  // Starts a file that `commit` puts under `path` only while nothing stands there:
  // when a file took the name in the meantime, commit fails and replaces nothing.
  virtual Opened<NewFile> createNewFile(const std::string& path) = 0;
  // What stands under `path` now, and which file it is.
  virtual PathLookup lookUp(const std::string& path) = 0;
  // Whether files can be made in the folder `path`, asked before anything is read
  // so that a folder named by mistake stops the run at once.
  virtual FolderState folderState(const std::string& path) = 0;
  // Makes the folder `path`, whose parent folder must exist; false when it could
  // not (lastFailureReason says why).
  virtual bool makeFolder(const std::string& path) = 0;
  // The bytes that new files may still take in the folder `path`; nullopt when
  // the system cannot tell (lastFailureReason says why).
  virtual std::optional<std::uint64_t> freeSpace(const std::string& folder) = 0;
  // `path` as a full path from the root of its drive, to tell the person where a
  // file went; `path` as given when the system cannot tell.
  virtual std::string fullPath(const std::string& path) = 0;
  // The operating system's own words for the last failure of this file system or
  // of a file it opened ("No space left on device"); empty where it gave none.
  virtual std::string lastFailureReason() const { return {}; }
  // The characters that end a folder in this system's paths; "/" unless the
  // system says otherwise.
  virtual std::string_view folderSeparators() const { return "/"; }
};

}  // namespace fileio
