// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The decoder and resampler behind `--prepare`, reached only when a run asks for
// them. The Linux program opens FFmpeg's libraries and libsoxr at that moment:
// linked, they and the codec libraries they bring would be loaded and
// relocated at every start, which would take as long again as the rest of it.
// Once opened they stay until the process ends. The Windows program has them
// linked in and hands those over.

#include <string>

#include "prepare/audio_library.h"

namespace platform {

struct LoadedAudio {
  prepare::AudioLibrary library;  // every entry set when `failure` is empty
  // An English line for standard error: what is missing and how to get it.
  std::string failure;
};

LoadedAudio loadAudioLibrary();

}  // namespace platform
