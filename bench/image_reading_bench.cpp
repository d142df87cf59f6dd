// SPDX-License-Identifier: GPL-3.0-or-later
// Microbenchmarks of reading an image back through reu::readImage, as `--list`
// does for every image it is given: a full image (fourteen tracks filling the
// data area, so the directory and records decide it) and an empty one (every
// byte after the directory must be read and found zero, the most the reader
// ever reads), both in memory and as files on disk in the page cache. The image
// is written by reu::ReuImage itself. Throughput counts the bytes the reader
// reads: the directory and records, and the bytes after the last track.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fileio/file_access.h"
#include "platform/posix/files.h"
#include "reu/image_reading.h"
#include "reu/reu_image.h"
#include "rules/c64_rules.h"
#include "support/memory_files.h"
#include "wav/track_table.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class MemoryImage : public fileio::NewFile {
 public:
  explicit MemoryImage(Bytes& bytes) : bytes_(bytes) {}
  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    bytes_.resize(std::max<std::size_t>(bytes_.size(), offset + bytes.size()));
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
  }
  bool commit() override { return true; }

 private:
  Bytes& bytes_;
};

// Fourteen mono tracks that share the data area (`fill`), or none.
wav::TrackTable tracksOf(bool fill) {
  wav::TrackTable tracks;
  if (!fill) return tracks;
  tracks.trackCount = wav::MaxTracks;
  for (int i = 1; i <= wav::MaxTracks; ++i) {
    wav::TrackRecord& record = tracks[i];
    record.displayName = "Benchmark track";
    record.displayName.resize(wav::DisplayNameLength, ' ');
    record.channels = 1;
    record.sampleRate = 15638;
    record.bits = 8;
    record.chipFormat = wav::ChipFormat::Sid6581;
    record.dataBytes = static_cast<std::int32_t>(rules::SampleAreaSize / wav::MaxTracks);
    record.reservedBytes = record.dataBytes;
  }
  return tracks;
}

void writeImage(std::unique_ptr<fileio::NewFile> file, bool fill) {
  const wav::TrackTable tracks = tracksOf(fill);
  reu::ReuImage image;
  image.create(std::move(file));
  image.writeDirectory(tracks, wav::VideoStandard::Pal);
  for (int i = 1; i <= tracks.trackCount; ++i) {
    const Bytes samples(static_cast<std::size_t>(tracks[i].reservedBytes),
                        static_cast<std::uint8_t>(0x80 + i));
    image.writeTrackData(0, samples, tracks[i].reservedBytes);
    image.endTrack(tracks[i].reservedBytes);
  }
  image.finish();
}

void readAndCheck(benchmark::State& state, fileio::ReadableFile& file, std::size_t tracks) {
  std::int64_t bytesRead = 0;
  for (auto _ : state) {
    const reu::ImageReading reading = reu::readImage(file);
    if (!reading.isImage || !reading.faults.empty() || reading.tracks.size() != tracks) {
      state.SkipWithError("the image did not read back sound");
      break;
    }
    bytesRead = reu::DataStart + reading.freeBytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytesRead);
}

void InMemory(benchmark::State& state) {
  const bool fill = state.range(0) == wav::MaxTracks;
  Bytes bytes;
  writeImage(std::make_unique<MemoryImage>(bytes), fill);
  testing_support::MemoryReadableFile file(bytes);
  readAndCheck(state, file, fill ? wav::MaxTracks : 0);
}

// The file stays open, so every round after the first reads it from the page cache.
void OnDisk(benchmark::State& state) {
  const bool fill = state.range(0) == wav::MaxTracks;
  const std::string path = "/tmp/image_reading_bench_" + std::to_string(fill) + ".reu";
  const std::unique_ptr<fileio::FileSystem> files = platform::makePosixFileSystem();
  fileio::Opened<fileio::NewFile> created = files->createFile(path);
  if (!created.file) {
    state.SkipWithError(("cannot write " + path).c_str());
    return;
  }
  writeImage(std::move(created.file), fill);
  fileio::Opened<fileio::ReadableFile> opened = files->openForReading(path);
  if (opened.file)
    readAndCheck(state, *opened.file, fill ? wav::MaxTracks : 0);
  else
    state.SkipWithError(("cannot read " + path).c_str());
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(InMemory)->ArgName("tracks")->Arg(wav::MaxTracks)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(OnDisk)->ArgName("tracks")->Arg(wav::MaxTracks)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
