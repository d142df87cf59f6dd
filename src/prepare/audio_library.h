// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The entries of FFmpeg's libraries (libavformat, libavcodec, libavutil) and of
// libsoxr that decoding and resampling call, as plain function pointers. The
// Linux program opens them only for `--prepare`, so that every other run starts
// without loading them and the many codec libraries they bring; other builds and
// the tests take the linked ones (prepare/linked_audio_library.h).

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}
#include <soxr.h>

// Every entry the program calls, written once, each as X(name) under the name
// the library gives it, one list per library: the table below, the linked table
// (prepare/linked_audio_library.h), the run-time look-ups of the Linux program
// and their test all expand these lists, so that no entry is left unset.
#define PACKWERK_AVUTIL_ENTRY_POINTS(X) \
  X(av_log_set_callback)                \
  X(av_strerror)                        \
  X(av_malloc)                          \
  X(av_free)                            \
  X(av_frame_alloc)                     \
  X(av_frame_free)
#define PACKWERK_AVCODEC_ENTRY_POINTS(X) \
  X(avcodec_find_decoder)                \
  X(avcodec_alloc_context3)              \
  X(avcodec_free_context)                \
  X(avcodec_parameters_to_context)       \
  X(avcodec_open2)                       \
  X(avcodec_send_packet)                 \
  X(avcodec_receive_frame)               \
  X(av_packet_alloc)                     \
  X(av_packet_free)                      \
  X(av_packet_unref)
#define PACKWERK_AVFORMAT_ENTRY_POINTS(X) \
  X(avio_alloc_context)                   \
  X(avio_context_free)                    \
  X(avformat_alloc_context)               \
  X(av_probe_input_buffer2)               \
  X(avformat_open_input)                  \
  X(avformat_find_stream_info)            \
  X(av_find_best_stream)                  \
  X(av_read_frame)                        \
  X(avformat_close_input)
#define PACKWERK_FFMPEG_ENTRY_POINTS(X) \
  PACKWERK_AVUTIL_ENTRY_POINTS(X)       \
  PACKWERK_AVCODEC_ENTRY_POINTS(X)      \
  PACKWERK_AVFORMAT_ENTRY_POINTS(X)
#define PACKWERK_SOXR_ENTRY_POINTS(X) \
  X(soxr_create)                      \
  X(soxr_process)                     \
  X(soxr_delete)                      \
  X(soxr_quality_spec)                \
  X(soxr_io_spec)
#define PACKWERK_AUDIO_ENTRY_POINTS(X) \
  PACKWERK_FFMPEG_ENTRY_POINTS(X)      \
  PACKWERK_SOXR_ENTRY_POINTS(X)

namespace prepare {

// Every member is set before use.
struct AudioLibrary {
#define PACKWERK_AUDIO_MEMBER(name) decltype(&::name) name = nullptr;
  PACKWERK_AUDIO_ENTRY_POINTS(PACKWERK_AUDIO_MEMBER)
#undef PACKWERK_AUDIO_MEMBER
};

// No member written by hand beside the list.
#define PACKWERK_COUNT_ENTRY(name) +1
static_assert(sizeof(AudioLibrary) ==
              (0 PACKWERK_AUDIO_ENTRY_POINTS(PACKWERK_COUNT_ENTRY)) * sizeof(void (*)()));
#undef PACKWERK_COUNT_ENTRY

}  // namespace prepare
