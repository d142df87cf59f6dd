// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/track_preparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>
#include <utility>

#include "wav/wav_check.h"
#include "wav/wav_format.h"

namespace prepare {
namespace {

constexpr sf_count_t BlockFrames = 16384;
// Mid-scale of unsigned 8-bit samples, and the steps on either side of it.
constexpr double MidScale = 128.0;
constexpr double MaxCode = 255.0;
// Normalization leaves one step for the dither, so a peak never clips.
constexpr double NormalizedPeakSteps = 126.0;
// The growing float buffer is reserved up front to avoid doubling on growth,
// but never more than this on the word of a header.
constexpr std::int64_t MaxReservedSamples = std::int64_t{64} << 20;
constexpr std::uint16_t OutputBits = 8;
// The RIFF size field counts the data, its pad byte and the rest of the header in 32 bits.
constexpr std::int64_t MaxDataBytes = wav::MaxCanonicalDataBytes;
constexpr int PercentDone = 100;

// libsndfile reads through these callbacks, so decoding needs no access to the
// operating system beyond what console::ReadableFile gives.
struct VirtualFile {
  console::ReadableFile& file;
  sf_count_t position = 0;
  bool readFailed = false;
};

VirtualFile& virtualFile(void* user) {
  return *static_cast<VirtualFile*>(user);
}

sf_count_t fileLength(void* user) {
  return static_cast<sf_count_t>(virtualFile(user).file.length());
}

sf_count_t seekFile(sf_count_t offset, int whence, void* user) {
  VirtualFile& v = virtualFile(user);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = v.position;
  if (whence == SEEK_END) base = fileLength(user);
  if (base + offset < 0) return -1;
  v.position = base + offset;
  return v.position;
}

sf_count_t readFile(void* into, sf_count_t count, void* user) {
  VirtualFile& v = virtualFile(user);
  if (count <= 0 || v.readFailed) return 0;
  const std::optional<std::size_t> got = v.file.readAt(
      static_cast<std::uint64_t>(v.position),
      std::span<std::uint8_t>(static_cast<std::uint8_t*>(into), static_cast<std::size_t>(count)));
  if (!got) {
    v.readFailed = true;
    return 0;
  }
  v.position += static_cast<sf_count_t>(*got);
  return static_cast<sf_count_t>(*got);
}

sf_count_t writeNothing(const void*, sf_count_t, void*) {
  return 0;
}

sf_count_t tellFile(void* user) {
  return virtualFile(user).position;
}

SF_VIRTUAL_IO virtualIo() {
  return {fileLength, seekFile, readFile, writeNothing, tellFile};
}

struct SndfileCloser {
  decltype(AudioLibrary::sf_close) close;
  void operator()(SNDFILE* file) const { close(file); }
};
using Decoder = std::unique_ptr<SNDFILE, SndfileCloser>;

struct SoxrDeleter {
  decltype(AudioLibrary::soxr_delete) destroy;
  void operator()(soxr_t resampler) const { destroy(resampler); }
};
using Resampler = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

struct Opened {
  Decoder decoder;
  SF_INFO info{};
  Outcome failure = Outcome::Prepared;
  std::string reason;
};

Opened openDecoder(const AudioLibrary& audio, VirtualFile& file, SF_VIRTUAL_IO& io) {
  Opened opened;
  opened.decoder =
      Decoder(audio.sf_open_virtual(&io, SFM_READ, &opened.info, &file), SndfileCloser{audio.sf_close});
  if (file.readFailed) {
    opened.decoder.reset();
    opened.failure = Outcome::ReadFailed;
  } else if (!opened.decoder) {
    opened.failure = Outcome::Undecodable;
    opened.reason = audio.sf_strerror(nullptr);
  } else if (opened.info.channels < 1 || opened.info.samplerate < 1) {
    opened.decoder.reset();
    opened.failure = Outcome::Undecodable;
    opened.reason = "No audio channels or no sample rate.";
  }
  return opened;
}

// TPDF dither: the difference of two uniform values, spanning one step either way.
class Dither {
 public:
  double next() { return unit() - unit(); }

 private:
  double unit() { return static_cast<double>(generator_()) * (1.0 / 4294967296.0); }
  // A fixed seed: the same input gives the same track on every run and system.
  std::mt19937 generator_{0x5eed};
};

// Resamples the decoded, mixed blocks into one float buffer at the target rate.
class ResampledTrack {
 public:
  ResampledTrack(const AudioLibrary& audio, int inputRate, int outputRate, int channels, soxr_error_t& error)
      : process_(audio.soxr_process),
        channels_(static_cast<std::size_t>(channels)),
        resampler_(nullptr, SoxrDeleter{audio.soxr_delete}),
        block_(static_cast<std::size_t>(BlockFrames) * static_cast<std::size_t>(channels)) {
    const soxr_io_spec_t io = audio.soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = audio.soxr_quality_spec(SOXR_VHQ, 0);
    resampler_.reset(audio.soxr_create(inputRate, outputRate, static_cast<unsigned>(channels), &error, &io,
                                       &quality, nullptr));
  }

  void reserve(std::int64_t frames) {
    samples_.reserve(static_cast<std::size_t>(
        std::min(frames * static_cast<std::int64_t>(channels_), MaxReservedSamples)));
  }

  // `frames` interleaved frames; a null `input` flushes the resampler's tail.
  soxr_error_t push(const float* input, std::size_t frames) {
    const bool flushing = input == nullptr;
    std::size_t offset = 0;
    while (true) {
      std::size_t used = 0;
      std::size_t made = 0;
      const soxr_error_t error =
          process_(resampler_.get(), flushing ? nullptr : input + offset * channels_, frames - offset, &used,
                   block_.data(), block_.size() / channels_, &made);
      if (error) return error;
      samples_.insert(samples_.end(), block_.begin(),
                      block_.begin() + static_cast<std::ptrdiff_t>(made * channels_));
      offset += used;
      if (flushing ? made == 0 : (offset >= frames && made < block_.size() / channels_)) return nullptr;
    }
  }

  std::vector<float>& samples() { return samples_; }

 private:
  decltype(AudioLibrary::soxr_process) process_;
  std::size_t channels_;
  Resampler resampler_;
  std::vector<float> block_;
  std::vector<float> samples_;
};

// Mixes interleaved `input` frames of `inputChannels` to `outputChannels` (1, or
// 2 from 2 unchanged) in place.
void mixDown(std::vector<float>& block, std::size_t frames, int inputChannels, int outputChannels) {
  const auto in = static_cast<std::size_t>(inputChannels);
  // A float file may hold infinities or NaNs; the resampler would spread them
  // over their neighbours and the peak would silence the whole track.
  for (std::size_t i = 0; i < frames * in; ++i) {
    if (!std::isfinite(block[i])) block[i] = 0.0f;
  }
  if (inputChannels == outputChannels) return;
  const float weight = 1.0f / static_cast<float>(inputChannels);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    float sum = 0;
    for (std::size_t channel = 0; channel < in; ++channel) sum += block[frame * in + channel];
    block[frame] = sum * weight;
  }
}

}  // namespace

std::optional<AudioInfo> checkReady(console::ReadableFile& file, bool mayChooseStandard,
                                    wav::VideoStandard& standard) {
  std::vector<std::uint8_t> buffer(wav::FileBufferSize);
  // As the first track the check may switch the standard; as any later one it
  // takes only the rates of the standard given.
  constexpr int FirstTrack = 1;
  constexpr int LaterTrack = 2;
  wav::TrackRecord record;
  const wav::CheckResult result =
      wav::checkTrack(file, mayChooseStandard ? FirstTrack : LaterTrack,
                      wav::FileBuffer(buffer.data(), wav::FileBufferSize), standard, record);
  if (result.failure != wav::CheckFailure::None || record.channels < 1) return std::nullopt;
  AudioInfo info;
  info.channels = static_cast<int>(record.channels);
  info.sampleRate = static_cast<int>(record.sampleRate);
  info.frames = result.dataChunkSize / info.channels;
  info.ready = true;
  info.readyBytes = result.dataChunkSize;
  return info;
}

bool preparable(wav::CheckFailure failure, std::span<const std::uint8_t> start) {
  switch (failure) {
    case wav::CheckFailure::None:
    case wav::CheckFailure::ReadError:
      return false;
    case wav::CheckFailure::NotStandardWave:
    case wav::CheckFailure::DataChunkNotFound:
      break;
    case wav::CheckFailure::Compressed:
    case wav::CheckFailure::TooManyChannels:
    case wav::CheckFailure::PalRates:
    case wav::CheckFailure::NtscRates:
    case wav::CheckFailure::PalStereo:
    case wav::CheckFailure::NtscStereo:
    case wav::CheckFailure::Not8Bits:
      return true;
  }
  // The first bytes of the containers libsndfile reads: WAV of other kinds,
  // RF64 and W64, AIFF, FLAC, Ogg, MP3 (a tag or a frame), CAF and AU.
  constexpr std::array<std::string_view, 11> Signatures = {"RIFF", "RIFX", "RF64", "BW64", "riff", "FORM",
                                                           "fLaC", "OggS", "ID3",  "caff", ".snd"};
  const std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
  for (std::string_view signature : Signatures) {
    if (text.starts_with(signature)) return true;
  }
  constexpr std::uint8_t FrameSync = 0xFF;
  constexpr std::uint8_t FrameSyncHigh = 0xE0;
  return start.size() >= 2 && start[0] == FrameSync && (start[1] & FrameSyncHigh) == FrameSyncHigh;
}

Probe probeAudio(const AudioLibrary& audio, console::ReadableFile& file) {
  Probe probe;
  VirtualFile source{file};
  SF_VIRTUAL_IO io = virtualIo();
  Opened opened = openDecoder(audio, source, io);
  probe.outcome = opened.failure;
  probe.reason = opened.reason;
  if (opened.decoder) probe.info = {opened.info.frames, opened.info.samplerate, opened.info.channels};
  return probe;
}

int outputChannels(int inputChannels, const Target& target) {
  constexpr int Stereo = 2;
  const bool stereo = target.stereo && inputChannels == Stereo && target.sampleRate != wav::PalRate15638 &&
                      target.sampleRate != wav::NtscRate15734;
  return stereo ? Stereo : 1;
}

std::int64_t outputFrames(std::int64_t inputFrames, int inputRate, int outputRate) {
  if (inputFrames <= 0 || inputRate <= 0) return 0;
  // In long double: a day of 192 kHz audio times 15734 still fits the mantissa.
  return static_cast<std::int64_t>(
      std::ceil(static_cast<long double>(inputFrames) * outputRate / static_cast<long double>(inputRate)));
}

namespace {

PreparedTrack failed(Outcome outcome, std::string reason = {}) {
  PreparedTrack prepared;
  prepared.outcome = outcome;
  prepared.reason = std::move(reason);
  return prepared;
}

// The reported length is an estimate for some codecs: 100 only when done.
int percentDone(std::int64_t framesRead, std::int64_t reportedFrames) {
  if (reportedFrames <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>(framesRead * PercentDone / reportedFrames, PercentDone - 1));
}

struct Decoded {
  Outcome outcome = Outcome::Prepared;
  std::string reason;
  std::int64_t framesRead = 0;
};

// Decodes the whole input block by block, mixed to `channels`, into
// `resampled`, and flushes the resampler's tail.
Decoded decodeAll(const AudioLibrary& audio, const Opened& opened, const VirtualFile& source,
                  const Target& target, int channels, ResampledTrack& resampled, const Progress& progress) {
  Decoded decoded;
  const int inputChannels = opened.info.channels;
  const int inputRate = opened.info.samplerate;
  std::vector<float> block(static_cast<std::size_t>(BlockFrames) * static_cast<std::size_t>(inputChannels));
  soxr_error_t error = nullptr;
  int shownPercent = -1;
  while (true) {
    const sf_count_t frames = audio.sf_readf_float(opened.decoder.get(), block.data(), BlockFrames);
    if (source.readFailed) return {Outcome::ReadFailed, {}, decoded.framesRead};
    if (frames <= 0) break;
    decoded.framesRead += frames;
    if (target.frameLimit > 0 &&
        outputFrames(decoded.framesRead, inputRate, target.sampleRate) > target.frameLimit) {
      return {Outcome::TooLong, {}, decoded.framesRead};
    }
    mixDown(block, static_cast<std::size_t>(frames), inputChannels, channels);
    if ((error = resampled.push(block.data(), static_cast<std::size_t>(frames)))) break;
    const int percent = percentDone(decoded.framesRead, opened.info.frames);
    if (progress && percent != shownPercent) progress(shownPercent = percent);
  }
  if (!error) error = resampled.push(nullptr, 0);
  if (!error && audio.sf_error(opened.decoder.get()) != SF_ERR_NO_ERROR) {
    error = audio.sf_strerror(opened.decoder.get());
  }
  if (error) {
    decoded.outcome = Outcome::Undecodable;
    decoded.reason = error;
  }
  return decoded;
}

// Cuts or pads `samples` to `count` and silences what no 8-bit value stands for.
void fitToLength(std::vector<float>& samples, std::int64_t count) {
  samples.resize(static_cast<std::size_t>(count), 0.0f);
  // Finite input can still overflow: many channels of huge floats summed in the
  // mix, and the resampler turns an infinity into NaNs around it. Such samples
  // become silence, rather than a peak that silences the rest or a NaN that no
  // 8-bit value stands for.
  for (float& sample : samples) {
    if (!std::isfinite(sample)) sample = 0.0f;
  }
}

// Steps of the 8-bit scale per unit of full scale.
double gainFor(const std::vector<float>& samples, bool normalize) {
  double gain = MidScale;
  if (normalize) {
    float peak = 0;
    for (float sample : samples) peak = std::max(peak, std::abs(sample));
    if (peak > 0) gain = NormalizedPeakSteps / static_cast<double>(peak);
  }
  return gain;
}

// The WAV file of `samples` scaled by `gain`, dithered and rounded to unsigned 8
// bits; an odd count is followed by the pad byte, left zero.
std::vector<std::uint8_t> quantizedTrack(const std::vector<float>& samples, double gain, int sampleRate,
                                         int channels) {
  std::vector<std::uint8_t> track(wav::CanonicalHeaderSize + wav::paddedDataSize(samples.size()));
  const wav::CanonicalHeader header =
      wav::canonicalHeader(static_cast<std::uint16_t>(channels), static_cast<std::uint32_t>(sampleRate),
                           OutputBits, static_cast<std::uint32_t>(samples.size()));
  std::copy(header.begin(), header.end(), track.begin());
  Dither dither;
  auto out = track.begin() + static_cast<std::ptrdiff_t>(wav::CanonicalHeaderSize);
  for (float sample : samples) {
    const double level = std::floor(static_cast<double>(sample) * gain + MidScale + dither.next() + 0.5);
    // Without normalization a float input may go past full scale: it clips.
    *out++ = static_cast<std::uint8_t>(std::clamp(level, 0.0, MaxCode));
  }
  return track;
}

}  // namespace

PreparedTrack prepareTrack(const AudioLibrary& audio, console::ReadableFile& file, const Target& target,
                           const Progress& progress) {
  VirtualFile source{file};
  SF_VIRTUAL_IO io = virtualIo();
  Opened opened = openDecoder(audio, source, io);
  if (!opened.decoder) return failed(opened.failure, opened.reason);
  const int inputRate = opened.info.samplerate;
  const int channels = outputChannels(opened.info.channels, target);

  soxr_error_t error = nullptr;
  ResampledTrack resampled(audio, inputRate, target.sampleRate, channels, error);
  if (error) return failed(Outcome::Undecodable, error);
  resampled.reserve(outputFrames(opened.info.frames, inputRate, target.sampleRate));
  const Decoded decoded = decodeAll(audio, opened, source, target, channels, resampled, progress);
  if (decoded.outcome != Outcome::Prepared) return failed(decoded.outcome, decoded.reason);
  opened.decoder.reset();

  // The resampler's tail may differ from the exact length by a few frames; the
  // track gets exactly the length its duration at the target rate asks for.
  std::vector<float>& samples = resampled.samples();
  const std::int64_t frames = outputFrames(decoded.framesRead, inputRate, target.sampleRate);
  if (frames * channels > MaxDataBytes) return failed(Outcome::Undecodable, "Too long for a WAV file.");
  fitToLength(samples, frames * channels);

  PreparedTrack prepared;
  prepared.wav = quantizedTrack(samples, gainFor(samples, target.normalize), target.sampleRate, channels);
  if (progress) progress(PercentDone);
  return prepared;
}

}  // namespace prepare
