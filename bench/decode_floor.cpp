// SPDX-License-Identifier: GPL-3.0-or-later
// The decoding floor of the `--prepare` benchmark (bench/prepare_formats.py):
// the program's decoders (FFmpeg's demuxers and decoders) alone, with nothing
// after them, on a pool of threads that each take the next file, as the
// preparation's workers do. What a preparation costs beyond this is its own
// work: the mix, the resampler, the normalization, the dither and the image.
//
//   decode_floor [-j THREADS] FILE...
//
// THREADS defaults to std::thread::hardware_concurrency(). Each decoder runs on
// the thread that took its file (one thread per decoder), the frames are
// counted and dropped. Prints the files, the seconds of audio decoded and the
// wall time on standard output; a file that cannot be decoded ends it with
// status 1 and the reason on standard error.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

struct FormatCloser {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFreer {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

std::string errorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct Decoded {
  double seconds = 0;
  std::string failure;  // empty when the whole file decoded
};

// Takes every frame the decoder has ready; false on an error other than "needs
// more" and "the end".
bool drain(AVCodecContext& codec, AVFrame& frame, std::int64_t& samples, std::string& failure) {
  while (true) {
    const int got = avcodec_receive_frame(&codec, &frame);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) {
      failure = "decoding: " + errorText(got);
      return false;
    }
    samples += frame.nb_samples;
    av_frame_unref(&frame);
  }
}

Decoded decode(const char* path) {
  Decoded result;
  AVFormatContext* opened = nullptr;
  if (const int code = avformat_open_input(&opened, path, nullptr, nullptr); code < 0) {
    result.failure = "opening: " + errorText(code);
    return result;
  }
  const std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
  if (const int code = avformat_find_stream_info(format.get(), nullptr); code < 0) {
    result.failure = "reading the streams: " + errorText(code);
    return result;
  }
  const AVCodec* decoder = nullptr;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (stream < 0 || decoder == nullptr) {
    result.failure = "no audio stream: " + errorText(stream);
    return result;
  }
  const std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[stream]->codecpar) < 0) {
    result.failure = "setting up the decoder";
    return result;
  }
  // The pool is the parallelism: one thread per decoder, as one worker per track.
  codec->thread_count = 1;
  if (const int code = avcodec_open2(codec.get(), decoder, nullptr); code < 0) {
    result.failure = "opening the decoder: " + errorText(code);
    return result;
  }
  const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  const std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  std::int64_t samples = 0;
  int read = 0;
  while ((read = av_read_frame(format.get(), packet.get())) >= 0) {
    if (packet->stream_index == stream) {
      const int sent = avcodec_send_packet(codec.get(), packet.get());
      av_packet_unref(packet.get());
      if (sent < 0 && sent != AVERROR_INVALIDDATA) {
        result.failure = "decoding: " + errorText(sent);
        return result;
      }
      if (!drain(*codec, *frame, samples, result.failure)) return result;
    } else {
      av_packet_unref(packet.get());
    }
  }
  if (read != AVERROR_EOF) {
    result.failure = "reading: " + errorText(read);
    return result;
  }
  avcodec_send_packet(codec.get(), nullptr);
  if (!drain(*codec, *frame, samples, result.failure)) return result;
  result.seconds = static_cast<double>(samples) / codec->sample_rate;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = std::max(1U, std::thread::hardware_concurrency());
  std::vector<const char*> paths;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument == "-j" && index + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++index])));
    } else {
      paths.push_back(argv[index]);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: decode_floor [-j THREADS] FILE...\n");
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);

  const auto started = std::chrono::steady_clock::now();
  std::vector<Decoded> decoded(paths.size());
  std::atomic<std::size_t> next{0};
  {
    std::vector<std::jthread> pool;
    for (unsigned thread = 0; thread < std::min<std::size_t>(threads, paths.size()); ++thread) {
      pool.emplace_back([&] {
        for (std::size_t file; (file = next.fetch_add(1)) < paths.size();) decoded[file] = decode(paths[file]);
      });
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;

  double seconds = 0;
  for (std::size_t file = 0; file < paths.size(); ++file) {
    if (!decoded[file].failure.empty()) {
      std::fprintf(stderr, "%s: %s\n", paths[file], decoded[file].failure.c_str());
      return 1;
    }
    seconds += decoded[file].seconds;
  }
  std::printf("%zu files, %.1f s of audio, %u threads, %.3f s\n", paths.size(), seconds, threads, took.count());
  return 0;
}
