// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A file system that answers for the dropped paths with their prepared tracks,
// so that the WAV check, the conversion and the image see an 8-bit WAV where the
// person dropped a FLAC or a 24-bit file. Every other path, and the image, go to
// the file system underneath.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/file_access.h"

namespace prepare {

class PreparedFiles : public fileio::FileSystem {
 public:
  explicit PreparedFiles(fileio::FileSystem& underneath) : underneath_(underneath) {}

  // From now on `path` reads as `wav`.
  void add(const std::string& path, std::vector<std::uint8_t> wav);

  fileio::Opened<fileio::ReadableFile> openForReading(const std::string& path) override;
  fileio::Opened<fileio::NewFile> createFile(const std::string& path) override;
  fileio::Opened<fileio::NewFile> createNewFile(const std::string& path) override;
  // What stands on the disk: a prepared track is that file still, whatever it reads as.
  fileio::PathLookup lookUp(const std::string& path) override { return underneath_.lookUp(path); }
  fileio::FolderState folderState(const std::string& path) override { return underneath_.folderState(path); }
  bool makeFolder(const std::string& path) override { return underneath_.makeFolder(path); }
  std::optional<std::uint64_t> freeSpace(const std::string& folder) override {
    return underneath_.freeSpace(folder);
  }
  std::string fullPath(const std::string& path) override { return underneath_.fullPath(path); }
  std::string lastFailureReason() const override { return underneath_.lastFailureReason(); }
  // The paths are the ones dropped on the system underneath, and end their
  // folders where it does.
  std::string_view folderSeparators() const override { return underneath_.folderSeparators(); }

 private:
  fileio::FileSystem& underneath_;
  std::map<std::string, std::vector<std::uint8_t>> prepared_;
};

}  // namespace prepare
