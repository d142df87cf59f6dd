#pragma once
// The phase that `--prepare` adds between the drop list and the intake pass:
// every dropped file is decoded and made into an 8-bit track of one rate, which
// `prepared` then serves under the dropped path, so that the rest of the run
// reads it as if the person had dropped it ready-made.

#include <string>
#include <vector>

#include "console/console.h"
#include "prepare/prepare_options.h"
#include "prepare/prepared_files.h"
#include "wav/track_table.h"

namespace run {

struct PrepareOutcome {
  enum class Kind {
    Ready,        // every track can be taken in
    Undecodable,  // `lines` is the message naming the file and the reason
    TooLong,      // the tracks could not fit even at 4 bits; nothing was decoded
  };
  Kind kind = Kind::Ready;
  std::vector<std::string> lines;
};

// Looks at every track's length first, each read from the path it was dropped
// under as the intake reads it, to choose the rate and to refuse at once a selection far too
// long for the image. Then prepares tracks 1 to trackCount with one progress
// line each and, with a keep folder, writes every track there once all are
// prepared. Files that cannot be opened or read go to the failure report; when
// the person goes on, such a track is left as it is for the intake to judge.
// Decodes and resamples through `options.audio`, which must be set.
PrepareOutcome prepareTracks(const prepare::Options& options, const wav::TrackTable& tracks,
                             console::Console& console, prepare::PreparedFiles& prepared);

}  // namespace run
