// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An in-memory file system for tests: files are byte vectors keyed by path, the
// image is kept as written, and failures can be injected per path. Two paths
// can name one file, as two spellings of it or a hard link do. A written file
// takes its name only at the commit: until then an older file there stays as it
// was, and a refused commit keeps the new bytes for another try.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/file_access.h"

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

class MemoryReadableFile : public fileio::ReadableFile {
 public:
  explicit MemoryReadableFile(const Bytes& bytes, std::optional<std::uint64_t> failReadsFrom = {})
      : bytes_(bytes), failReadsFrom_(failReadsFrom) {}
  std::uint64_t length() const override { return bytes_.size(); }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    ++reads;
    if (failReadsFrom_ && offset + into.size() > *failReadsFrom_) return std::nullopt;
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = std::min<std::uint64_t>(into.size(), bytes_.size() - offset);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
    return count;
  }
  int reads = 0;

 private:
  const Bytes& bytes_;
  std::optional<std::uint64_t> failReadsFrom_;
};

class MemoryFileSystem : public fileio::FileSystem {
 public:
  struct Image {
    Bytes bytes;
    bool committed = false;
  };

  std::map<std::string, Bytes> files;
  std::map<std::string, fileio::FailureCode> openFailures;  // path -> code returned by either open
  std::optional<std::uint64_t> failWritesFrom;               // image writes reaching past this offset fail
  std::map<std::string, Image> images;                       // by final path
  // path -> how many commits of a file under that name are refused before one
  // succeeds (an older image held open by another program).
  std::map<std::string, int> refusedCommits;
  std::vector<std::string> opened;                           // every path opened for reading, in order
  std::string separators = "/";                              // where folders end: "\\/:" for Windows
  std::map<std::string, fileio::FolderState> folders;       // any other path is missing
  // path -> the path of the file it names as well ("/m/./a.wav" -> "/m/a.wav", a
  // hard link -> its file); reading and looking up go to that file.
  std::map<std::string, std::string> sameFiles;
  // path -> the system's words for why looking it up fails.
  std::map<std::string, std::string> failedLookUps;
  // Paths that are symbolic links; `sameFiles` says where one points.
  std::set<std::string> links;
  // The room every folder has left; nullopt: the system cannot tell, for `freeSpaceReason`.
  std::optional<std::uint64_t> freeBytes = std::uint64_t{1} << 40;
  std::string freeSpaceReason = "Function not implemented";
  // Where a path that does not start at a separator is taken from.
  std::string currentFolder = "/home/user/";

  std::string_view folderSeparators() const override { return separators; }

  // A folder of `folders` is as given there, with or without its last separator;
  // the current folder and every folder that holds a file itself are writable.
  fileio::FolderState folderState(const std::string& path) override {
    reason_.clear();
    if (auto it = folders.find(path); it != folders.end()) return it->second;
    std::string trimmed = path;
    while (trimmed.size() > 1 && separators.find(trimmed.back()) != std::string::npos) trimmed.pop_back();
    if (auto it = folders.find(trimmed); it != folders.end()) return it->second;
    if (files.contains(fileOf(path))) return fileio::FolderState::NotAFolder;
    if (trimmed == ".") return fileio::FolderState::Writable;
    const auto holds = [&](const auto& entry) {
      std::string folder = entry.first.substr(0, entry.first.find_last_of(separators) + 1);
      while (folder.size() > 1 && separators.find(folder.back()) != std::string::npos) folder.pop_back();
      return folder == trimmed;
    };
    return std::ranges::any_of(files, holds) ? fileio::FolderState::Writable : fileio::FolderState::Missing;
  }

  fileio::Opened<fileio::ReadableFile> openForReading(const std::string& path) override {
    reason_.clear();
    opened.push_back(path);
    if (auto it = openFailures.find(path); it != openFailures.end()) {
      return it->second;
    }
    auto it = files.find(fileOf(path));
    if (it == files.end()) {
      // A file this file system wrote stands there like any other once committed.
      const auto image = images.find(fileOf(path));
      if (image == images.end() || !image->second.committed) return fileio::FailureCode::FileNotFound;
      return std::make_unique<MemoryReadableFile>(image->second.bytes);
    }
    return std::make_unique<MemoryReadableFile>(it->second);
  }

  fileio::Opened<fileio::NewFile> createFile(const std::string& path) override {
    reason_.clear();
    if (auto it = openFailures.find(path); it != openFailures.end()) {
      return it->second;
    }
    images.try_emplace(path);
    return std::make_unique<MemoryNewFile>(*this, path, Placement::Replace, failWritesFrom);
  }

  // The bytes go to `images` under `path` only at the commit, and only while
  // nothing stands there.
  fileio::Opened<fileio::NewFile> createNewFile(const std::string& path) override {
    reason_.clear();
    if (auto it = openFailures.find(path); it != openFailures.end()) {
      return it->second;
    }
    return std::make_unique<MemoryNewFile>(*this, path, Placement::NoReplace, failWritesFrom);
  }

  // A file, a committed image or a folder takes its name; so does a path that
  // fails to open for any reason but a missing file (it is there, but locked).
  fileio::PathLookup lookUp(const std::string& path) override {
    reason_.clear();
    if (auto it = failedLookUps.find(path); it != failedLookUps.end()) {
      reason_ = it->second;
      return {fileio::PathLookup::State::Failed, {}};
    }
    const std::string file = fileOf(path);
    const auto image = images.find(file);
    const auto folder = folders.find(file);
    const auto failure = openFailures.find(path);
    const bool taken =
        files.contains(file) || (image != images.end() && image->second.committed) ||
        (folder != folders.end() && folder->second != fileio::FolderState::Missing) ||
        (failure != openFailures.end() && failure->second != fileio::FailureCode::FileNotFound &&
         failure->second != fileio::FailureCode::PathNotFound);
    if (!taken) return {fileio::PathLookup::State::Free, {}};
    const std::uint64_t index = identities_.try_emplace(file, identities_.size() + 1).first->second;
    return {fileio::PathLookup::State::Taken, {1, index}, links.contains(path)};
  }

  // Made only in a folder of `folders` that is writable; the current folder is.
  bool makeFolder(const std::string& path) override {
    reason_.clear();
    if (lookUp(path).state != fileio::PathLookup::State::Free) {
      reason_ = "File exists";
      return false;
    }
    std::string trimmed = path;
    while (trimmed.size() > 1 && separators.find(trimmed.back()) != std::string::npos) trimmed.pop_back();
    const std::size_t end = trimmed.find_last_of(separators);
    if (end != std::string::npos) {
      const fileio::FolderState parent = folderState(trimmed.substr(0, end == 0 ? 1 : end));
      if (parent != fileio::FolderState::Writable) {
        reason_ =
            parent == fileio::FolderState::NotWritable ? "Permission denied" : "No such file or directory";
        return false;
      }
    }
    folders[path] = fileio::FolderState::Writable;
    return true;
  }

  std::optional<std::uint64_t> freeSpace(const std::string&) override {
    reason_ = freeBytes ? std::string() : freeSpaceReason;
    return freeBytes;
  }

  std::string fullPath(const std::string& path) override {
    reason_.clear();
    if (!path.empty() && separators.find(path.front()) != std::string::npos) return path;
    return currentFolder + (path.starts_with("./") ? path.substr(2) : path);
  }

  std::string lastFailureReason() const override { return reason_; }

 private:
  enum class Placement { Replace, NoReplace };

  std::string fileOf(const std::string& path) const {
    const auto it = sameFiles.find(path);
    return it == sameFiles.end() ? path : it->second;
  }

  class MemoryNewFile : public fileio::NewFile {
   public:
    MemoryNewFile(MemoryFileSystem& files, std::string path, Placement placement,
                  std::optional<std::uint64_t> failFrom)
        : files_(files), path_(std::move(path)), placement_(placement), failFrom_(failFrom) {}
    // Once a commit was tried, the file is finished: nothing more is written.
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
      if (finished_ || (failFrom_ && offset + bytes.size() > *failFrom_)) return false;
      writeInto(pending_, offset, bytes);
      // Where no older file stands, the bytes show as written, for a test to
      // look at what an image lost half way holds.
      if (placement_ == Placement::Replace && !files_.images[path_].committed)
        writeInto(files_.images[path_].bytes, offset, bytes);
      return true;
    }
    bool commit() override {
      if (committed_) return false;
      finished_ = true;
      if (placement_ == Placement::NoReplace) {
        const fileio::PathLookup::State state = files_.lookUp(path_).state;
        if (state != fileio::PathLookup::State::Free) {
          if (state == fileio::PathLookup::State::Taken) files_.reason_ = "File exists";
          return false;
        }
      }
      if (auto refused = files_.refusedCommits.find(path_);
          refused != files_.refusedCommits.end() && refused->second > 0) {
        --refused->second;
        files_.reason_ = "Permission denied";
        return false;
      }
      files_.images[path_] = Image{std::move(pending_), true};
      committed_ = true;
      return true;
    }

   private:
    static void writeInto(Bytes& written, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
      if (written.size() < offset + bytes.size()) written.resize(offset + bytes.size());
      std::copy(bytes.begin(), bytes.end(), written.begin() + static_cast<std::ptrdiff_t>(offset));
    }

    MemoryFileSystem& files_;
    std::string path_;
    Placement placement_;
    std::optional<std::uint64_t> failFrom_;
    Bytes pending_;
    bool finished_ = false;
    bool committed_ = false;
  };

  std::map<std::string, std::uint64_t> identities_;
  std::string reason_;
};

}  // namespace testing_support
