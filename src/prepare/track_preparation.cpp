// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/track_preparation.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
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

constexpr std::int64_t BlockFrames = 16384;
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

// Whether `start`, a file's first bytes, begins as one of the containers
// FFmpeg reads audio from does.
bool startsAsAudio(std::span<const std::uint8_t> start) {
  // The first bytes of the containers FFmpeg reads audio from: WAV of other
  // kinds, RF64, BW64 and W64, AIFF, FLAC, Ogg, MP3 (a tag or a frame, as AAC's
  // ADTS frames too), CAF, AU, Matroska and WebM, ASF (WMA), FLV, RealMedia,
  // an MPEG program stream, WavPack, Monkey's Audio, TTA, Musepack, AMR, DSD.
  using namespace std::string_view_literals;
  constexpr std::array<std::string_view, 24> Signatures = {
      "RIFF"sv, "RIFX"sv, "RF64"sv, "BW64"sv, "riff"sv, "FORM"sv, "fLaC"sv, "OggS"sv,
      "ID3"sv, "caff"sv, ".snd"sv, "\x1A\x45\xDF\xA3"sv, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv, "FLV"sv,
      ".RMF"sv, "\x00\x00\x01\xBA"sv, "wvpk"sv, "MAC "sv, "TTA1"sv, "MPCK"sv, "MP+"sv, "#!AMR"sv, "DSD "sv,
      "FRM8"sv};
  const std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
  for (std::string_view signature : Signatures) {
    if (text.starts_with(signature)) return true;
  }
  // MP4, M4A and QuickTime files start with a box whose type follows its size.
  if (text.size() >= 8 && text.substr(4, 4) == "ftyp") return true;
  constexpr std::uint8_t FrameSync = 0xFF;
  constexpr std::uint8_t FrameSyncHigh = 0xE0;
  return start.size() >= 2 && start[0] == FrameSync && (start[1] & FrameSyncHigh) == FrameSyncHigh;
}

// FFmpeg reads through these callbacks, so decoding needs no access to the
// operating system beyond what fileio::ReadableFile gives, and no file name
// ever reaches FFmpeg.
struct Source {
  fileio::ReadableFile& file;
  std::int64_t position = 0;
  bool readFailed = false;
};

int readSource(void* opaque, std::uint8_t* into, int count) {
  Source& source = *static_cast<Source*>(opaque);
  if (count <= 0 || source.readFailed) return AVERROR_EOF;
  const std::optional<std::size_t> got = source.file.readAt(
      static_cast<std::uint64_t>(source.position), std::span<std::uint8_t>(into, static_cast<std::size_t>(count)));
  if (!got) {
    source.readFailed = true;
    return AVERROR(EIO);
  }
  if (*got == 0) return AVERROR_EOF;
  source.position += static_cast<std::int64_t>(*got);
  return static_cast<int>(*got);
}

std::int64_t seekSource(void* opaque, std::int64_t offset, int whence) {
  Source& source = *static_cast<Source*>(opaque);
  const auto length = static_cast<std::int64_t>(source.file.length());
  if (whence == AVSEEK_SIZE) return length;
  std::int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
      break;
    case SEEK_CUR:
      base = source.position;
      break;
    case SEEK_END:
      base = length;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (base + offset < 0) return AVERROR(EINVAL);
  return source.position = base + offset;
}

// Playlists and references to other files (HLS, concat, a QuickTime reference
// movie) would have FFmpeg open more files by name: nothing but the one file
// given is read.
int openNothing(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// FFmpeg's log is one callback for the whole process, called on whichever
// thread decodes. Its errors are kept for the decode whose context (the demuxer
// or the decoder) wrote them, as that decode's words for what went wrong;
// everything else FFmpeg logs goes nowhere, and nothing reaches standard error.
struct LoggedError {
  std::optional<std::string> first;
};

class ErrorLog {
 public:
  void install(const AudioLibrary& audio) {
    const std::lock_guard lock(mutex_);
    if (installedBy_ == audio.av_log_set_callback) return;
    audio.av_log_set_callback(&ErrorLog::callback);
    installedBy_ = audio.av_log_set_callback;
  }

  // Freed contexts may come back at the same address for another decode: the
  // latest one added is the one a line goes to, and each is taken away as its own.
  void add(const void* context, LoggedError& errors) {
    const std::lock_guard lock(mutex_);
    entries_.push_back({context, &errors});
  }
  void remove(const LoggedError& errors) {
    const std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& entry) { return entry.errors == &errors; });
  }

  std::optional<std::string> take(LoggedError& errors) {
    const std::lock_guard lock(mutex_);
    return std::exchange(errors.first, std::nullopt);
  }

 private:
  struct Entry {
    const void* context;
    LoggedError* errors;
  };

  static void callback(void* context, int level, const char* format, va_list arguments);

  std::mutex mutex_;
  decltype(AudioLibrary::av_log_set_callback) installedBy_ = nullptr;
  std::vector<Entry> entries_;
};

ErrorLog errorLog;

void ErrorLog::callback(void* context, int level, const char* format, va_list arguments) {
  if (level > AV_LOG_ERROR || context == nullptr || format == nullptr) return;
  const std::lock_guard lock(errorLog.mutex_);
  const auto entry = std::find_if(errorLog.entries_.rbegin(), errorLog.entries_.rend(),
                                  [&](const Entry& e) { return e.context == context; });
  if (entry == errorLog.entries_.rend() || entry->errors->first) return;
  std::array<char, 256> text{};
  std::vsnprintf(text.data(), text.size(), format, arguments);
  std::string line(text.data());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (!line.empty()) entry->errors->first = std::move(line);
}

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

struct SoxrDeleter {
  decltype(AudioLibrary::soxr_delete) destroy;
  void operator()(soxr_t resampler) const { destroy(resampler); }
};
using Resampler = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

// The CRC-16 that ends every FLAC frame (polynomial 0x8005, from zero), over
// `bytes`: 0 over a whole frame, its own CRC included.
std::uint16_t flacCrc16(std::span<const std::uint8_t> bytes) {
  constexpr std::uint16_t Polynomial = 0x8005;
  static const std::array<std::uint16_t, 256> table = [] {
    std::array<std::uint16_t, 256> t{};
    for (unsigned byte = 0; byte < t.size(); ++byte) {
      auto crc = static_cast<std::uint16_t>(byte << 8);
      for (int bit = 0; bit < 8; ++bit) {
        crc = static_cast<std::uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ Polynomial : crc << 1);
      }
      t[byte] = crc;
    }
    return t;
  }();
  std::uint16_t crc = 0;
  for (std::uint8_t byte : bytes) crc = static_cast<std::uint16_t>((crc << 8) ^ table[(crc >> 8) ^ byte]);
  return crc;
}

// Whether the last Ogg page of `file` runs past its end: FFmpeg's Ogg reader
// takes a page cut short for the end of the stream and says nothing. A page is
// at most 65307 bytes, its header 27 and a table of its segments' lengths.
bool endsInsideOggPage(fileio::ReadableFile& file) {
  constexpr std::uint64_t MaxPageBytes = 27 + 255 + 255 * 255;
  constexpr std::size_t HeaderBytes = 27;
  const std::uint64_t length = file.length();
  const std::uint64_t from = length > MaxPageBytes ? length - MaxPageBytes : 0;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(length - from));
  if (file.readAt(from, tail) != tail.size()) return false;
  constexpr std::string_view Capture("OggS\0", 5);
  const std::string_view text(reinterpret_cast<const char*>(tail.data()), tail.size());
  const std::size_t page = text.rfind(Capture);
  if (page == std::string_view::npos) return false;
  if (page + HeaderBytes > tail.size()) return true;
  const std::size_t segments = tail[page + HeaderBytes - 1];
  if (page + HeaderBytes + segments > tail.size()) return true;
  std::size_t bytes = HeaderBytes + segments;
  for (std::size_t i = 0; i < segments; ++i) bytes += tail[page + HeaderBytes + i];
  return page + bytes > tail.size();
}

// Resampler designs take turns (see ResampledTrack). FFmpeg 5.1 opens and
// decodes on any number of threads at once, each decode with its own contexts.
std::mutex libraryTurns;

// Samples as floats, scaled by a power of two from their integer range (an
// 8-bit sample by 1/128, 16 bits by 1/32768, 24 bits, which FFmpeg hands over
// in the top of 32, by 1/2^31): the same exact values for every decoder and
// depth, whatever FFmpeg gives.
float sampleValue(std::uint8_t sample) {
  return static_cast<float>(static_cast<int>(sample) - 128) * (1.0f / 128);
}
float sampleValue(std::int16_t sample) {
  return static_cast<float>(sample) * (1.0f / 32768);
}
float sampleValue(std::int32_t sample) {
  return static_cast<float>(sample) * (1.0f / 2147483648.0f);
}
float sampleValue(std::int64_t sample) {
  return static_cast<float>(sample) * (1.0f / 9223372036854775808.0f);
}
float sampleValue(float sample) {
  return sample;
}
float sampleValue(double sample) {
  return static_cast<float>(sample);
}

template <typename Sample>
void appendFrame(const AVFrame& frame, bool planar, int channels, std::vector<float>& out) {
  const auto frames = static_cast<std::size_t>(frame.nb_samples);
  const auto count = static_cast<std::size_t>(channels);
  const std::size_t start = out.size();
  out.resize(start + frames * count);
  float* into = out.data() + start;
  if (planar) {
    for (std::size_t channel = 0; channel < count; ++channel) {
      const auto* samples = reinterpret_cast<const Sample*>(frame.extended_data[channel]);
      for (std::size_t i = 0; i < frames; ++i) into[i * count + channel] = sampleValue(samples[i]);
    }
  } else {
    const auto* samples = reinterpret_cast<const Sample*>(frame.extended_data[0]);
    for (std::size_t i = 0; i < frames * count; ++i) into[i] = sampleValue(samples[i]);
  }
}

// Appends the frame's samples, interleaved; false for a sample format that is
// not one of FFmpeg's plain ones.
bool appendFrame(const AVFrame& frame, int channels, std::vector<float>& out) {
  switch (static_cast<AVSampleFormat>(frame.format)) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
      appendFrame<std::uint8_t>(frame, frame.format == AV_SAMPLE_FMT_U8P, channels, out);
      return true;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P:
      appendFrame<std::int16_t>(frame, frame.format == AV_SAMPLE_FMT_S16P, channels, out);
      return true;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P:
      appendFrame<std::int32_t>(frame, frame.format == AV_SAMPLE_FMT_S32P, channels, out);
      return true;
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_S64P:
      appendFrame<std::int64_t>(frame, frame.format == AV_SAMPLE_FMT_S64P, channels, out);
      return true;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
      appendFrame<float>(frame, frame.format == AV_SAMPLE_FMT_FLTP, channels, out);
      return true;
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP:
      appendFrame<double>(frame, frame.format == AV_SAMPLE_FMT_DBLP, channels, out);
      return true;
    default:
      return false;
  }
}

// The bytes of the MPEG audio frame (layer I, II or III) that `packet` starts
// with, by its header; 0 where the header tells none (free format). FFmpeg
// decodes a last frame that the file's end cut short as if it were whole.
std::size_t mpegFrameBytes(std::span<const std::uint8_t> packet) {
  if (packet.size() < 4 || packet[0] != 0xFF || (packet[1] & 0xE0) != 0xE0) return 0;
  const int version = (packet[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
  const int layer = 4 - ((packet[1] >> 1) & 3);
  const int bitrateIndex = packet[2] >> 4;
  const int rateIndex = (packet[2] >> 2) & 3;
  const int padding = (packet[2] >> 1) & 1;
  if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
  constexpr std::array<std::array<int, 15>, 5> Kilobits = {{
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer I
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers II, III
  }};
  constexpr std::array<int, 3> Mpeg1Rates = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const int rate = Mpeg1Rates[static_cast<std::size_t>(rateIndex)] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const std::size_t table = mpeg1 ? static_cast<std::size_t>(layer - 1) : layer == 1 ? 3 : 4;
  const long bits = Kilobits[table][static_cast<std::size_t>(bitrateIndex)] * 1000L;
  if (layer == 1) return static_cast<std::size_t>((12 * bits / rate + padding) * 4);
  const long perFrame = layer == 3 && !mpeg1 ? 72 : 144;
  return static_cast<std::size_t>(perFrame * bits / rate + padding);
}

// The input frames `duration` in `timeBase` units stand for at `rate`, or 0
// for none.
std::int64_t framesOf(std::int64_t duration, AVRational timeBase, int rate) {
  if (duration <= 0 || duration == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0) return 0;
  const long double frames = std::round(static_cast<long double>(duration) * timeBase.num * rate / timeBase.den);
  return frames >= static_cast<long double>(std::numeric_limits<std::int64_t>::max())
             ? std::numeric_limits<std::int64_t>::max()
             : static_cast<std::int64_t>(frames);
}

// One decode of the first audio stream of `file`, whatever the container; any
// other stream (a video's pictures) is skipped unread. `read` hands out frames
// as floats the way a plain file reader does, and stops at the first damage:
// a packet that does not decode, an error the demuxer or decoder logged (lost
// sync, a CRC that does not match, a stream that ends inside a frame), or a
// frame the decoder marked as damaged. `broke` then says which, in FFmpeg's words.
class Decoder {
 public:
  Decoder(const AudioLibrary& audio, fileio::ReadableFile& file) : audio_(audio), source_{file} {
    errorLog.install(audio);
    open();
    // What was logged while the header was read is no decoding.
    errorLog.take(formatErrors_);
    errorLog.take(codecErrors_);
  }

  ~Decoder() {
    errorLog.remove(formatErrors_);
    errorLog.remove(codecErrors_);
    audio_.av_frame_free(&frame_);
    audio_.av_packet_free(&packet_);
    audio_.avcodec_free_context(&codec_);
    audio_.avformat_close_input(&format_);
    if (io_) audio_.av_free(io_->buffer);
    audio_.avio_context_free(&io_);
  }

  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Prepared when the decoder is open; otherwise why not.
  Outcome failure() const { return failure_; }
  const std::string& reason() const { return reason_; }
  bool notAudio() const { return notAudio_; }
  // frames: what the container promises (0: nothing it could tell but an estimate).
  const AudioInfo& info() const { return info_; }
  bool readFailed() const { return source_.readFailed; }
  // The decoder's words for the first damage seen, if any.
  const std::optional<std::string>& broke() const { return broke_; }
  // Encoders of codecs with frames may leave out, or fill, a frame or two at
  // the end without saying so in the container's length; PCM is exact.
  std::int64_t lengthSlack() const { return 2 * longestFrame_; }

  // Up to `frames` interleaved frames into `into`; fewer only at the end of the
  // stream, at damage, or when the file could not be read.
  std::int64_t read(float* into, std::int64_t frames) {
    const auto channels = static_cast<std::size_t>(info_.channels);
    std::int64_t done = 0;
    while (done < frames) {
      if (pendingOffset_ == pending_.size()) {
        pending_.clear();
        pendingOffset_ = 0;
        if (!decodeMore()) break;
        continue;
      }
      const std::size_t available = (pending_.size() - pendingOffset_) / channels;
      const std::size_t taken = std::min(available, static_cast<std::size_t>(frames - done));
      std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(pendingOffset_), taken * channels,
                  into + static_cast<std::size_t>(done) * channels);
      pendingOffset_ += taken * channels;
      done += static_cast<std::int64_t>(taken);
    }
    return done;
  }

  // Once `read` gave no more frames, `frames` in all.
  void atEnd(std::int64_t frames) {
    if (broke_ || frames > 0) return;
    // A FLAC cut inside its metadata or its first frame may end with no error;
    // a FLAC of no sound has only metadata. Any other container that promised
    // a length and gave nothing broke before its first frame.
    const bool cutFlac = isFlac_ && !holdsOnlyFlacMetadata(source_.file);
    if (cutFlac || info_.frames > 0) broke_ = "The file ends before its first frame of audio.";
  }

 private:
  void fail(Outcome outcome, int error, LoggedError& logged) {
    failure_ = source_.readFailed ? Outcome::ReadFailed : outcome;
    // A header cut short gives FFmpeg's readers nothing better to say than an
    // input/output error or the end of the file.
    const bool atEnd = static_cast<std::uint64_t>(source_.position) >= source_.file.length();
    const std::string fallback = (error == AVERROR(EIO) || error == AVERROR_EOF) && atEnd
                                     ? "The file ends inside its header."
                                     : errorText(error);
    reason_ = errorLog.take(logged).value_or(fallback);
  }

  std::string errorText(int error) const {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    audio_.av_strerror(error, text.data(), text.size());
    return text.data();
  }

  void open() {
    constexpr int IoBufferBytes = 65536;
    auto* buffer = static_cast<unsigned char*>(audio_.av_malloc(IoBufferBytes));
    if (buffer) io_ = audio_.avio_alloc_context(buffer, IoBufferBytes, 0, &source_, readSource, nullptr, seekSource);
    if (!io_) {
      audio_.av_free(buffer);
      failure_ = Outcome::Undecodable;
      reason_ = errorText(AVERROR(ENOMEM));
      return;
    }
    AVFormatContext* format = audio_.avformat_alloc_context();
    if (!format) {
      failure_ = Outcome::Undecodable;
      reason_ = errorText(AVERROR(ENOMEM));
      return;
    }
    format->pb = io_;
    // The context is closed, opened or not, without closing the reader with it.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = openNothing;
    errorLog.add(format, formatErrors_);
    // FFmpeg knows no format the file is in: it is not audio.
    const AVInputFormat* kind = nullptr;
    int result = audio_.av_probe_input_buffer2(io_, &kind, "", format, 0, 0);
    if (result < 0) {
      audio_.avformat_close_input(&format);
      fail(Outcome::Undecodable, result, formatErrors_);
      // A file that starts as audio does and is cut inside its header is
      // audio all the same, one that cannot be decoded.
      std::array<std::uint8_t, 16> start{};
      const std::size_t got = source_.file.readAt(0, start).value_or(0);
      notAudio_ = failure_ == Outcome::Undecodable && !startsAsAudio({start.data(), got});
      return;
    }
    // avformat_open_input frees the context when it fails.
    result = audio_.avformat_open_input(&format, "", kind, nullptr);
    if (result < 0) return fail(Outcome::Undecodable, result, formatErrors_);
    format_ = format;
    if ((result = audio_.avformat_find_stream_info(format_, nullptr)) < 0)
      return fail(Outcome::Undecodable, result, formatErrors_);
    const AVCodec* codec = nullptr;
    result = audio_.av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (result < 0) {
      fail(Outcome::Undecodable, result, formatErrors_);
      notAudio_ = result == AVERROR_STREAM_NOT_FOUND && failure_ == Outcome::Undecodable;
      if (notAudio_) reason_ = "There is no audio stream in it.";
      return;
    }
    stream_ = result;
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVStream& stream = *format_->streams[stream_];
    codec_ = audio_.avcodec_alloc_context3(codec);
    frame_ = audio_.av_frame_alloc();
    packet_ = audio_.av_packet_alloc();
    if (!codec_ || !frame_ || !packet_) return fail(Outcome::Undecodable, AVERROR(ENOMEM), codecErrors_);
    errorLog.add(codec_, codecErrors_);
    if ((result = audio_.avcodec_parameters_to_context(codec_, stream.codecpar)) < 0)
      return fail(Outcome::Undecodable, result, codecErrors_);
    // Tracks are decoded on workers of their own already; one thread each
    // keeps a decode's log lines on the thread that reads them.
    codec_->thread_count = 1;
    codec_->pkt_timebase = stream.time_base;
    codec_->err_recognition |= AV_EF_CRCCHECK;
    if ((result = audio_.avcodec_open2(codec_, codec, nullptr)) < 0)
      return fail(Outcome::Undecodable, result, codecErrors_);
    info_.channels = codec_->ch_layout.nb_channels;
    info_.sampleRate = codec_->sample_rate;
    if (info_.channels < 1 || info_.sampleRate < 1) {
      failure_ = Outcome::Undecodable;
      reason_ = "No audio channels or no sample rate.";
      return;
    }
    // A length FFmpeg estimated from the bit rate is no promise.
    info_.frames = framesOf(stream.duration, stream.time_base, info_.sampleRate);
    if (info_.frames == 0) info_.frames = framesOf(format_->duration, AVRational{1, AV_TIME_BASE}, info_.sampleRate);
    if (format_->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) info_.frames = 0;
    isFlac_ = std::string_view(format_->iformat->name) == "flac";
    ogg_ = std::string_view(format_->iformat->name) == "ogg";
    mpeg_ = codec_->codec_id == AV_CODEC_ID_MP1 || codec_->codec_id == AV_CODEC_ID_MP2 ||
            codec_->codec_id == AV_CODEC_ID_MP3;
    pcm_ = codec_->codec_id >= AV_CODEC_ID_FIRST_AUDIO && codec_->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
  }

  // Decodes the next frame into `pending_`; false at the end or at damage.
  bool decodeMore() {
    if (ended_ || failure_ != Outcome::Prepared) return false;
    while (true) {
      int result = audio_.avcodec_receive_frame(codec_, frame_);
      if (result == 0) return takeFrame();
      if (result == AVERROR_EOF) return endStream();
      if (result != AVERROR(EAGAIN)) return damage(result, codecErrors_);
      if (cutAfterPacket_) {
        broke_ = "The stream ends inside a frame.";
        return endStream();
      }
      result = audio_.av_read_frame(format_, packet_);
      if (source_.readFailed || logged(formatErrors_)) {
        audio_.av_packet_unref(packet_);
        return endStream();
      }
      if (result == AVERROR_EOF) {
        if (ogg_ && !flushed_ && endsInsideOggPage(source_.file)) {
          broke_ = "The stream ends inside a page.";
          return endStream();
        }
        flushed_ = true;
        audio_.avcodec_send_packet(codec_, nullptr);
        continue;
      }
      if (result < 0) return damage(result, formatErrors_);
      if (packet_->stream_index != stream_) {
        audio_.av_packet_unref(packet_);
        continue;
      }
      if (mpeg_ && static_cast<std::size_t>(packet_->size) <
                       mpegFrameBytes({packet_->data, static_cast<std::size_t>(packet_->size)})) {
        audio_.av_packet_unref(packet_);
        broke_ = "The stream ends inside a frame.";
        return endStream();
      }
      // FFmpeg's FLAC reader hands the bytes of a last frame cut inside its
      // header to the frame before, whose decoder stops where its own frame
      // ends and says nothing: the frame's CRC over the whole packet tells.
      // That frame is whole and decoded; the stream ends after it.
      cutAfterPacket_ = isFlac_ && flacCrc16({packet_->data, static_cast<std::size_t>(packet_->size)}) != 0;
      result = audio_.avcodec_send_packet(codec_, packet_);
      audio_.av_packet_unref(packet_);
      if (result < 0 && result != AVERROR(EAGAIN)) return damage(result, codecErrors_);
      if (logged(codecErrors_)) return false;
    }
  }

  bool takeFrame() {
    const bool marked = frame_->decode_error_flags != 0 || (frame_->flags & AV_FRAME_FLAG_CORRUPT) != 0;
    if (logged(codecErrors_)) return false;
    if (marked) {
      broke_ = "The decoder marked a frame as damaged.";
      return endStream();
    }
    if (frame_->ch_layout.nb_channels != info_.channels) {
      broke_ = "The number of channels changes within the stream.";
      return endStream();
    }
    if (!pcm_) longestFrame_ = std::max<std::int64_t>(longestFrame_, frame_->nb_samples);
    if (!appendFrame(*frame_, info_.channels, pending_)) {
      broke_ = "The decoder gives samples in a form this program does not read.";
      return endStream();
    }
    return true;
  }

  // Whether `errors` holds a line: the decode ends there.
  bool logged(LoggedError& errors) {
    std::optional<std::string> line = errorLog.take(errors);
    if (!line) return false;
    if (!broke_) broke_ = std::move(line);
    endStream();
    return true;
  }

  bool damage(int error, LoggedError& errors) {
    if (!source_.readFailed && !broke_) broke_ = errorLog.take(errors).value_or(errorText(error));
    return endStream();
  }

  bool endStream() {
    ended_ = true;
    return false;
  }

  const AudioLibrary& audio_;
  Source source_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  LoggedError formatErrors_;
  LoggedError codecErrors_;
  Outcome failure_ = Outcome::Prepared;
  std::string reason_;
  bool notAudio_ = false;
  bool isFlac_ = false;
  bool mpeg_ = false;
  bool ogg_ = false;
  bool flushed_ = false;
  bool cutAfterPacket_ = false;
  bool pcm_ = false;
  std::int64_t longestFrame_ = 0;
  AudioInfo info_;
  std::vector<float> pending_;
  std::size_t pendingOffset_ = 0;
  bool ended_ = false;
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
    // at once, so they take turns (once per track, a few ms).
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
  return startsAsAudio(start);
}

namespace {

// Whether `frames` from a header can be a length at all for a file of `bytes`:
// a header that gives none (a FLAC piped out of an encoder) says 0, and a
// damaged header any number.
bool plausibleLength(std::int64_t frames, std::uint64_t bytes) {
  if (frames <= 0 || frames > MaxFrames) return false;
  return static_cast<std::uint64_t>(frames) / static_cast<std::uint64_t>(MaxFramesPerByte) < bytes;
}

// What opening the decoder told of the file, without its length yet.
Probe probeOf(const Decoder& decoder) {
  Probe probe;
  probe.outcome = decoder.failure();
  probe.reason = decoder.reason();
  probe.notAudio = decoder.notAudio();
  return probe;
}

}  // namespace

Probe probeAudio(const AudioLibrary& audio, fileio::ReadableFile& file) {
  Decoder decoder(audio, file);
  Probe probe = probeOf(decoder);
  if (probe.outcome != Outcome::Prepared) return probe;
  const AudioInfo& info = decoder.info();
  probe.lengthKnown = plausibleLength(info.frames, file.length());
  probe.info = {probe.lengthKnown ? info.frames : 0, info.sampleRate, info.channels};
  // A file cut inside its header may open all the same: its first frame tells.
  std::vector<float> block(static_cast<std::size_t>(info.channels));
  const std::int64_t frames = decoder.read(block.data(), 1);
  if (decoder.readFailed()) {
    probe.outcome = Outcome::ReadFailed;
  } else if (frames <= 0) {
    decoder.atEnd(0);
    if (decoder.broke()) {
      probe.outcome = Outcome::Undecodable;
      probe.reason = *decoder.broke();
    }
  }
  return probe;
}

Probe measureAudio(const AudioLibrary& audio, fileio::ReadableFile& file, std::int64_t frameLimit) {
  Decoder decoder(audio, file);
  Probe probe = probeOf(decoder);
  if (probe.outcome != Outcome::Prepared) return probe;
  probe.info = {0, decoder.info().sampleRate, decoder.info().channels};
  std::vector<float> block(static_cast<std::size_t>(BlockFrames) * static_cast<std::size_t>(probe.info.channels));
  while (true) {
    const std::int64_t frames = decoder.read(block.data(), BlockFrames);
    if (decoder.readFailed()) {
      probe.outcome = Outcome::ReadFailed;
      return probe;
    }
    if (frames <= 0) break;
    probe.info.frames += frames;
    if (probe.info.frames > frameLimit) {
      probe.outcome = Outcome::TooLong;
      return probe;
    }
  }
  // Damage after some frames is told when the track is made, which finds it
  // again; what decoded is its length. Nothing decoded is no track at all.
  decoder.atEnd(probe.info.frames);
  if (probe.info.frames == 0 && decoder.broke()) {
    probe.outcome = Outcome::Undecodable;
    probe.reason = *decoder.broke();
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
  // Frames the decoded length may miss the container's by, see Decoder::lengthSlack.
  std::int64_t lengthSlack = 0;
};

// Decodes the whole input block by block, mixed to `channels`, into
// `resampled`, and flushes the resampler's tail.
Decoded decodeAll(Decoder& decoder, const Target& target, int channels, ResampledTrack& resampled,
                  const Progress& progress, const std::stop_token& stop) {
  Decoded decoded;
  const int inputChannels = decoder.info().channels;
  const int inputRate = decoder.info().sampleRate;
  std::vector<float> block(static_cast<std::size_t>(BlockFrames) * static_cast<std::size_t>(inputChannels));
  soxr_error_t error = nullptr;
  int shownPercent = -1;
  while (true) {
    if (stop.stop_requested()) {
      decoded.outcome = Outcome::Stopped;
      return decoded;
    }
    const std::int64_t frames = decoder.read(block.data(), BlockFrames);
    if (decoder.readFailed()) {
      decoded.outcome = Outcome::ReadFailed;
      return decoded;
    }
    if (frames <= 0) break;
    decoded.framesRead += frames;
    if (target.frameLimit > 0 &&
        outputFrames(decoded.framesRead, inputRate, target.sampleRate) > target.frameLimit) {
      decoded.outcome = Outcome::TooLong;
      return decoded;
    }
    mixDown(block, static_cast<std::size_t>(frames), inputChannels, channels, decoded.energy);
    if ((error = resampled.push(block.data(), static_cast<std::size_t>(frames)))) break;
    const int percent = percentDone(decoded.framesRead, decoder.info().frames);
    if (progress && percent != shownPercent) progress(shownPercent = percent);
  }
  if (!error) error = resampled.push(nullptr, 0);
  if (!error) decoder.atEnd(decoded.framesRead);
  decoded.lengthSlack = decoder.lengthSlack();
  if (!error && decoder.broke()) {
    // What decoded before the error is kept; with nothing decoded there is no track.
    if (decoded.framesRead > 0) {
      decoded.broke = decoder.broke();
    } else {
      error = decoder.broke()->c_str();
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
Findings findingsOf(const Decoded& decoded, const AudioInfo& info, bool lengthKnown, double peak) {
  Findings findings;
  const double rate = info.sampleRate;
  const double promised = lengthKnown ? static_cast<double>(info.frames) : 0;
  const auto decodedFrames = static_cast<double>(decoded.framesRead);
  const bool fallsShort = decodedFrames * 100 < promised * static_cast<double>(100 - LengthErrorPercent) &&
                          decodedFrames + static_cast<double>(decoded.lengthSlack) < promised;
  if (decoded.broke || fallsShort) {
    findings.damaged = true;
    findings.brokeAtSeconds = decodedFrames / rate;
    // A stream that broke only past the length its header gave has no length
    // left to tell the break against.
    findings.expectedSeconds = decodedFrames <= promised ? promised / rate : 0;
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
  std::optional<Decoder> decoder(std::in_place, audio, file);
  if (decoder->failure() != Outcome::Prepared) return failed(decoder->failure(), decoder->reason());
  const AudioInfo info = decoder->info();
  const int inputRate = info.sampleRate;
  const int channels = outputChannels(info.channels, target);

  soxr_error_t error = nullptr;
  ResampledTrack resampled(audio, inputRate, target.sampleRate, channels, error);
  if (error) return failed(Outcome::Undecodable, error);
  const bool lengthKnown = plausibleLength(info.frames, file.length());
  if (lengthKnown) resampled.reserve(outputFrames(info.frames, inputRate, target.sampleRate));
  const Decoded decoded = decodeAll(*decoder, target, channels, resampled, progress, stop);
  if (decoded.outcome != Outcome::Prepared) return failed(decoded.outcome, decoded.reason);
  decoder.reset();

  // The resampler's tail may differ from the exact length by a few frames; the
  // track gets exactly the length its duration at the target rate asks for.
  std::vector<float>& samples = resampled.samples();
  const std::int64_t frames = outputFrames(decoded.framesRead, inputRate, target.sampleRate);
  if (frames > MaxDataBytes / channels) return failed(Outcome::Undecodable, "Too long for a WAV file.");
  fitToLength(samples, frames * channels);

  PreparedTrack prepared;
  const double peak = peakOf(samples);
  prepared.findings = findingsOf(decoded, info, lengthKnown, peak);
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
