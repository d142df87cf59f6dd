// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/track_conversion.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/text_forms.h"
#include "convert/sample_lookup.h"
#include "rules/c64_rules.h"

namespace convert {
namespace {

// Two 4-bit samples share one byte, so a 4-bit chunk yields half its input.
constexpr std::int64_t SamplesPerNibbleByte = 2;
// Positions past the end of the file are silence, not an error: a file shorter
// than its data chunk claims is padded with the table's zero-line entry.
constexpr std::uint8_t ZeroLine = 128;

// The tables of one 8-bit track: channel 0 for mono samples and the first sample
// of a stereo frame, channel 1 for the second.
struct TablePair {
  SampleTableKind channel0;
  SampleTableKind channel1;
};

// The Mahoney tables of both SID models at one resolution.
struct MahoneyTables {
  SampleTableKind sid6581;
  SampleTableKind sid8580;
};

// A Mahoney format without a resolution is outside the menus' choices; it gets
// the 6581 table at full resolution on both channels, like a track without a
// format, so that the conversion always has a table.
MahoneyTables mahoneyTables(wav::MahoneyResolution resolution) {
  using K = SampleTableKind;
  switch (resolution) {
    case wav::MahoneyResolution::None:
      return {K::Mahoney6581_256, K::Mahoney6581_256};
    case wav::MahoneyResolution::Levels256:
      return {K::Mahoney6581_256, K::Mahoney8580_256};
    case wav::MahoneyResolution::Levels128:
      return {K::Mahoney6581_128, K::Mahoney8580_128};
    case wav::MahoneyResolution::Levels64:
      return {K::Mahoney6581_64, K::Mahoney8580_64};
  }
  return {K::Mahoney6581_256, K::Mahoney6581_256};
}

TablePair eightBitTables(const wav::TrackRecord& track) {
  const MahoneyTables mahoney = mahoneyTables(track.mahoneyResolution);
  switch (track.chipFormat) {
    case wav::ChipFormat::None:
      return {SampleTableKind::Mahoney6581_256, SampleTableKind::Mahoney6581_256};
    case wav::ChipFormat::Sid6581:
      return {mahoney.sid6581, mahoney.sid6581};
    case wav::ChipFormat::Sid8580:
      return {mahoney.sid8580, mahoney.sid8580};
    case wav::ChipFormat::FpgaSid:
      return {SampleTableKind::LinearFpgasid, SampleTableKind::LinearFpgasid};
    case wav::ChipFormat::Sid6581And8580:
      return {mahoney.sid6581, mahoney.sid8580};
    case wav::ChipFormat::Sid8580And6581:
      return {mahoney.sid8580, mahoney.sid6581};
  }
  return {SampleTableKind::Mahoney6581_256, SampleTableKind::Mahoney6581_256};
}

bool isEightBit(const wav::TrackRecord& track) {
  return track.bits == rules::FullBits;
}

// How a track is cut into chunks of ChunkInputBytes and into buffer reads of
// several chunks each.
struct ChunkLayout {
  bool eightBit = false;
  std::int64_t reservedBytes = 0;
  std::int64_t outputPerChunk = 0;
  std::int64_t lastChunk = 0;
  std::int64_t chunksPerRead = 0;
};

ChunkLayout layoutOf(const wav::TrackRecord& track, wav::FileBuffer fileBuffer) {
  ChunkLayout layout;
  layout.eightBit = isEightBit(track);
  layout.reservedBytes = track.reservedBytes;
  layout.outputPerChunk = layout.eightBit ? ChunkInputBytes : ChunkInputBytes / SamplesPerNibbleByte;
  // The 8-bit loop counts by data bytes and the 4-bit loop by reserved bytes; both
  // always run one chunk more than the data fills, so the alignment byte and the
  // odd half of a last 4-bit pair are always covered.
  layout.lastChunk =
      layout.eightBit ? track.dataBytes / ChunkInputBytes : layout.reservedBytes / layout.outputPerChunk;
  // The file is read a whole buffer at a time, several chunks per call, while
  // the progress still advances chunk by chunk.
  layout.chunksPerRead = static_cast<std::int64_t>(fileBuffer.size()) / ChunkInputBytes;
  return layout;
}

std::string progressText(const ChunkLayout& layout, std::int64_t chunkStart) {
  return layout.eightBit ? console::formatInteger(static_cast<std::int32_t>(chunkStart))
                         : console::formatDouble(static_cast<double>(chunkStart) / SamplesPerNibbleByte);
}

// Maps input samples through the loaded channels: frames at 8 bits, pairs at 4.
class SampleConverter {
 public:
  SampleConverter(const wav::TrackRecord& track, const SampleTable& table) {
    const LookupMethod method = fastestLookup();
    const bool stereo = track.channels != rules::MonoChannels;
    if (isEightBit(track)) {
      frames_.emplace(table.channels[0], table.channels[stereo ? 1 : 0], method);
    } else {
      nibbles_.emplace(table.channels[0], method);
    }
  }

  void convert(std::span<const std::uint8_t> samples, std::uint8_t* out) const {
    if (frames_) {
      frames_->convert(samples, out);
    } else {
      nibbles_->convert(samples, out);
    }
  }

 private:
  std::optional<FrameLookup> frames_;
  std::optional<NibbleLookup> nibbles_;
};

// The converted bytes of one buffer read, kept together so that they reach the
// sink as one piece while they are still in the processor's cache.
class OutputBlock {
 public:
  explicit OutputBlock(const ChunkLayout& layout)
      : bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(
            static_cast<std::size_t>(layout.chunksPerRead * layout.outputPerChunk))) {}

  // A new buffer read holding `present` file bytes; its output begins
  // `outputStart` bytes into the track.
  void start(std::int64_t outputStart, std::size_t present) {
    present_ = present;
    outputStart_ = outputStart;
    outputEnd_ = outputStart;
  }
  std::size_t present() const { return present_; }

  // Where the output from `outputStart` on goes; `count` bytes of it will be written.
  std::uint8_t* take(std::int64_t outputStart, std::int64_t count) {
    outputEnd_ = outputStart + count;
    return bytes_.get() + (outputStart - outputStart_);
  }

  // False when the sink asked to stop; a block without output is not offered.
  bool store(const ConvertedBytesSink& sink) const {
    if (outputEnd_ <= outputStart_) return true;
    return sink(outputStart_, std::span<const std::uint8_t>(
                                  bytes_.get(), static_cast<std::size_t>(outputEnd_ - outputStart_)));
  }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t present_ = 0;
  std::int64_t outputStart_ = 0;
  std::int64_t outputEnd_ = 0;
};

// Converts chunk `chunk` of the buffer read in `fileBuffer` into the block.
// Whatever the last chunk would produce beyond the reserved bytes is never computed.
void convertChunk(const ChunkLayout& layout, std::int64_t chunk, wav::FileBuffer fileBuffer,
                  const SampleConverter& converter, OutputBlock& block) {
  const std::int64_t outputStart = chunk * layout.outputPerChunk;
  const std::int64_t outputCount =
      std::clamp<std::int64_t>(layout.reservedBytes - outputStart, 0, layout.outputPerChunk);
  if (outputCount == 0) return;

  const auto inputOffset = static_cast<std::size_t>((chunk % layout.chunksPerRead) * ChunkInputBytes);
  const std::span<std::uint8_t> input =
      fileBuffer.subspan(inputOffset, static_cast<std::size_t>(ChunkInputBytes));
  const auto inputCount =
      static_cast<std::size_t>(layout.eightBit ? outputCount : outputCount * SamplesPerNibbleByte);
  // Only a chunk that reaches the end of the file needs its missing positions
  // set; every other chunk is converted without a per-sample test.
  const std::size_t present = block.present() > inputOffset ? block.present() - inputOffset : 0;
  const std::size_t filled = std::min(present, inputCount);
  std::fill(input.begin() + static_cast<std::ptrdiff_t>(filled),
            input.begin() + static_cast<std::ptrdiff_t>(inputCount), ZeroLine);

  converter.convert(input.first(inputCount), block.take(outputStart, outputCount));
}

}  // namespace

void selectTrackTables(const wav::TrackRecord& track, SampleTable& table) {
  if (!isEightBit(track)) {
    loadSampleTable(table, 0, SampleTableKind::Nibble4Bit);
    return;
  }
  const TablePair tables = eightBitTables(track);
  loadSampleTable(table, 0, tables.channel0);
  loadSampleTable(table, 1, tables.channel1);
}

ConversionResult convertTrack(const wav::TrackRecord& track, const SampleTable& table,
                              fileio::ReadableFile& file, wav::FileBuffer fileBuffer,
                              const ProgressCallback& showProgress, const ConvertedBytesSink& store) {
  const ChunkLayout layout = layoutOf(track, fileBuffer);
  const SampleConverter converter(track, table);
  OutputBlock block(layout);
  for (std::int64_t chunk = 0; chunk <= layout.lastChunk; ++chunk) {
    const std::int64_t chunkStart = chunk * ChunkInputBytes;
    showProgress(progressText(layout, chunkStart));

    const std::int64_t chunkInBlock = chunk % layout.chunksPerRead;
    if (chunkInBlock == 0) {
      const std::optional<std::size_t> present =
          file.readAt(static_cast<std::uint64_t>(track.dataOffset + chunkStart), fileBuffer);
      if (!present) return ConversionResult::ReadFailed;
      block.start(chunk * layout.outputPerChunk, *present);
    }
    convertChunk(layout, chunk, fileBuffer, converter, block);

    const bool blockDone = chunkInBlock == layout.chunksPerRead - 1 || chunk == layout.lastChunk;
    if (blockDone && !block.store(store)) return ConversionResult::Stopped;
  }
  return ConversionResult::Converted;
}

}  // namespace convert
