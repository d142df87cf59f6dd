// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dropped files as the run reaches them: the path each track was dropped
// under, and the one way a track's file is opened or reported unreadable.

#include <memory>
#include <string>

#include "console/console.h"
#include "fileio/file_access.h"
#include "wav/track_table.h"

namespace run {

// The path exactly as dropped.
std::string droppedPath(const wav::TrackRecord& record);

struct OpenedTrack {
  std::unique_ptr<fileio::ReadableFile> file;  // null when it could not be opened
  bool goOn = true;                            // false: the person ended the run at the failure report
};

// Opens the file at `path`; when it cannot be opened, the failure report shows
// why, and the person chooses whether the run goes on without it.
[[nodiscard]] OpenedTrack openTrackFile(fileio::FileSystem& files, console::Console& console,
                                        const std::string& path);

// A file that opened but could not be read: the failure report, with the
// system's words for it. Returns whether the person chose to go on.
[[nodiscard]] bool reportReadFailure(fileio::FileSystem& files, console::Console& console,
                                     const std::string& path);
// The same with the system's words as they were when the read failed.
[[nodiscard]] bool reportReadFailure(console::Console& console, const std::string& path,
                                     const std::string& reason);

}  // namespace run
