// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/track_files.h"

namespace run {

// Joined with no separator added, so the folder must end in its own separator: "m/" + "a" + ".wav"
// gives "m/a.wav".
std::string droppedPath(const wav::TrackRecord& record) {
  return record.folder + record.fileName + record.extension;
}

// On failure the returned file is null and goOn carries the person's answer to the report, which
// shows the failure's own code from the open.
OpenedTrack openTrackFile(fileio::FileSystem& files, console::Console& console, const std::string& path) {
  fileio::Opened<fileio::ReadableFile> opened = files.openForReading(path);
  if (opened.file) return {std::move(opened.file), true};
  return {nullptr,
          console.reportFailure(opened.failure, console.texts().failurePlace.opening.str() + path,
                                               files.lastFailureReason())};
}

// Reads the system's reason at the moment of the call, so call it straight after the failed read,
// before another file call replaces that reason.
bool reportReadFailure(fileio::FileSystem& files, console::Console& console, const std::string& path) {
  return reportReadFailure(console, path, files.lastFailureReason());
}

bool reportReadFailure(console::Console& console, const std::string& path, const std::string& reason) {
  return console.reportFailure(fileio::FailureCode::PathFileAccessError,
                               console.texts().failurePlace.reading.str() + path, reason);
}

}  // namespace run
