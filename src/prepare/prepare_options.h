// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `--prepare` and its options ask for (the command line is read in
// run/command_options.h); the rates each television standard offers are in
// rules/c64_rules.h.

#include <optional>
#include <string>

#include "wav/track_table.h"

namespace prepare {

struct AudioLibrary;
struct LoudnessLibrary;

// How the prepared tracks' levels are set.
enum class Normalization {
  None,      // kept as decoded
  Peak,      // each track's peak just below full scale
  Loudness,  // every track equally loud, as loud as the one with the least headroom allows
};

struct Options {
  wav::VideoStandard standard = wav::VideoStandard::Pal;
  // Set by `--ntsc` or `--rate`; otherwise the first file decides, as it does
  // without `--prepare`.
  bool standardChosen = false;
  std::optional<int> rate;  // one of the standard's rates; none: chosen to fit the image
  bool stereo = false;      // keep two channels where the rate allows stereo
  Normalization normalize = Normalization::Peak;
  std::string keepFolder;   // a folder to write each track into as well (made when missing); empty: nowhere
  // The decoder and resampler, set by whoever runs the preparation (the arguments
  // never name them) when some file needs them; it must outlive the run.
  const AudioLibrary* audio = nullptr;
  // The loudness meter, set likewise for Normalization::Loudness.
  const LoudnessLibrary* loudness = nullptr;
  // How many tracks are prepared at once, each on a thread of its own; 1: one
  // after another on the thread of the run. The program sets workerCount().
  int workers = 1;
};

// One worker per core, unless `setting` (the environment variable
// PACKWERK_WORKERS, for tests and benchmarks; null when unset) is a whole
// number from 1 to wav::MaxTracks: no run has more tracks than that to share out.
int workerCount(const char* setting);

}  // namespace prepare
