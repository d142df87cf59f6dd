// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Prepares several tracks at once, one worker thread for each track in hand.
// Workers share nothing but their results: each reads its own file, opened by
// the caller, and has its own decoder, resampler and dither, so that a track
// comes out byte for byte as it does alone. The calling thread keeps everything
// else: it is told each track's progress and takes the finished tracks in
// order, so the tracks come out the same whatever the number of workers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "fileio/file_access.h"
#include "prepare/audio_library.h"
#include "prepare/track_preparation.h"

namespace prepare {

struct TrackJob {
  // Read by one worker only, and only while runTrackJobs runs.
  std::unique_ptr<fileio::ReadableFile> file;
  // A ready track (see checkReady): read whole as it stands, its bytes the
  // track. Any other is prepared for the target.
  bool ready = false;
};

// Every byte of `file`, or nullopt when it could not be read.
std::optional<std::vector<std::uint8_t>> readWholeFile(fileio::ReadableFile& file);

// Both are called on the calling thread only. `showProgress`: job `index` is
// `percent` done (0 to 100), called when that changed. `takeTrack`: job `index`
// is done; `track` may be moved from. It returns whether to go on: false ends
// the run of the jobs there, as a job that ends the run does.
using ShowProgress = std::function<void(std::size_t index, int percent)>;
using TakeTrack = std::function<bool(std::size_t index, PreparedTrack& track)>;

// Runs `jobs` on up to `workers` threads, a free worker taking the next job in
// order; with one worker (or one job) they run on the calling thread itself,
// one after another. Each finished job is taken in order. A job that ends
// TooLong stops every job after it between two blocks, and is the last one
// taken: the tracks before it are all taken, whatever they came to, so the
// first track too long is the one a run on one thread finds. A file that cannot
// be decoded (Undecodable; the caller leaves it out) or read stops nothing
// (ReadFailed; the caller may ask the person about it, and stop
// the jobs by returning false from `takeTrack`: every worker then stops and is
// waited for before this returns).
// `audio` may be null when every job is ready. Should a callback throw, or a
// worker (the exception then comes out here), every worker stops and is
// waited for before the exception goes on.
void runTrackJobs(const AudioLibrary* audio, const Target& target, std::vector<TrackJob>& jobs, int workers,
                  const ShowProgress& showProgress, const TakeTrack& takeTrack);

}  // namespace prepare
