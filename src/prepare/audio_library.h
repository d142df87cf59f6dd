// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The entries of libsndfile and libsoxr that decoding and resampling call, and
// those of libebur128 that measure loudness, as plain function pointers. The
// Linux program opens the libraries only for the runs that need them
// (`--prepare`; libebur128 for `--normalize loudness` and `--list`), so that
// every other run starts without loading them and the many codec libraries
// they bring; other builds and the tests take the linked ones
// (prepare/linked_audio_library.h).

#include <ebur128.h>
#include <sndfile.h>
#include <soxr.h>

// Every entry the program calls, written once, each as X(name) under the name
// the library gives it: the table below, the linked table
// (prepare/linked_audio_library.h), the run-time look-ups of the Linux program
// and their test all expand these lists, so that no entry is left unset.
#define PACKWERK_SNDFILE_ENTRY_POINTS(X) \
  X(sf_open_virtual)                     \
  X(sf_close)                            \
  X(sf_readf_float)                      \
  X(sf_error)                            \
  X(sf_strerror)                         \
  X(sf_command)
#define PACKWERK_SOXR_ENTRY_POINTS(X) \
  X(soxr_create)                      \
  X(soxr_process)                     \
  X(soxr_delete)                      \
  X(soxr_quality_spec)                \
  X(soxr_io_spec)
#define PACKWERK_AUDIO_ENTRY_POINTS(X) \
  PACKWERK_SNDFILE_ENTRY_POINTS(X)     \
  PACKWERK_SOXR_ENTRY_POINTS(X)
// A library of its own: measuring needs neither decoder nor resampler.
#define PACKWERK_EBUR128_ENTRY_POINTS(X) \
  X(ebur128_init)                        \
  X(ebur128_destroy)                     \
  X(ebur128_add_frames_float)            \
  X(ebur128_loudness_global)

namespace prepare {

// Every member is set before use.
struct AudioLibrary {
#define PACKWERK_AUDIO_MEMBER(name) decltype(&::name) name = nullptr;
  PACKWERK_AUDIO_ENTRY_POINTS(PACKWERK_AUDIO_MEMBER)
#undef PACKWERK_AUDIO_MEMBER
};

// Every member is set before use.
struct LoudnessLibrary {
#define PACKWERK_LOUDNESS_MEMBER(name) decltype(&::name) name = nullptr;
  PACKWERK_EBUR128_ENTRY_POINTS(PACKWERK_LOUDNESS_MEMBER)
#undef PACKWERK_LOUDNESS_MEMBER
};

// No member written by hand beside the lists.
#define PACKWERK_COUNT_ENTRY(name) +1
static_assert(sizeof(AudioLibrary) ==
              (0 PACKWERK_AUDIO_ENTRY_POINTS(PACKWERK_COUNT_ENTRY)) * sizeof(void (*)()));
static_assert(sizeof(LoudnessLibrary) ==
              (0 PACKWERK_EBUR128_ENTRY_POINTS(PACKWERK_COUNT_ENTRY)) * sizeof(void (*)()));
#undef PACKWERK_COUNT_ENTRY

}  // namespace prepare
