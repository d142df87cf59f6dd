// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Makes one track the converter can use from any audio file libsndfile reads:
// decoded in blocks, channels mixed to mono (or two kept), resampled with
// libsoxr at its very-high-quality setting, peak-normalized, and quantized to
// unsigned 8 bits with TPDF dither into a canonical 44-byte-header WAV held in
// memory. Whether a file is already what the converter takes, and so stays
// exactly as it is, is told by `checkReady`.
//
// The file is read only through console::ReadableFile, so the same code runs on
// disk files and on memory in tests, and both libraries only through the
// AudioLibrary given, so that the program may open them only when it needs
// them. Nothing here prints or ends the run.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/file_access.h"
#include "prepare/audio_library.h"
#include "wav/track_table.h"
#include "wav/wav_check.h"

namespace prepare {

enum class Outcome {
  Prepared,     // `wav` holds the new track
  Undecodable,  // libsndfile could not read it; `reason` says why
  ReadFailed,   // the file could not be read
  TooLong,      // it decoded past `Target::frameLimit`
};

struct AudioInfo {
  std::int64_t frames = 0;  // as the decoder reports it (an estimate for some codecs)
  int sampleRate = 0;
  int channels = 0;
  // A ready track: used as it stands, at its own rate and channels, with
  // `readyBytes` of samples.
  bool ready = false;
  std::int64_t readyBytes = 0;
};

// Whether `file` is a track the converter takes as it stands: it passes the
// converter's own WAV check for `standard`. With `mayChooseStandard` (the first
// track, when no option fixed the standard) the check may switch `standard` to
// NTSC, as the first file does without `--prepare`.
std::optional<AudioInfo> checkReady(console::ReadableFile& file, bool mayChooseStandard,
                                    wav::VideoStandard& standard);

// Whether a file that the converter's own WAV check refused with `failure` is
// audio that `--prepare` converts: a WAV file of another depth, rate, channel
// count or encoding, or a file that starts (`start`) as the containers of the
// decoder do.
bool preparable(wav::CheckFailure failure, std::span<const std::uint8_t> start);

struct Probe {
  Outcome outcome = Outcome::Prepared;  // Prepared here means: decodable
  AudioInfo info;
  std::string reason;
};

// Opens `file` with libsndfile and reports its length, rate and channels.
Probe probeAudio(const AudioLibrary& audio, console::ReadableFile& file);

struct Target {
  wav::VideoStandard standard = wav::VideoStandard::Pal;
  int sampleRate = 0;     // one of the standard's rates
  bool stereo = false;    // keep two channels of a two-channel input where the rate allows
  bool normalize = true;  // scale the peak to just below full scale
  // Decoding stops once the track would have more frames than this (0: no
  // limit): a file that decodes far longer than its header said must not fill
  // the memory with a track that cannot fit the image anyway.
  std::int64_t frameLimit = 0;
};

// The channel count a track gets: 2 only for a two-channel input with stereo
// wanted at a rate that allows it, 1 otherwise (more channels are mixed too).
int outputChannels(int inputChannels, const Target& target);

// Frames of the prepared track for `inputFrames` at `inputRate`, rounded up.
std::int64_t outputFrames(std::int64_t inputFrames, int inputRate, int outputRate);

struct PreparedTrack {
  Outcome outcome = Outcome::Prepared;
  std::vector<std::uint8_t> wav;
  std::string reason;
};

// Percent of the input done, 0 to 100, reported when it changes.
using Progress = std::function<void(int percent)>;

// Prepares `file` for `target`, whatever it holds (ready tracks are not passed
// here, see checkReady). Memory: the resampled track as 32-bit floats at the target rate plus its 8-bit
// bytes, and fixed-size decode blocks; the input is never held whole.
PreparedTrack prepareTrack(const AudioLibrary& audio, console::ReadableFile& file, const Target& target,
                           const Progress& progress);

}  // namespace prepare
