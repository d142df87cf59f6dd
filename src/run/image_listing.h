// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `--list`: what images hold, as a table for people or as JSON for scripts.
// Needs no terminal and no dialogue.

#include <optional>
#include <string>
#include <vector>

#include "fileio/failure_codes.h"
#include "fileio/file_access.h"
#include "prepare/audio_library.h"
#include "reu/image_reading.h"
#include "run/exit_status.h"

namespace run {

// One image as `--list` prints it: the header line (the file name and
// "TUNEKITE REU image, N tracks"), one row per track, the footer (bytes used and
// free, and how long the free room plays at the lowest and highest rate of the
// image's standard), the tracks' integrated loudness where `loudness` has one
// entry for each track, then one line per fault as the reader words it. A file
// that is no image gets one line: its name and why. The table fits 79 columns
// (a long file name loses its start in the header line); every line ends in "\n".
// A loudness is in LUFS, -inf for a track that has none to measure (silent, or
// shorter than 0.4 s), nullopt for one that could not be measured.
using TrackLoudness = std::vector<std::optional<double>>;
std::string listingText(const std::string& imageName, const reu::ImageReading& reading,
                        const TrackLoudness& loudness = {});

// The same facts as one JSON object (no line end); a track's "seconds" is its
// exact playing time to the millisecond, its "time" the table's, its
// "loudness" (only where measured) LUFS to a tenth, or null.
std::string listingJson(const std::string& imageName, const reu::ImageReading& reading,
                        const TrackLoudness& loudness = {});

// The meter `--list` measures with: the library, or why there is none (empty:
// loudness is not asked for).
struct LoudnessMeter {
  const prepare::LoudnessLibrary* library = nullptr;
  std::string missing;
};

struct ListingOutcome {
  // Success (0) when every image was read and found sound, Refused (1)
  // when any is damaged, no image at all, or could not be opened or read.
  ExitStatus status = ExitStatus::Success;
  std::string out;                  // for standard output
  std::vector<std::string> errors;  // lines for standard error, without the program name
};

// Lists `paths` in order, as text or, with `json`, as one JSON array of objects.
// With the meter's library, each track's loudness is measured from its samples
// as `--extract` restores them (the whole image is read); without it, one line
// for standard error says why no loudness is shown.
ListingOutcome listImages(const std::vector<std::string>& paths, bool json, fileio::FileSystem& files,
                          const LoudnessMeter& meter = {});

}  // namespace run
