// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/prepared_files.h"

#include <algorithm>

namespace prepare {
namespace {

// Holds a reference to an entry of prepared_, so that entry must outlive every file opened from
// it.
class MemoryFile : public fileio::ReadableFile {
 public:
  explicit MemoryFile(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint64_t length() const override { return bytes_.size(); }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // An offset at or past the end reads 0 bytes, the end of the file, never a failure.
    if (offset >= bytes_.size()) return 0;
    // The count is limited to what is left: with 10 bytes at offset 8 and room for 4, it reads 2.
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), bytes_.size() - offset));
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, into.begin());
    return count;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
};

}  // namespace

void PreparedFiles::add(const std::string& path, std::vector<std::uint8_t> wav) {
  // Adding a path twice replaces its bytes.
  prepared_[path] = std::move(wav);
}

fileio::Opened<fileio::ReadableFile> PreparedFiles::openForReading(const std::string& path) {
  if (const auto found = prepared_.find(path); found != prepared_.end()) {
    return std::make_unique<MemoryFile>(found->second);
  }
  return underneath_.openForReading(path);
}

// New files go to the disk underneath. If the path was added, reading it still gives the prepared
// bytes, not what was just written.
fileio::Opened<fileio::NewFile> PreparedFiles::createFile(const std::string& path) {
  return underneath_.createFile(path);
}

fileio::Opened<fileio::NewFile> PreparedFiles::createNewFile(const std::string& path) {
  return underneath_.createNewFile(path);
}

}  // namespace prepare
