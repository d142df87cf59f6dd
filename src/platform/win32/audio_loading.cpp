// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio_loading.h"

#include "prepare/linked_audio_library.h"

namespace platform {

// The program is linked statically, with the libraries in it.
LoadedAudio loadAudioLibrary() {
  return {prepare::linkedAudioLibrary(), {}};
}

LoadedLoudness loadLoudnessLibrary() {
  return {prepare::linkedLoudnessLibrary(), {}};
}

}  // namespace platform
