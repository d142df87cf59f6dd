#pragma once
// The entries of libsndfile and libsoxr as linked into the program: whoever
// includes this links both libraries (the Windows program, the tests).

#include "prepare/audio_library.h"

namespace prepare {

inline AudioLibrary linkedAudioLibrary() {
  return {
      .sf_open_virtual = &::sf_open_virtual,
      .sf_close = &::sf_close,
      .sf_readf_float = &::sf_readf_float,
      .sf_error = &::sf_error,
      .sf_strerror = &::sf_strerror,
      .soxr_create = &::soxr_create,
      .soxr_process = &::soxr_process,
      .soxr_delete = &::soxr_delete,
      .soxr_quality_spec = &::soxr_quality_spec,
      .soxr_io_spec = &::soxr_io_spec,
  };
}

}  // namespace prepare
