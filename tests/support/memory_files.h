// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An in-memory file system for tests: files are byte vectors keyed by path, the
// image is kept as written, and failures can be injected per path.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/file_access.h"

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

class MemoryReadableFile : public console::ReadableFile {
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

class MemoryFileSystem : public console::FileSystem {
 public:
  struct Image {
    Bytes bytes;
    bool committed = false;
  };

  std::map<std::string, Bytes> files;
  std::map<std::string, console::FailureCode> openFailures;  // path -> code returned by either open
  std::optional<std::uint64_t> failWritesFrom;               // image writes reaching past this offset fail
  std::map<std::string, Image> images;                       // by final path
  std::vector<std::string> opened;                           // every path opened for reading, in order
  std::string separators = "/";                              // where folders end: "\\/:" for Windows
  std::map<std::string, console::FolderState> folders;       // any other path is missing

  std::string_view folderSeparators() const override { return separators; }

  console::FolderState folderState(const std::string& path) override {
    if (auto it = folders.find(path); it != folders.end()) return it->second;
    return files.contains(path) ? console::FolderState::NotAFolder : console::FolderState::Missing;
  }

  console::Opened<console::ReadableFile> openForReading(const std::string& path) override {
    opened.push_back(path);
    if (auto it = openFailures.find(path); it != openFailures.end()) {
      return it->second;
    }
    auto it = files.find(path);
    if (it == files.end()) {
      return console::FailureCode::FileNotFound;
    }
    return std::make_unique<MemoryReadableFile>(it->second);
  }

  console::Opened<console::NewFile> createFile(const std::string& path) override {
    if (auto it = openFailures.find(path); it != openFailures.end()) {
      return it->second;
    }
    images[path] = Image{};
    return std::make_unique<MemoryNewFile>(images[path], failWritesFrom);
  }

 private:
  class MemoryNewFile : public console::NewFile {
   public:
    MemoryNewFile(Image& image, std::optional<std::uint64_t> failFrom) : image_(image), failFrom_(failFrom) {}
    bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
      if (failFrom_ && offset + bytes.size() > *failFrom_) return false;
      if (image_.bytes.size() < offset + bytes.size()) image_.bytes.resize(offset + bytes.size());
      std::copy(bytes.begin(), bytes.end(), image_.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
      return true;
    }
    bool commit() override {
      image_.committed = true;
      return true;
    }

   private:
    Image& image_;
    std::optional<std::uint64_t> failFrom_;
  };
};

}  // namespace testing_support
