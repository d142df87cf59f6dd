// SPDX-License-Identifier: GPL-3.0-or-later
// What `--prepare` makes of arbitrary bytes given as an audio file: the check for
// a ready track, the probe, and the decoding, mixing, resampling and dither down
// to the 8-bit WAV held in memory, through the same file interface.
//
// Input: a control byte, then the file's bytes. Control byte: bit 0 prepares for
// NTSC, bit 1 keeps stereo, bit 2 keeps the level, bits 3-4 pick the rate of the
// standard. Decoding stops after a few seconds of the track (the frame limit),
// so that a few bytes of FLAC that claim hours, or none, stay fast.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz_support.h"
#include "prepare/linked_audio_library.h"
#include "prepare/prepare_options.h"
#include "prepare/track_preparation.h"
#include "rules/c64_rules.h"
#include "support/memory_files.h"
#include "wav/wav_check.h"
#include "wav/wav_format.h"

namespace {

constexpr int NtscBit = 0x01;
constexpr int StereoBit = 0x02;
constexpr int KeepLevelBit = 0x04;
constexpr int RateShift = 3;
constexpr int RateMask = 0x03;
constexpr std::int64_t LimitSeconds = 3;
constexpr std::size_t WavHeaderSize = 44;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader input(fuzz::Bytes(data, size));
  const int control = input.byte();
  const fuzz::Bytes rest = input.rest();
  const testing_support::Bytes bytes(rest.begin(), rest.end());
  const prepare::AudioLibrary audio = prepare::linkedAudioLibrary();

  const wav::VideoStandard chosen = (control & NtscBit) ? wav::VideoStandard::Ntsc : wav::VideoStandard::Pal;
  wav::VideoStandard standard = chosen;
  {
    testing_support::MemoryReadableFile file(bytes);
    if (const std::optional<prepare::AudioInfo> ready = prepare::checkReady(file, true, standard)) {
      FUZZ_CHECK(ready->ready && (ready->channels == 1 || ready->channels == 2));
      FUZZ_CHECK(ready->readyBytes >= 0 && ready->frames == ready->readyBytes / ready->channels);
      const std::vector<int> rates = rules::ratesOf(standard);
      FUZZ_CHECK(std::find(rates.begin(), rates.end(), ready->sampleRate) != rates.end());
    } else {
      FUZZ_CHECK(standard == chosen);
    }
  }

  testing_support::MemoryReadableFile probed(bytes);
  const prepare::Probe probe = prepare::probeAudio(audio, probed);
  if (probe.outcome != prepare::Outcome::Prepared) {
    FUZZ_CHECK(probe.outcome == prepare::Outcome::Undecodable && !probe.reason.empty());
    return 0;
  }
  FUZZ_CHECK(probe.info.channels >= 1 && probe.info.sampleRate >= 1);
  // A length no file could hold counts as none, and is then measured by decoding.
  FUZZ_CHECK(probe.lengthKnown ? probe.info.frames > 0 : probe.info.frames == 0);
  if (!probe.lengthKnown) {
    testing_support::MemoryReadableFile measured(bytes);
    const prepare::Probe measure =
        prepare::measureAudio(audio, measured, LimitSeconds * probe.info.sampleRate);
    FUZZ_CHECK(measure.outcome == prepare::Outcome::Prepared || measure.outcome == prepare::Outcome::TooLong);
    FUZZ_CHECK(measure.info.frames >= 0);
  }

  const std::vector<int> rates = rules::ratesOf(chosen);
  const int rate = rates[static_cast<std::size_t>((control >> RateShift) & RateMask) % rates.size()];
  const prepare::Target target{chosen, rate, (control & StereoBit) != 0, (control & KeepLevelBit) == 0,
                               LimitSeconds * rate};
  testing_support::MemoryReadableFile file(bytes);
  std::vector<int> percents;
  const prepare::PreparedTrack made =
      prepare::prepareTrack(audio, file, target, [&](int percent) { percents.push_back(percent); });
  FUZZ_CHECK(std::is_sorted(percents.begin(), percents.end()));
  FUZZ_CHECK(std::all_of(percents.begin(), percents.end(), [](int p) { return p >= 0 && p <= 100; }));
  if (made.outcome != prepare::Outcome::Prepared) {
    FUZZ_CHECK(made.wav.empty());
    FUZZ_CHECK(made.outcome != prepare::Outcome::Undecodable || !made.reason.empty());
    return 0;
  }

  // What comes out is a track the converter takes as it stands, at the rate and
  // channel count asked for, no longer than the limit.
  FUZZ_CHECK(!percents.empty() && percents.back() == 100);
  const int channels = prepare::outputChannels(probe.info.channels, target);
  FUZZ_CHECK(made.wav.size() >= WavHeaderSize);
  testing_support::MemoryReadableFile out(made.wav);
  wav::VideoStandard outStandard = chosen;
  const std::optional<prepare::AudioInfo> ready = prepare::checkReady(out, false, outStandard);
  FUZZ_CHECK(ready.has_value());
  FUZZ_CHECK(ready->sampleRate == rate && ready->channels == channels);
  // The samples fill the file but for the pad byte that an odd size takes.
  FUZZ_CHECK(ready->readyBytes % channels == 0 && ready->readyBytes / channels <= target.frameLimit);
  FUZZ_CHECK(wav::paddedDataSize(static_cast<std::uint64_t>(ready->readyBytes)) ==
             made.wav.size() - WavHeaderSize);
  // A track cut short broke off within what its header promised.
  const prepare::Findings& found = made.findings;
  FUZZ_CHECK(!found.damaged || found.expectedSeconds == 0 || found.brokeAtSeconds <= found.expectedSeconds);
  return 0;
}
