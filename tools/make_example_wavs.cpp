// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a few short 8-bit PCM WAV files of synthesized tones into a folder, so
// that the converter can be tried without samples of one's own.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "wav/wav_format.h"

namespace {

struct Example {
  const char* fileName;
  std::uint32_t sampleRate;
  std::uint16_t channels;
  double seconds;
  double leftHz;
  double rightHz;
};

// Five seconds or so each: long enough to hear, small enough to convert at once.
constexpr Example Examples[] = {
    {"01 Intro.wav", 7819, 1, 4.0, 220.0, 0.0},
    {"02 Bass.wav", 7819, 1, 6.0, 55.0, 0.0},
    {"03 Stereo Pad.wav", 11728, 2, 5.0, 330.0, 440.0},
    {"04 Lead.wav", 15638, 1, 3.0, 880.0, 0.0},
};

std::uint8_t sampleAt(double hz, double time) {
  const double fade = std::min(1.0, time * 20.0);
  const double value = std::sin(2.0 * std::numbers::pi * hz * time) * 0.8 * fade;
  return static_cast<std::uint8_t>(std::lround(128.0 + value * 127.0));
}

std::vector<std::uint8_t> wavBytes(const Example& example) {
  const auto frames = static_cast<std::uint32_t>(example.seconds * example.sampleRate);
  const std::uint32_t dataSize = frames * example.channels;
  constexpr std::uint16_t Bits = 8;
  const wav::CanonicalHeader header =
      wav::canonicalHeader(example.channels, example.sampleRate, Bits, dataSize);
  std::vector<std::uint8_t> out(header.begin(), header.end());
  for (std::uint32_t frame = 0; frame < frames; ++frame) {
    const double time = static_cast<double>(frame) / example.sampleRate;
    out.push_back(sampleAt(example.leftHz, time));
    if (example.channels == 2) out.push_back(sampleAt(example.rightHz, time));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_example_wavs FOLDER\n";
    return 2;
  }
  const std::string folder = argv[1];
  for (const Example& example : Examples) {
    const std::string path = folder + "/" + example.fileName;
    const std::vector<std::uint8_t> bytes = wavBytes(example);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
      std::cerr << "cannot write " << path << "\n";
      return 1;
    }
    std::cout << path << "\n";
  }
  return 0;
}
