#include "run/track_files.h"

namespace run {

std::string droppedPath(const wav::TrackRecord& record) {
  return record.folder + record.fileName + record.extension;
}

std::unique_ptr<console::ReadableFile> openTrackFile(console::FileSystem& files, console::Console& console,
                                                     const std::string& path) {
  console::FailureCode failure = console::FailureCode::FileNotFound;
  std::unique_ptr<console::ReadableFile> file = files.openForReading(path, failure);
  if (!file) console.reportFailure(failure, "Datei oeffnen: " + path, files.lastFailureReason());
  return file;
}

void reportReadFailure(console::FileSystem& files, console::Console& console, const std::string& path) {
  console.reportFailure(console::FailureCode::PathFileAccessError, "Datei lesen: " + path,
                        files.lastFailureReason());
}

}  // namespace run
