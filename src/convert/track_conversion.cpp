#include "convert/track_conversion.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "run/console.h"

namespace convert {
namespace {

constexpr float EightBits = 8.0f;
constexpr float MonoChannels = 1.0f;
// Two 4-bit samples share one byte, so a 4-bit chunk yields half its input.
constexpr std::int64_t SamplesPerNibbleByte = 2;
constexpr int HighNibbleFactor = 16;
// Positions past the end of the file are silence, not an error: a file shorter
// than its data chunk claims is padded with the table's zero-line entry.
constexpr std::uint8_t ZeroLine = 128;

struct TableChoice {
  std::string_view chipFormat;
  std::string_view mahoneyVariant;  // empty: any variant
  SampleTableKind channel0;
  SampleTableKind channel1;
};

// Formats 4 and 5 are the mixed-chip stereo formats: the first sample of a frame
// goes to one SID model, the second to the other.
constexpr std::array<TableChoice, 13> TableChoices = {{
    {"1", "1", SampleTableKind::Mahoney6581_256, SampleTableKind::Mahoney6581_256},
    {"1", "2", SampleTableKind::Mahoney6581_128, SampleTableKind::Mahoney6581_128},
    {"1", "3", SampleTableKind::Mahoney6581_64, SampleTableKind::Mahoney6581_64},
    {"2", "1", SampleTableKind::Mahoney8580_256, SampleTableKind::Mahoney8580_256},
    {"2", "2", SampleTableKind::Mahoney8580_128, SampleTableKind::Mahoney8580_128},
    {"2", "3", SampleTableKind::Mahoney8580_64, SampleTableKind::Mahoney8580_64},
    {"3", "", SampleTableKind::LinearFpgasid, SampleTableKind::LinearFpgasid},
    {"4", "1", SampleTableKind::Mahoney6581_256, SampleTableKind::Mahoney8580_256},
    {"4", "2", SampleTableKind::Mahoney6581_128, SampleTableKind::Mahoney8580_128},
    {"4", "3", SampleTableKind::Mahoney6581_64, SampleTableKind::Mahoney8580_64},
    {"5", "1", SampleTableKind::Mahoney8580_256, SampleTableKind::Mahoney6581_256},
    {"5", "2", SampleTableKind::Mahoney8580_128, SampleTableKind::Mahoney6581_128},
    {"5", "3", SampleTableKind::Mahoney8580_64, SampleTableKind::Mahoney6581_64},
}};

bool isEightBit(const wav::TrackRecord& track) {
  return track.bits == EightBits;
}

void convertMono(std::span<const std::uint8_t> in, const ChannelTable& channel0, std::uint8_t* out) {
  for (std::size_t i = 0; i < in.size(); ++i) out[i] = channel0[in[i]];
}

// Every chunk starts at an even position, so even indexes are always the first
// sample of a frame.
void convertStereo(std::span<const std::uint8_t> in, const ChannelTable& channel0,
                   const ChannelTable& channel1, std::uint8_t* out) {
  const std::size_t pairEnd = in.size() & ~std::size_t{1};
  for (std::size_t i = 0; i < pairEnd; i += 2) {
    out[i] = channel0[in[i]];
    out[i + 1] = channel1[in[i + 1]];
  }
  if (pairEnd < in.size()) out[pairEnd] = channel0[in[pairEnd]];
}

// The earlier sample of a pair is the high nibble, as the player reads it first.
void convertNibbles(std::span<const std::uint8_t> in, const ChannelTable& channel0, std::uint8_t* out) {
  for (std::size_t i = 0; i < in.size() / SamplesPerNibbleByte; ++i) {
    const int a = channel0[in[SamplesPerNibbleByte * i]];
    const int b = channel0[in[SamplesPerNibbleByte * i + 1]];
    out[i] = static_cast<std::uint8_t>(a * HighNibbleFactor + b);
  }
}

}  // namespace

void selectTrackTables(const wav::TrackRecord& track, SampleTable& table) {
  if (!isEightBit(track)) {
    loadSampleTable(table, 0, SampleTableKind::Nibble4Bit);
    return;
  }
  TableChoice choice = TableChoices.front();
  for (const TableChoice& candidate : TableChoices) {
    if (candidate.chipFormat == track.chipFormat &&
        (candidate.mahoneyVariant.empty() || candidate.mahoneyVariant == track.mahoneyVariant)) {
      choice = candidate;
      break;
    }
  }
  loadSampleTable(table, 0, choice.channel0);
  loadSampleTable(table, 1, choice.channel1);
}

ConvertedTrack convertTrack(const wav::TrackRecord& track, const SampleTable& table, run::ReadableFile& file,
                            std::span<std::uint8_t, FileBufferBytes> fileBuffer,
                            const ProgressCallback& showProgress) {
  const bool eightBit = isEightBit(track);
  const bool stereo = track.channels != MonoChannels;
  const std::int64_t reservedBytes = track.reservedBytes;
  const std::int64_t outputPerChunk = eightBit ? ChunkInputBytes : ChunkInputBytes / SamplesPerNibbleByte;
  // The 8-bit loop counts by data bytes and the 4-bit loop by reserved bytes; both
  // always run one chunk more than the data fills, so the alignment byte and the
  // odd half of a last 4-bit pair are always covered.
  const std::int64_t lastChunk =
      eightBit ? track.dataBytes / ChunkInputBytes : reservedBytes / outputPerChunk;

  ConvertedTrack result;
  // Written in place, chunk by chunk: one allocation, and whatever the last chunk
  // would produce beyond the reserved bytes is never computed.
  result.bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(reservedBytes, 0)));
  const std::span<std::uint8_t> input = fileBuffer.first(static_cast<std::size_t>(ChunkInputBytes));

  for (std::int64_t chunk = 0; chunk <= lastChunk; ++chunk) {
    const std::int64_t chunkStart = chunk * ChunkInputBytes;
    showProgress(eightBit ? run::formatInteger(static_cast<std::int32_t>(chunkStart))
                          : run::formatDouble(static_cast<double>(chunkStart) / SamplesPerNibbleByte));

    const std::optional<std::size_t> present =
        file.readAt(static_cast<std::uint64_t>(track.dataOffset + chunkStart), input);
    if (!present) return ConvertedTrack{true, {}};

    const std::int64_t outputStart = chunk * outputPerChunk;
    const std::int64_t outputCount = std::clamp<std::int64_t>(reservedBytes - outputStart, 0, outputPerChunk);
    if (outputCount == 0) continue;
    const auto inputCount =
        static_cast<std::size_t>(eightBit ? outputCount : outputCount * SamplesPerNibbleByte);
    // Only a chunk that reaches the end of the file needs its missing positions
    // set; every other chunk is converted without a per-sample test.
    const std::size_t filled = std::min(*present, inputCount);
    std::fill(input.begin() + static_cast<std::ptrdiff_t>(filled),
              input.begin() + static_cast<std::ptrdiff_t>(inputCount), ZeroLine);

    const std::span<const std::uint8_t> samples = input.first(inputCount);
    std::uint8_t* out = result.bytes.data() + outputStart;
    if (!eightBit) {
      convertNibbles(samples, table.channels[0], out);
    } else if (stereo) {
      convertStereo(samples, table.channels[0], table.channels[1], out);
    } else {
      convertMono(samples, table.channels[0], out);
    }
  }
  return result;
}

}  // namespace convert
