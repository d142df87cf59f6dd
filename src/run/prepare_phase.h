// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The phase that `--prepare` adds between the drop list and the intake pass:
// every dropped file is read into memory, as it stands where the converter
// takes it as it is (a ready track), or decoded and made into an 8-bit track of
// one rate. `prepared` then serves each under the dropped path, so that the rest
// of the run reads it as if the person had dropped it ready-made, and a file
// changed or deleted during the dialogue no longer changes the image.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "fileio/file_access.h"
#include "planning/plan_answers.h"
#include "prepare/prepare_options.h"
#include "prepare/prepared_files.h"
#include "wav/track_table.h"

namespace run {

struct PrepareOutcome {
  enum class Kind {
    Ready,        // every track can be taken in
    Undecodable,  // no file was left to make a track of; `lines` name the first one left out and why
    TooLong,      // the tracks could not fit even at 4 bits; decoding stopped once that was clear
    Ended,        // the person ended the run at a failure report; nothing else is told
    Refused,      // `refusal` says why the tracks as they would come out are refused
  };
  Kind kind = Kind::Ready;
  std::vector<std::string> lines;
  // For a refusal of tracks too long, now or at the capacity decision: an English
  // line saying at which rate they would fit. Empty when there is nothing to say.
  std::string tooLongAdvice;
  // What the image lacks, one English line each: files left out as they could
  // not be decoded, kept copies that a failure answered Yes left out, and tracks
  // cut short where their file was damaged.
  std::vector<std::string> missing;
  // English lines for the person that do not change how the run ends: files
  // left out as not audio or empty, tracks silent or cancelling in the mono mix.
  // Of a run that ends before the image, also the lines of what it would lack.
  // Each list follows the files in the order named.
  std::vector<std::string> notes;
  std::string refusal;
  // The English line naming the files past the last track taken; empty when
  // every file was looked at.
  std::string notTaken;
};

// The tracks as they will come out of the preparation (channels, rate and bits;
// no sizes yet), or nothing when a file could not be opened or read; and the
// files looked at, in the order named, with those left out.
struct ComingTracks {
  std::optional<wav::TrackTable> tracks;
  std::vector<planning::NamedFile> files;
};

// Judges the tracks to come before anything is decoded, and again should a file
// be left out while decoding: an English line that refuses the run, or empty.
using TrackJudge = std::function<std::string(const ComingTracks&)>;

// Looks at the files `named` in their order first, each read from the path it
// was named under as the intake reads it: whether it is ready and, if not, its
// length (decoded to count it where the header gives none), to choose the rate
// and to refuse at once a selection far too long for the image. A file that is
// no audio the decoder knows (an image of this program among them), cannot be
// decoded or decodes to nothing is left out with a note, and the next file takes
// its place: the first MaxTracks files that make tracks become `tracks`, and the
// look stops there. With nothing left, the run is refused (Undecodable). Then
// reads or prepares the tracks on `options.workers` threads, the calling thread
// drawing one progress line for each and dropping keys typed meanwhile; a file
// that fails to decode only now is left out the same way. With a keep folder,
// writes every track there once all are in memory; the tracks and the image are
// the same whatever the number of workers. Files that cannot be opened or read
// go to the failure report (on the calling thread); when the person goes on,
// such a track is left as it is for the intake to judge, and when not, the
// phase stops there (Ended).
// Decodes and resamples through `options.audio`, set when needsDecoder said so.
// Once the rate is chosen and before any track is decoded, `judge` (when set)
// sees the tracks as they will be and may refuse them (Refused).
PrepareOutcome prepareTracks(const prepare::Options& options, const std::vector<wav::TrackRecord>& named,
                             wav::TrackTable& tracks, console::Console& console,
                             prepare::PreparedFiles& prepared, const TrackJudge& judge = {});

// Whether any of the dropped `arguments` needs the decoder or resampler under
// `options`: false when every one is a ready track (or cannot be opened, which
// the dialogue reports). Reads only the files' headers.
bool needsDecoder(const std::vector<std::string>& arguments, const prepare::Options& options,
                  fileio::FileSystem& files);

}  // namespace run
