#pragma once
// The phase that `--prepare` adds between the drop list and the intake pass:
// every dropped file is decoded and made into an 8-bit track of one rate, which
// `prepared` then serves under the dropped path, so that the rest of the run
// reads it as if the person had dropped it ready-made.

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "prepare/prepare_options.h"
#include "prepare/prepared_files.h"
#include "wav/track_table.h"

namespace run {

// Prepares tracks 1 to trackCount, read from `sourceFolder` as the intake reads
// them, with one progress line per track. With a keep folder, writes every track
// there once all are prepared. Files that cannot be opened or read go to the
// failure report; when the person goes on, such a track is left as it is for the
// intake to judge. Returns the message lines of a file that cannot be decoded,
// or none when the run may go on.
std::optional<std::vector<std::string>> prepareTracks(const prepare::Options& options,
                                                      const wav::TrackTable& tracks,
                                                      const std::string& sourceFolder,
                                                      console::Console& console,
                                                      prepare::PreparedFiles& prepared);

}  // namespace run
