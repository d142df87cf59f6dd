// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The entries of FFmpeg's libraries and libsoxr as linked into the program:
// whoever includes this links them all (the Windows program, the tests).

#include "prepare/audio_library.h"

namespace prepare {

inline AudioLibrary linkedAudioLibrary() {
  AudioLibrary library;
#define PACKWERK_LINKED_ENTRY(name) library.name = &::name;
  PACKWERK_AUDIO_ENTRY_POINTS(PACKWERK_LINKED_ENTRY)
#undef PACKWERK_LINKED_ENTRY
  return library;
}

}  // namespace prepare
