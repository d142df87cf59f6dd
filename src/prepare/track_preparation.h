// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Makes one track the converter can use from any audio file FFmpeg's libraries
// read (the first audio stream of any container): decoded in blocks, channels mixed to mono (or two kept), resampled with
// libsoxr at its very-high-quality setting, peak-normalized, and quantized to
// unsigned 8 bits with TPDF dither into a canonical 44-byte-header WAV held in
// memory. Whether a file is already what the converter takes, and so stays
// exactly as it is, is told by `checkReady`.
//
// The file is read only through fileio::ReadableFile, so the same code runs on
// disk files and on memory in tests, and the libraries only through the
// AudioLibrary given, so that the program may open them only when it needs
// them. Nothing here prints or ends the run.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "fileio/file_access.h"
#include "prepare/audio_library.h"
#include "wav/track_table.h"
#include "wav/wav_check.h"

namespace prepare {

enum class Outcome {
  Prepared,     // `wav` holds the new track
  Undecodable,  // FFmpeg could not read it; `reason` says why
  ReadFailed,   // the file could not be read
  TooLong,      // it decoded past `Target::frameLimit`
  Stopped,      // a stop was asked for before the track was done
};

struct AudioInfo {
  // As the decoder reports it (an estimate for some codecs); 0 when it cannot
  // tell, see Probe::lengthKnown.
  std::int64_t frames = 0;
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
// NTSC, as the first file does without `--prepare`; only a file taken as ready
// does so, any other leaves `standard` as it was.
std::optional<AudioInfo> checkReady(fileio::ReadableFile& file, bool mayChooseStandard,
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
  // Undecodable because FFmpeg knows no format the file is in, or finds no
  // audio stream in it: not audio.
  bool notAudio = false;
  // False when the header gives no length the file could hold (none, negative,
  // the largest count, or more frames than MaxFramesPerByte for each of its
  // bytes): `info.frames` is then 0 and measureAudio tells the length.
  bool lengthKnown = true;
};

// No codec packs more frames into a byte than this (a FLAC frame of 65535
// constant samples still takes several bytes).
inline constexpr std::int64_t MaxFramesPerByte = 65536;

// Opens `file` with FFmpeg and reports its length, rate and channels. The first
// frame is decoded too: a file cut inside its header may open all the same, and
// is Undecodable with a reason.
Probe probeAudio(const AudioLibrary& audio, fileio::ReadableFile& file);

// Decodes `file` only to count its frames, stopping past `frameLimit` input
// frames: the probe with `info.frames` set to the frames decoded, or TooLong.
// Damage after some frames leaves the length at what decoded (prepareTrack
// finds it again and tells it); a file that broke before any frame is
// Undecodable.
Probe measureAudio(const AudioLibrary& audio, fileio::ReadableFile& file, std::int64_t frameLimit);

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

// Frames of the prepared track for `inputFrames` at `inputRate`, rounded up,
// and never more than MaxFrames, whatever a header claims.
inline constexpr std::int64_t MaxFrames = std::int64_t{1} << 48;
std::int64_t outputFrames(std::int64_t inputFrames, int inputRate, int outputRate);

// Normalization raises a track by no more than this: a track whose peak is
// farther below full scale is mostly its own noise floor (dither of a silent
// bounce), which must stay quiet, not become full-scale noise. Such a track
// is nearly silent.
inline constexpr double MaxGainDecibels = 40.0;

// A mix to mono this much quieter than the louder input channel has cancelled:
// the channels are out of phase.
inline constexpr double CancellingMixDecibels = 6.0;

// Some decoders (MP3) report an estimated length, within this many percent:
// decoding that gives less than the rest of the header's length broke off, and
// a selection is refused early only when it misses by more.
inline constexpr std::int64_t LengthErrorPercent = 2;

// What preparing found in a track that the person should hear of; the track is
// made all the same.
struct Findings {
  // Decoding stopped with an error or far short of the header's length: the
  // track holds what decoded, `brokeAtSeconds` of input, of `expectedSeconds`
  // (0: the header gave no length); `damageReason` is in the decoder's words
  // (the error FFmpeg's demuxer or decoder logged or returned), or empty.
  bool damaged = false;
  double brokeAtSeconds = 0;
  double expectedSeconds = 0;
  std::string damageReason;
  // The peak lies more than MaxGainDecibels below full scale (-inf dBFS: all zero).
  bool nearlySilent = false;
  double peakDecibels = 0;  // dBFS, of the track as decoded
  // Mixed to mono, it came out more than CancellingMixDecibels below its louder
  // channel, by `mixDecibels` (positive).
  bool outOfPhase = false;
  double mixDecibels = 0;
};

struct PreparedTrack {
  Outcome outcome = Outcome::Prepared;
  std::vector<std::uint8_t> wav;
  std::string reason;
  Findings findings;  // for a prepared track
};

// Percent of the input done, 0 to 100, reported when it changes.
using Progress = std::function<void(int percent)>;

// Prepares `file` for `target`, whatever it holds (ready tracks are not passed
// here, see checkReady). Memory: the resampled track as 32-bit floats at the target rate plus its 8-bit
// bytes, and fixed-size decode blocks; the input is never held whole. `stop` is
// looked at between blocks. Any number of tracks may be prepared at once, each
// on its own thread with its own file: each has its own decoder, resampler and
// dither, so that a track comes out the same whatever else runs.
PreparedTrack prepareTrack(const AudioLibrary& audio, fileio::ReadableFile& file, const Target& target,
                           const Progress& progress, std::stop_token stop = {});

}  // namespace prepare
