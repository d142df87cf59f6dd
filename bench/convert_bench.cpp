// SPDX-License-Identifier: GPL-3.0-or-later
// Microbenchmarks of the sample conversion through convert::convertTrack with the
// file in memory: the cost of one chunk of 8-bit mono, 8-bit stereo and 4-bit
// input, measured over a track of many chunks so that the per-track setup (the
// buffers, the pair tables) does not hide it, and that setup on its own, as the
// cost of a track of a single chunk. Throughput counts input bytes per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fileio/file_access.h"
#include "convert/sample_tables.h"
#include "convert/track_conversion.h"
#include "support/memory_files.h"
#include "wav/track_table.h"
#include "wav/wav_check.h"

namespace {

constexpr std::int64_t DataOffset = 44;
// The largest track that the loops convert in a single chunk.
constexpr std::int32_t OneChunkEightBit = convert::ChunkInputBytes - 2;
// A track of the full-image set: 120 chunks.
constexpr std::int32_t FullTrackBytes = 1'198'322;

std::vector<std::uint8_t> fileOf(std::int64_t sampleBytes) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(DataOffset + sampleBytes));
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(state >> 24);
  }
  return bytes;
}

wav::TrackRecord track(float channels, float bits, std::int32_t dataBytes, std::int64_t inputBytes) {
  wav::TrackRecord record;
  record.channels = channels;
  record.bits = bits;
  record.dataBytes = dataBytes;
  record.reservedBytes = dataBytes;
  record.dataSize = inputBytes;
  record.dataOffset = DataOffset;
  record.chipFormat = channels == 2 ? wav::ChipFormat::Sid6581And8580 : wav::ChipFormat::Sid6581;
  record.mahoneyResolution = wav::MahoneyResolution::Levels256;
  return record;
}

void runConversion(benchmark::State& state, const wav::TrackRecord& record) {
  convert::SampleTable table;
  convert::selectTrackTables(record, table);
  const std::vector<std::uint8_t> bytes = fileOf(record.dataSize);
  testing_support::MemoryReadableFile file(bytes);
  std::vector<std::uint8_t> buffer(wav::FileBufferSize);
  const wav::FileBuffer fileBuffer(buffer.data(), wav::FileBufferSize);
  std::size_t progressTexts = 0;
  const convert::ProgressCallback progress = [&](std::string_view) { ++progressTexts; };
  // The sink only looks at each block, as the image's write takes it.
  const convert::ConvertedBytesSink store = [](std::int64_t, std::span<const std::uint8_t> bytes) {
    benchmark::DoNotOptimize(bytes.data());
    return true;
  };
  for (auto _ : state) {
    benchmark::DoNotOptimize(convert::convertTrack(record, table, file, fileBuffer, progress, store));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * record.dataSize);
  // One progress text per chunk; inverted, the rate is the time of one chunk.
  state.counters["chunk_time"] = benchmark::Counter(
      static_cast<double>(progressTexts), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ChunkMono8(benchmark::State& state) {
  runConversion(state, track(1, 8, FullTrackBytes, FullTrackBytes));
}
void ChunkStereo8(benchmark::State& state) {
  runConversion(state, track(2, 8, FullTrackBytes, FullTrackBytes));
}
void ChunkNibble4(benchmark::State& state) {
  runConversion(state, track(1, 4, FullTrackBytes / 2, FullTrackBytes));
}
void OneChunkTrack(benchmark::State& state) {
  runConversion(state, track(1, 8, OneChunkEightBit, OneChunkEightBit));
}

}  // namespace

BENCHMARK(ChunkMono8)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChunkStereo8)->Unit(benchmark::kMicrosecond);
BENCHMARK(ChunkNibble4)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneChunkTrack)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
