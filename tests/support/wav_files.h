// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// WAV files built in memory for tests: a canonical 44-byte header followed by
// the sample bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "wav/wav_format.h"

namespace test_support {

struct WavFormat {
  std::uint32_t sampleRate = 7819;
  std::uint16_t channels = 1;
  std::uint16_t bits = 8;
};

inline std::vector<std::uint8_t> wavFile(WavFormat format, const std::vector<std::uint8_t>& samples) {
  const wav::CanonicalHeader header = wav::canonicalHeader(format.channels, format.sampleRate, format.bits,
                                                           static_cast<std::uint32_t>(samples.size()));
  std::vector<std::uint8_t> out(header.size() + samples.size());
  std::copy(header.begin(), header.end(), out.begin());
  std::copy(samples.begin(), samples.end(), out.begin() + static_cast<std::ptrdiff_t>(header.size()));
  return out;
}

// `count` sample bytes counting up from `first`, wrapping at 256.
inline std::vector<std::uint8_t> rampSamples(std::size_t count, std::uint8_t first = 0) {
  std::vector<std::uint8_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint8_t>(first + i);
  return samples;
}

}  // namespace test_support
