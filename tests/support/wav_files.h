#pragma once
// WAV files built in memory for tests: a canonical 44-byte header followed by
// the sample bytes.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace test_support {

inline void appendLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void appendText(std::vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

struct WavFormat {
  std::uint32_t sampleRate = 7819;
  std::uint16_t channels = 1;
  std::uint16_t bits = 8;
};

inline std::vector<std::uint8_t> wavFile(WavFormat format, const std::vector<std::uint8_t>& samples) {
  std::vector<std::uint8_t> out;
  appendText(out, "RIFF");
  appendLittleEndian(out, static_cast<std::uint32_t>(36 + samples.size()), 4);
  appendText(out, "WAVEfmt ");
  appendLittleEndian(out, 16, 4);
  appendLittleEndian(out, 1, 2);
  appendLittleEndian(out, format.channels, 2);
  appendLittleEndian(out, format.sampleRate, 4);
  appendLittleEndian(out, format.sampleRate * format.channels * format.bits / 8, 4);
  appendLittleEndian(out, static_cast<std::uint32_t>(format.channels * format.bits / 8), 2);
  appendLittleEndian(out, format.bits, 2);
  appendText(out, "data");
  appendLittleEndian(out, static_cast<std::uint32_t>(samples.size()), 4);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

// `count` sample bytes counting up from `first`, wrapping at 256.
inline std::vector<std::uint8_t> rampSamples(std::size_t count, std::uint8_t first = 0) {
  std::vector<std::uint8_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint8_t>(first + i);
  return samples;
}

}  // namespace test_support
