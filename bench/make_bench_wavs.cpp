// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the benchmark's input sets into a folder: "full" is fourteen mono 15638 Hz
// tracks that fill the image's sample room to within four bytes, "mixed" is a set
// that takes every path of the conversion (stereo with both chip orders, 4-bit
// tracks, an odd 4-bit length, an alignment byte, the linear table). Next to the
// WAV files go the key scripts that drive a scripted run through the dialogue.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Track {
  std::string fileName;
  std::uint32_t sampleRate;
  std::uint16_t channels;
  std::uint32_t dataBytes;
};

constexpr int FullTrackCount = 14;
constexpr std::uint32_t FullRate = 15638;
// 14 x 1,198,322 = 16,776,508 bytes: the sample room of 16,776,512 less four.
constexpr std::uint32_t FullTrackBytes = 1'198'322;
constexpr std::uint32_t WavHeaderBytes = 44;
constexpr std::uint32_t RiffSizeBase = 36;
constexpr std::uint32_t FmtChunkBytes = 16;
constexpr std::uint16_t PcmFormat = 1;
constexpr std::uint16_t SampleBits = 8;

// Mixed set, in drop order; the comments say what the dialogue makes of each.
const std::vector<Track> MixedTracks = {
    {"mix01.wav", 15638, 1, 2'000'000},  // 8 bit, format 1, 128 levels
    {"mix02.wav", 11728, 2, 3'000'000},  // stereo, format 4 (6581 + 8580), 256 levels
    {"mix03.wav", 7819, 1, 4'000'000},   // switched to 4 bit
    {"mix04.wav", 7819, 2, 3'000'000},   // stereo, format 5 (8580 + 6581), 64 levels
    {"mix05.wav", 7819, 1, 1'500'000},   // adjustable but left at 8 bit, format 3 (linear)
    {"mix06.wav", 5864, 1, 3'000'001},   // switched to 4 bit, odd length
    {"mix07.wav", 11728, 1, 2'000'000},  // 8 bit, format 2, 256 levels; gets an alignment byte
    {"mix08.wav", 5864, 2, 1'700'000},   // stereo, format 1, 64 levels
};

// Cursor right on track 3 (4 bit), down to track 5, down to track 6, right (4 bit),
// Enter; then "6" for a format per track and, per 8-bit track, format and variant.
constexpr std::string_view MixedKeys =
    "\x1b[C\x1b[B\x1b[B\x1b[C\r"
    "6"
    "12"
    "41"
    "53"
    "3"
    "21"
    "13";
// All fourteen tracks are 8-bit mono at a rate that cannot be switched: the list
// is shown without keys, and "1" picks the 6581 tables.
constexpr std::string_view FullKeys = "1";

void putLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A tone with a little noise, different per track and channel; the conversion
// does not care, but a listener checking an image does.
std::vector<std::uint8_t> wavBytes(const Track& track, int trackIndex) {
  std::vector<std::uint8_t> out;
  out.reserve(WavHeaderBytes + track.dataBytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  putLittleEndian(out, RiffSizeBase + track.dataBytes, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  putLittleEndian(out, FmtChunkBytes, 4);
  putLittleEndian(out, PcmFormat, 2);
  putLittleEndian(out, track.channels, 2);
  putLittleEndian(out, track.sampleRate, 4);
  putLittleEndian(out, track.sampleRate * track.channels, 4);
  putLittleEndian(out, track.channels, 2);
  putLittleEndian(out, SampleBits, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  putLittleEndian(out, track.dataBytes, 4);

  std::uint32_t noise = 0x2545F491u + static_cast<std::uint32_t>(trackIndex);
  const double baseHz = 110.0 * (1.0 + 0.25 * trackIndex);
  for (std::uint32_t i = 0; i < track.dataBytes; ++i) {
    const std::uint32_t channel = i % track.channels;
    const double time = static_cast<double>(i / track.channels) / track.sampleRate;
    noise = noise * 1664525u + 1013904223u;
    const double tone = std::sin(2.0 * std::numbers::pi * baseHz * (1.0 + 0.5 * channel) * time);
    const double value = 128.0 + 100.0 * tone + static_cast<double>(noise >> 28) - 8.0;
    out.push_back(static_cast<std::uint8_t>(std::lround(value)));
  }
  return out;
}

bool writeFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!file) std::cerr << "cannot write " << path << "\n";
  return static_cast<bool>(file);
}

bool writeSet(const std::string& folder, const std::vector<Track>& tracks, std::string_view keys) {
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const std::vector<std::uint8_t> bytes = wavBytes(tracks[i], static_cast<int>(i));
    if (!writeFile(folder + "/" + tracks[i].fileName, bytes.data(), bytes.size())) return false;
    std::cout << folder << "/" << tracks[i].fileName << "\n";
  }
  return writeFile(folder + "/keys", keys.data(), keys.size());
}

std::vector<Track> fullTracks() {
  std::vector<Track> tracks;
  for (int t = 1; t <= FullTrackCount; ++t) {
    tracks.push_back(
        {"full" + std::string(t < 10 ? "0" : "") + std::to_string(t) + ".wav", FullRate, 1, FullTrackBytes});
  }
  return tracks;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view set = argc == 3 ? argv[1] : "";
  if (set != "full" && set != "mixed") {
    std::cerr << "usage: make_bench_wavs full|mixed FOLDER\n"
                 "writes the WAV files of the set and its key script 'keys' into FOLDER\n";
    return 2;
  }
  const std::string folder = argv[2];
  const bool ok =
      set == "full" ? writeSet(folder, fullTracks(), FullKeys) : writeSet(folder, MixedTracks, MixedKeys);
  return ok ? 0 : 1;
}
