#include "convert/track_conversion.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "convert/sample_lookup.h"

namespace convert {
namespace {

constexpr float EightBits = 8.0f;
constexpr float MonoChannels = 1.0f;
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
  return track.bits == EightBits;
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
                              console::ReadableFile& file, wav::FileBuffer fileBuffer,
                              const ProgressCallback& showProgress, const ConvertedBytesSink& store) {
  const bool eightBit = isEightBit(track);
  const bool stereo = track.channels != MonoChannels;
  const std::int64_t reservedBytes = track.reservedBytes;
  const std::int64_t outputPerChunk = eightBit ? ChunkInputBytes : ChunkInputBytes / SamplesPerNibbleByte;
  // The 8-bit loop counts by data bytes and the 4-bit loop by reserved bytes; both
  // always run one chunk more than the data fills, so the alignment byte and the
  // odd half of a last 4-bit pair are always covered.
  const std::int64_t lastChunk =
      eightBit ? track.dataBytes / ChunkInputBytes : reservedBytes / outputPerChunk;

  const LookupMethod method = fastestLookup();
  const std::optional<FrameLookup> frames =
      eightBit ? std::optional<FrameLookup>(std::in_place, table.channels[0], table.channels[stereo ? 1 : 0],
                                            method)
               : std::nullopt;
  const std::optional<NibbleLookup> nibbles =
      eightBit ? std::nullopt : std::optional<NibbleLookup>(std::in_place, table.channels[0], method);

  // The file is read a whole buffer at a time, several chunks per call, while
  // the progress still advances chunk by chunk. Whatever the last chunk would
  // produce beyond the reserved bytes is never computed.
  const std::int64_t chunksPerRead = static_cast<std::int64_t>(fileBuffer.size()) / ChunkInputBytes;
  const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(
      static_cast<std::size_t>(chunksPerRead * outputPerChunk));
  std::size_t blockPresent = 0;
  std::int64_t blockOutputStart = 0;
  std::int64_t blockOutputEnd = 0;
  for (std::int64_t chunk = 0; chunk <= lastChunk; ++chunk) {
    const std::int64_t chunkStart = chunk * ChunkInputBytes;
    showProgress(eightBit ? console::formatInteger(static_cast<std::int32_t>(chunkStart))
                          : console::formatDouble(static_cast<double>(chunkStart) / SamplesPerNibbleByte));

    const std::int64_t chunkInBlock = chunk % chunksPerRead;
    const std::int64_t outputStart = chunk * outputPerChunk;
    if (chunkInBlock == 0) {
      const std::optional<std::size_t> present =
          file.readAt(static_cast<std::uint64_t>(track.dataOffset + chunkStart), fileBuffer);
      if (!present) return ConversionResult::ReadFailed;
      blockPresent = *present;
      blockOutputStart = outputStart;
      blockOutputEnd = outputStart;
    }
    const std::size_t inputOffset = static_cast<std::size_t>(chunkInBlock * ChunkInputBytes);
    const std::span<std::uint8_t> input =
        fileBuffer.subspan(inputOffset, static_cast<std::size_t>(ChunkInputBytes));

    const std::int64_t outputCount = std::clamp<std::int64_t>(reservedBytes - outputStart, 0, outputPerChunk);
    if (outputCount > 0) {
      const auto inputCount =
          static_cast<std::size_t>(eightBit ? outputCount : outputCount * SamplesPerNibbleByte);
      // Only a chunk that reaches the end of the file needs its missing positions
      // set; every other chunk is converted without a per-sample test.
      const std::size_t present = blockPresent > inputOffset ? blockPresent - inputOffset : 0;
      const std::size_t filled = std::min(present, inputCount);
      std::fill(input.begin() + static_cast<std::ptrdiff_t>(filled),
                input.begin() + static_cast<std::ptrdiff_t>(inputCount), ZeroLine);

      const std::span<const std::uint8_t> samples = input.first(inputCount);
      std::uint8_t* out = block.get() + (outputStart - blockOutputStart);
      if (eightBit) {
        frames->convert(samples, out);
      } else {
        nibbles->convert(samples, out);
      }
      blockOutputEnd = outputStart + outputCount;
    }

    const bool blockDone = chunkInBlock == chunksPerRead - 1 || chunk == lastChunk;
    if (blockDone && blockOutputEnd > blockOutputStart &&
        !store(blockOutputStart,
               std::span<const std::uint8_t>(block.get(),
                                             static_cast<std::size_t>(blockOutputEnd - blockOutputStart)))) {
      return ConversionResult::Stopped;
    }
  }
  return ConversionResult::Converted;
}

}  // namespace convert
