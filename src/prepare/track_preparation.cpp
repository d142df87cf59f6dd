// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/track_preparation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "prepare/loudness_matching.h"
#include "rules/c64_rules.h"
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
// operating system beyond what fileio::ReadableFile gives.
struct VirtualFile {
  fileio::ReadableFile& file;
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

struct OpenedDecoder {
  Decoder decoder;
  SF_INFO info{};
  Outcome failure = Outcome::Prepared;
  std::string reason;
  bool notAudio = false;
  bool onlyMetadata = false;  // a FLAC whose whole metadata and nothing else is there
};

// Whether `file` is a FLAC of whole metadata and nothing after it, the file an
// encoder writes for no sound at all. Each metadata block's header gives its
// length and whether it is the last, so a FLAC cut inside its metadata, or one
// with bytes after it that gave no frame, is told from it. A FLAC in another
// wrapping (Ogg, a tag before it) cannot be told this way and counts as cut.
bool holdsOnlyFlacMetadata(fileio::ReadableFile& file) {
  constexpr std::array<std::uint8_t, 4> Marker = {'f', 'L', 'a', 'C'};
  constexpr std::uint8_t LastBlockFlag = 0x80;
  std::array<std::uint8_t, 4> bytes{};
  if (file.readAt(0, bytes) != bytes.size() || bytes != Marker) return false;
  std::uint64_t offset = Marker.size();
  while (true) {
    if (file.readAt(offset, bytes) != bytes.size()) return false;
    offset += bytes.size() + (std::uint64_t{bytes[1]} << 16 | std::uint64_t{bytes[2]} << 8 | bytes[3]);
    if (offset > file.length()) return false;
    if ((bytes[0] & LastBlockFlag) != 0) return offset == file.length();
  }
}

// libsndfile keeps the error of a failed open in one variable for the whole
// process, and every open clears it: opens, and the reading of that error, take
// turns. Decoding through an open SNDFILE needs no turn.
std::mutex libraryTurns;

OpenedDecoder openDecoder(const AudioLibrary& audio, VirtualFile& file, SF_VIRTUAL_IO& io) {
  const std::lock_guard turn(libraryTurns);
  OpenedDecoder opened;
  opened.decoder =
      Decoder(audio.sf_open_virtual(&io, SFM_READ, &opened.info, &file), SndfileCloser{audio.sf_close});
  if (file.readFailed) {
    opened.decoder.reset();
    opened.failure = Outcome::ReadFailed;
  } else if (!opened.decoder) {
    opened.failure = Outcome::Undecodable;
    opened.notAudio = audio.sf_error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT;
    opened.reason = audio.sf_strerror(nullptr);
  } else if (opened.info.channels < 1 || opened.info.samplerate < 1) {
    opened.decoder.reset();
    opened.failure = Outcome::Undecodable;
    opened.reason = "No audio channels or no sample rate.";
  } else if ((opened.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
    opened.onlyMetadata = holdsOnlyFlacMetadata(file.file);
  }
  return opened;
}

// Watches one decode for damage, wherever libsndfile lets it show. It clears
// its error at the start of every read, so an error met within a read that
// still returned frames (a FLAC that lost sync where it was cut) is seen only
// right after that read. A FLAC cut inside a frame sets no error at all: the
// FLAC decoder only stops, as it does at the end, and libsndfile writes that it
// did into its log, as it writes the FLAC decoder's errors. Only what is logged
// after the open counts: the header's lines are no decoding.
class DamageWatch {
 public:
  DamageWatch(const AudioLibrary& audio, const OpenedDecoder& opened)
      : audio_(audio),
        decoder_(opened.decoder.get()),
        flac_((opened.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC),
        onlyMetadata_(opened.onlyMetadata),
        headerLog_(log().size()) {}

  // After every read.
  void afterRead() {
    if (!broke_ && audio_.sf_error(decoder_) != SF_ERR_NO_ERROR) broke_ = audio_.sf_strerror(decoder_);
  }

  // Once the decoder gave no more frames, `frames` in all.
  void atEnd(std::int64_t frames) {
    afterRead();
    if (broke_ || !flac_) return;
    broke_ = loggedDamage();
    // A FLAC cut inside its metadata, or inside its first frame, may open with
    // no error and then end without one; a FLAC of no sound has only metadata.
    if (!broke_ && frames == 0 && !onlyMetadata_) broke_ = "The file ends before its first frame of audio.";
  }

  // The decoder's words for the first damage seen, if any.
  const std::optional<std::string>& broke() const { return broke_; }

 private:
  // libsndfile keeps a few kilobytes of log; what does not fit is dropped.
  std::string log() const {
    std::array<char, LogBytes> text{};
    audio_.sf_command(decoder_, SFC_GET_LOG_INFO, text.data(), static_cast<int>(text.size()));
    return std::string(text.begin(), std::find(text.begin(), text.end(), '\0'));
  }

  // libsndfile's lines for the FLAC decoder's error callback, and for a frame
  // that the decoder could not finish; its other decoders log in words of their own.
  std::optional<std::string> loggedDamage() const {
    const std::string logged = log();
    if (logged.size() <= headerLog_) return std::nullopt;
    const std::string_view decoding = std::string_view(logged).substr(headerLog_);
    constexpr std::string_view ErrorLine = "ERROR : ";
    constexpr std::string_view UnfinishedFrame = "FLAC__stream_decoder_process_single returned false";
    for (std::size_t start = 0; start < decoding.size();) {
      const std::size_t end = std::min(decoding.find('\n', start), decoding.size());
      std::string_view line = decoding.substr(start, end - start);
      start = end + 1;
      if (line.starts_with(ErrorLine)) {
        line.remove_prefix(ErrorLine.size());
      } else if (line != UnfinishedFrame) {
        continue;
      }
      return std::string(line);
    }
    return std::nullopt;
  }

  static constexpr std::size_t LogBytes = 16384;
  const AudioLibrary& audio_;
  SNDFILE* decoder_;
  bool flac_;
  bool onlyMetadata_;
  std::size_t headerLog_;
  std::optional<std::string> broke_;
};

// TPDF dither: the difference of two uniform values, spanning one step either way.
class Dither {
 public:
  double next() {
    // Two statements: the operands of one subtraction may be evaluated in either
    // order, and another compiler would then make another track. The first draw
    // is added, as the program has always done.
    const double added = unit();
    const double takenAway = unit();
    return added - takenAway;
  }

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
    // The filter is designed here; no document says whether two designs may run
    // at once, so they take turns as the opens do (once per track, a few ms).
    const std::lock_guard turn(libraryTurns);
    resampler_.reset(audio.soxr_create(inputRate, outputRate, static_cast<unsigned>(channels), &error, &io,
                                       &quality, nullptr));
  }

  void reserve(std::int64_t frames) {
    const std::int64_t perChannel = MaxReservedSamples / static_cast<std::int64_t>(channels_);
    samples_.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(frames, 0, perChannel)) * channels_);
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

// The energy of each input channel and of their sum, over the whole track, to
// tell channels that cancel when mixed. The sum, not the mix: normalization
// undoes the mix's weight, so what is heard is the sum's level.
struct MixEnergy {
  std::vector<double> channels;
  double sum = 0;
};

// Mixes interleaved `input` frames of `inputChannels` to `outputChannels` (1, or
// 2 from 2 unchanged) in place.
void mixDown(std::vector<float>& block, std::size_t frames, int inputChannels, int outputChannels,
             MixEnergy& energy) {
  const auto in = static_cast<std::size_t>(inputChannels);
  // A float file may hold infinities or NaNs; the resampler would spread them
  // over their neighbours and the peak would silence the whole track.
  for (std::size_t i = 0; i < frames * in; ++i) {
    if (!std::isfinite(block[i])) block[i] = 0.0f;
  }
  if (inputChannels == outputChannels) return;
  energy.channels.resize(in, 0.0);
  const float weight = 1.0f / static_cast<float>(inputChannels);
  for (std::size_t frame = 0; frame < frames; ++frame) {
    float sum = 0;
    for (std::size_t channel = 0; channel < in; ++channel) {
      const float sample = block[frame * in + channel];
      energy.channels[channel] += static_cast<double>(sample) * sample;
      sum += sample;
    }
    energy.sum += static_cast<double>(sum) * sum;
    block[frame] = sum * weight;
  }
}

}  // namespace

std::optional<AudioInfo> checkReady(fileio::ReadableFile& file, bool mayChooseStandard,
                                    wav::VideoStandard& standard) {
  std::vector<std::uint8_t> buffer(wav::FileBufferSize);
  wav::TrackRecord record;
  // The check switches the standard as soon as it sees an NTSC rate, before it
  // looks at depth and channels: a file it then refuses must not keep the switch.
  wav::VideoStandard checked = standard;
  const wav::CheckResult result = wav::checkTrack(
      file, mayChooseStandard ? wav::StandardChoice::FromThisFile : wav::StandardChoice::Given,
      wav::FileBuffer(buffer.data(), wav::FileBufferSize), checked, record);
  if (result.failure != wav::CheckFailure::None || record.channels < 1) return std::nullopt;
  standard = checked;
  AudioInfo info;
  info.channels = record.channels;
  info.sampleRate = record.sampleRate;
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

namespace {

// Whether `frames` from a header can be a length at all for a file of `bytes`:
// libsndfile gives 0 or its largest count where the header has none (a FLAC
// piped out of an encoder), and a damaged header any number.
bool plausibleLength(std::int64_t frames, std::uint64_t bytes) {
  if (frames <= 0 || frames >= SF_COUNT_MAX || frames > MaxFrames) return false;
  return static_cast<std::uint64_t>(frames) / static_cast<std::uint64_t>(MaxFramesPerByte) < bytes;
}

// What opening the decoder told of the file, without its length yet.
Probe probeOf(const OpenedDecoder& opened) {
  Probe probe;
  probe.outcome = opened.failure;
  probe.reason = opened.reason;
  probe.notAudio = opened.notAudio;
  return probe;
}

}  // namespace

Probe probeAudio(const AudioLibrary& audio, fileio::ReadableFile& file) {
  VirtualFile source{file};
  SF_VIRTUAL_IO io = virtualIo();
  OpenedDecoder opened = openDecoder(audio, source, io);
  Probe probe = probeOf(opened);
  if (!opened.decoder) return probe;
  probe.lengthKnown = plausibleLength(opened.info.frames, file.length());
  probe.info = {probe.lengthKnown ? opened.info.frames : 0, opened.info.samplerate, opened.info.channels};
  // A FLAC cut inside its metadata may open all the same: its first frame tells.
  if ((opened.info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC) {
    DamageWatch watch(audio, opened);
    std::vector<float> block(static_cast<std::size_t>(opened.info.channels));
    const sf_count_t frames = audio.sf_readf_float(opened.decoder.get(), block.data(), 1);
    if (source.readFailed) {
      probe.outcome = Outcome::ReadFailed;
    } else if (frames <= 0) {
      watch.atEnd(0);
      if (watch.broke()) {
        probe.outcome = Outcome::Undecodable;
        probe.reason = *watch.broke();
      }
    }
  }
  return probe;
}

Probe measureAudio(const AudioLibrary& audio, fileio::ReadableFile& file, std::int64_t frameLimit) {
  VirtualFile source{file};
  SF_VIRTUAL_IO io = virtualIo();
  OpenedDecoder opened = openDecoder(audio, source, io);
  Probe probe = probeOf(opened);
  if (!opened.decoder) return probe;
  probe.info = {0, opened.info.samplerate, opened.info.channels};
  std::vector<float> block(static_cast<std::size_t>(BlockFrames) *
                           static_cast<std::size_t>(opened.info.channels));
  DamageWatch watch(audio, opened);
  while (true) {
    const sf_count_t frames = audio.sf_readf_float(opened.decoder.get(), block.data(), BlockFrames);
    if (source.readFailed) {
      probe.outcome = Outcome::ReadFailed;
      return probe;
    }
    watch.afterRead();
    if (frames <= 0) break;
    probe.info.frames += frames;
    if (probe.info.frames > frameLimit) {
      probe.outcome = Outcome::TooLong;
      return probe;
    }
  }
  // Damage after some frames is told when the track is made, which finds it
  // again; what decoded is its length. Nothing decoded is no track at all.
  watch.atEnd(probe.info.frames);
  if (probe.info.frames == 0 && watch.broke()) {
    probe.outcome = Outcome::Undecodable;
    probe.reason = *watch.broke();
  }
  return probe;
}

int outputChannels(int inputChannels, const Target& target) {
  const bool stereo = target.stereo && inputChannels == rules::StereoChannels &&
                      rules::allowsStereo(target.standard, target.sampleRate);
  return stereo ? rules::StereoChannels : rules::MonoChannels;
}

std::int64_t outputFrames(std::int64_t inputFrames, int inputRate, int outputRate) {
  if (inputFrames <= 0 || inputRate <= 0 || outputRate <= 0) return 0;
  // In long double: a day of 192 kHz audio times 15734 still fits the mantissa.
  const long double frames =
      std::ceil(static_cast<long double>(inputFrames) * outputRate / static_cast<long double>(inputRate));
  return frames >= static_cast<long double>(MaxFrames) ? MaxFrames : static_cast<std::int64_t>(frames);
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
  MixEnergy energy;
  // The decoder's words when decoding stopped with an error after some frames.
  std::optional<std::string> broke;
};

// Decodes the whole input block by block, mixed to `channels`, into
// `resampled`, and flushes the resampler's tail.
Decoded decodeAll(const AudioLibrary& audio, const OpenedDecoder& opened, const VirtualFile& source,
                  const Target& target, int channels, ResampledTrack& resampled, const Progress& progress,
                  const std::stop_token& stop) {
  Decoded decoded;
  const int inputChannels = opened.info.channels;
  const int inputRate = opened.info.samplerate;
  std::vector<float> block(static_cast<std::size_t>(BlockFrames) * static_cast<std::size_t>(inputChannels));
  soxr_error_t error = nullptr;
  int shownPercent = -1;
  DamageWatch watch(audio, opened);
  while (true) {
    if (stop.stop_requested()) {
      decoded.outcome = Outcome::Stopped;
      return decoded;
    }
    const sf_count_t frames = audio.sf_readf_float(opened.decoder.get(), block.data(), BlockFrames);
    if (source.readFailed) {
      decoded.outcome = Outcome::ReadFailed;
      return decoded;
    }
    watch.afterRead();
    if (frames <= 0) break;
    decoded.framesRead += frames;
    if (target.frameLimit > 0 &&
        outputFrames(decoded.framesRead, inputRate, target.sampleRate) > target.frameLimit) {
      decoded.outcome = Outcome::TooLong;
      return decoded;
    }
    mixDown(block, static_cast<std::size_t>(frames), inputChannels, channels, decoded.energy);
    if ((error = resampled.push(block.data(), static_cast<std::size_t>(frames)))) break;
    const int percent = percentDone(decoded.framesRead, opened.info.frames);
    if (progress && percent != shownPercent) progress(shownPercent = percent);
  }
  if (!error) error = resampled.push(nullptr, 0);
  if (!error) watch.atEnd(decoded.framesRead);
  if (!error && watch.broke()) {
    // What decoded before the error is kept; with nothing decoded there is no track.
    if (decoded.framesRead > 0) {
      decoded.broke = watch.broke();
    } else {
      error = watch.broke()->c_str();
    }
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

double peakOf(const std::vector<float>& samples) {
  float peak = 0;
  for (float sample : samples) peak = std::max(peak, std::abs(sample));
  return peak;
}

double decibels(double ratio) {
  return 20 * std::log10(ratio);
}

// Steps of the 8-bit scale per unit of full scale: the peak just below full
// scale, raised by no more than MaxGainDecibels.
double gainFor(double peak, bool normalize) {
  if (!normalize || peak <= 0) return MidScale;
  const double ceiling = MidScale * std::pow(10.0, MaxGainDecibels / 20);
  return std::min(NormalizedPeakSteps / peak, ceiling);
}

// What the person should hear of the decoded track.
Findings findingsOf(const Decoded& decoded, const SF_INFO& info, bool lengthKnown, double peak) {
  Findings findings;
  const double rate = info.samplerate;
  const double promised = lengthKnown ? static_cast<double>(info.frames) : 0;
  const auto decodedFrames = static_cast<double>(decoded.framesRead);
  if (decoded.broke || decodedFrames * 100 < promised * static_cast<double>(100 - LengthErrorPercent)) {
    findings.damaged = true;
    findings.brokeAtSeconds = decodedFrames / rate;
    findings.expectedSeconds = promised / rate;
    findings.damageReason = decoded.broke.value_or("");
  }
  findings.peakDecibels = peak > 0 ? decibels(peak) : -std::numeric_limits<double>::infinity();
  findings.nearlySilent = findings.peakDecibels < -MaxGainDecibels;
  if (!decoded.energy.channels.empty()) {
    const double louder = *std::max_element(decoded.energy.channels.begin(), decoded.energy.channels.end());
    if (louder > 0) {
      // 10 log10 of energies: the level difference in dB.
      findings.mixDecibels = decoded.energy.sum > 0 ? decibels(std::sqrt(louder / decoded.energy.sum))
                                                    : std::numeric_limits<double>::infinity();
      findings.outOfPhase = findings.mixDecibels > CancellingMixDecibels;
    }
  }
  return findings;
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

double peakGainDecibels(double peak) {
  return decibels(gainFor(peak, true) / MidScale);
}

std::vector<std::uint8_t> quantizeTrack(const UnscaledTrack& track, double belowPeak) {
  // At 0 dB below the peak the factor is exactly 1: the very gain of peak normalization.
  const double gain = gainFor(track.peak, true) * std::pow(10.0, -std::max(belowPeak, 0.0) / 20);
  return quantizedTrack(track.samples, gain, track.sampleRate, track.channels);
}

PreparedTrack prepareTrack(const AudioLibrary& audio, fileio::ReadableFile& file, const Target& target,
                           const Progress& progress, std::stop_token stop) {
  VirtualFile source{file};
  SF_VIRTUAL_IO io = virtualIo();
  OpenedDecoder opened = openDecoder(audio, source, io);
  if (!opened.decoder) return failed(opened.failure, opened.reason);
  const int inputRate = opened.info.samplerate;
  const int channels = outputChannels(opened.info.channels, target);

  soxr_error_t error = nullptr;
  ResampledTrack resampled(audio, inputRate, target.sampleRate, channels, error);
  if (error) return failed(Outcome::Undecodable, error);
  const bool lengthKnown = plausibleLength(opened.info.frames, file.length());
  if (lengthKnown) resampled.reserve(outputFrames(opened.info.frames, inputRate, target.sampleRate));
  const Decoded decoded = decodeAll(audio, opened, source, target, channels, resampled, progress, stop);
  if (decoded.outcome != Outcome::Prepared) return failed(decoded.outcome, decoded.reason);
  opened.decoder.reset();

  // The resampler's tail may differ from the exact length by a few frames; the
  // track gets exactly the length its duration at the target rate asks for.
  std::vector<float>& samples = resampled.samples();
  const std::int64_t frames = outputFrames(decoded.framesRead, inputRate, target.sampleRate);
  if (frames > MaxDataBytes / channels) return failed(Outcome::Undecodable, "Too long for a WAV file.");
  fitToLength(samples, frames * channels);

  PreparedTrack prepared;
  const double peak = peakOf(samples);
  prepared.findings = findingsOf(decoded, opened.info, lengthKnown, peak);
  if (target.normalize && target.matchLoudness) {
    // The gain waits for the other tracks' loudness; the floats wait with it.
    UnscaledTrack& unscaled = prepared.unscaled.emplace();
    unscaled.loudness = integratedLoudness(*target.matchLoudness, samples, channels, target.sampleRate);
    unscaled.samples = std::move(samples);
    unscaled.sampleRate = target.sampleRate;
    unscaled.channels = channels;
    unscaled.peak = peak;
  } else {
    prepared.wav = quantizedTrack(samples, gainFor(peak, target.normalize), target.sampleRate, channels);
  }
  if (progress) progress(PercentDone);
  return prepared;
}

}  // namespace prepare
