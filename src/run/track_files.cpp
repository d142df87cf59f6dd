// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/track_files.h"

namespace run {

std::string droppedPath(const wav::TrackRecord& record) {
  return record.folder + record.fileName + record.extension;
}

std::unique_ptr<fileio::ReadableFile> openTrackFile(fileio::FileSystem& files, console::Console& console,
                                                     const std::string& path) {
  fileio::Opened<fileio::ReadableFile> opened = files.openForReading(path);
  if (!opened.file)
    console.reportFailure(opened.failure, "Datei oeffnen: " + path, files.lastFailureReason());
  return std::move(opened.file);
}

void reportReadFailure(fileio::FileSystem& files, console::Console& console, const std::string& path) {
  reportReadFailure(console, path, files.lastFailureReason());
}

void reportReadFailure(console::Console& console, const std::string& path, const std::string& reason) {
  console.reportFailure(fileio::FailureCode::PathFileAccessError, "Datei lesen: " + path, reason);
}

}  // namespace run
