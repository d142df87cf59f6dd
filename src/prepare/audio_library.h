#pragma once
// The entries of libsndfile and libsoxr that decoding and resampling call, as
// plain function pointers. The Linux program opens both libraries only for
// `--prepare`, so that every other run starts without loading them and the many
// codec libraries they bring; other builds and the tests take the linked ones
// (prepare/linked_audio_library.h).

#include <sndfile.h>
#include <soxr.h>

namespace prepare {

// Named as the libraries name them; every member is set before use.
struct AudioLibrary {
  decltype(&::sf_open_virtual) sf_open_virtual = nullptr;
  decltype(&::sf_close) sf_close = nullptr;
  decltype(&::sf_readf_float) sf_readf_float = nullptr;
  decltype(&::sf_error) sf_error = nullptr;
  decltype(&::sf_strerror) sf_strerror = nullptr;
  decltype(&::soxr_create) soxr_create = nullptr;
  decltype(&::soxr_process) soxr_process = nullptr;
  decltype(&::soxr_delete) soxr_delete = nullptr;
  decltype(&::soxr_quality_spec) soxr_quality_spec = nullptr;
  decltype(&::soxr_io_spec) soxr_io_spec = nullptr;
};

}  // namespace prepare
