#include "convert/track_conversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "console/console.h"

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

// Samples are looked up two at a time, by the pair of input bytes read as one
// 16-bit number, in a table of every possible pair: one load gives both output
// bytes of an 8-bit pair or the packed byte of a 4-bit pair, where the channel
// tables need two loads and a byte-by-byte assembly of the output. A chunk
// starts at an even position, so a pair is always a whole stereo frame or a
// whole 4-bit byte. Filling the table costs about as much as converting 64 KiB
// of samples, little against the megabytes of a track.
constexpr std::size_t PairCount = std::size_t{SampleTableEntries} * SampleTableEntries;
constexpr int ByteBits = 8;

using PairInput = std::uint16_t;
constexpr std::size_t FramePairBytes = 2;
// Left uninitialised when made: every entry is written once, and zeroing them
// first would cost as much as filling them.
using FramePairs = std::unique_ptr<std::uint8_t[]>;  // the two output bytes of each pair, in image order
using NibblePairs = std::unique_ptr<std::uint8_t[]>;
static_assert(sizeof(PairInput) == FramePairBytes);

// Where a pair of input bytes lands when the two are read as one native number.
constexpr std::size_t pairIndex(std::size_t first, std::size_t second) {
  return std::endian::native == std::endian::little ? first | second << ByteBits : second | first << ByteBits;
}

PairInput pairAt(const std::uint8_t* samples) {
  PairInput pair;
  std::memcpy(&pair, samples, sizeof pair);
  return pair;
}

FramePairs framePairs(const ChannelTable& first, const ChannelTable& second) {
  FramePairs pairs = std::make_unique_for_overwrite<std::uint8_t[]>(PairCount * FramePairBytes);
  for (std::size_t b = 0; b < SampleTableEntries; ++b) {
    std::uint8_t* entries = pairs.get() + pairIndex(0, b) * FramePairBytes;
    const std::uint8_t secondByte = second[b];
    for (std::size_t a = 0; a < SampleTableEntries; ++a) {
      std::uint8_t* entry = entries + pairIndex(a, 0) * FramePairBytes;
      entry[0] = first[a];
      entry[1] = secondByte;
    }
  }
  return pairs;
}

// The earlier sample of a pair is the high nibble, as the player reads it first.
NibblePairs nibblePairs(const ChannelTable& channel0) {
  NibblePairs pairs = std::make_unique_for_overwrite<std::uint8_t[]>(PairCount);
  for (std::size_t b = 0; b < SampleTableEntries; ++b) {
    std::uint8_t* entries = pairs.get() + pairIndex(0, b);
    const std::uint8_t low = channel0[b];
    for (std::size_t a = 0; a < SampleTableEntries; ++a) {
      entries[pairIndex(a, 0)] = static_cast<std::uint8_t>(channel0[a] * HighNibbleFactor + low);
    }
  }
  return pairs;
}

// Mono and stereo alike: for mono both halves of the table come from channel 0.
// An odd last sample is the first of a frame, so it goes through channel 0.
void convertFrames(std::span<const std::uint8_t> in, const FramePairs& pairs, const ChannelTable& channel0,
                   std::uint8_t* out) {
  const std::size_t pairEnd = in.size() & ~std::size_t{1};
  for (std::size_t i = 0; i < pairEnd; i += 2) {
    std::memcpy(out + i, pairs.get() + pairAt(in.data() + i) * FramePairBytes, FramePairBytes);
  }
  if (pairEnd < in.size()) out[pairEnd] = channel0[in[pairEnd]];
}

void convertNibbles(std::span<const std::uint8_t> in, const NibblePairs& pairs, std::uint8_t* out) {
  for (std::size_t i = 0; i < in.size() / SamplesPerNibbleByte; ++i) {
    out[i] = pairs[pairAt(in.data() + SamplesPerNibbleByte * i)];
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

ConvertedTrack convertTrack(const wav::TrackRecord& track, const SampleTable& table,
                            console::ReadableFile& file, wav::FileBuffer fileBuffer,
                            const ProgressCallback& showProgress, std::vector<std::uint8_t> storage) {
  const bool eightBit = isEightBit(track);
  const bool stereo = track.channels != MonoChannels;
  const std::int64_t reservedBytes = track.reservedBytes;
  const std::int64_t outputPerChunk = eightBit ? ChunkInputBytes : ChunkInputBytes / SamplesPerNibbleByte;
  // The 8-bit loop counts by data bytes and the 4-bit loop by reserved bytes; both
  // always run one chunk more than the data fills, so the alignment byte and the
  // odd half of a last 4-bit pair are always covered.
  const std::int64_t lastChunk =
      eightBit ? track.dataBytes / ChunkInputBytes : reservedBytes / outputPerChunk;

  ConvertedTrack result{false, std::move(storage)};
  // Written in place, chunk by chunk: at most one allocation, and whatever the
  // last chunk would produce beyond the reserved bytes is never computed. The
  // chunks cover every reserved byte, so nothing of what `storage` held remains.
  result.bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(reservedBytes, 0)));
  const FramePairs frames =
      eightBit ? framePairs(table.channels[0], table.channels[stereo ? 1 : 0]) : FramePairs{};
  const NibblePairs nibbles = eightBit ? NibblePairs{} : nibblePairs(table.channels[0]);

  // The file is read a whole buffer at a time, several chunks per call, while
  // the progress still advances chunk by chunk.
  const std::int64_t chunksPerRead = static_cast<std::int64_t>(fileBuffer.size()) / ChunkInputBytes;
  std::size_t blockPresent = 0;
  for (std::int64_t chunk = 0; chunk <= lastChunk; ++chunk) {
    const std::int64_t chunkStart = chunk * ChunkInputBytes;
    showProgress(eightBit ? console::formatInteger(static_cast<std::int32_t>(chunkStart))
                          : console::formatDouble(static_cast<double>(chunkStart) / SamplesPerNibbleByte));

    const std::int64_t chunkInBlock = chunk % chunksPerRead;
    if (chunkInBlock == 0) {
      const std::optional<std::size_t> present =
          file.readAt(static_cast<std::uint64_t>(track.dataOffset + chunkStart), fileBuffer);
      if (!present) return ConvertedTrack{true, {}};
      blockPresent = *present;
    }
    const std::size_t inputOffset = static_cast<std::size_t>(chunkInBlock * ChunkInputBytes);
    const std::span<std::uint8_t> input =
        fileBuffer.subspan(inputOffset, static_cast<std::size_t>(ChunkInputBytes));

    const std::int64_t outputStart = chunk * outputPerChunk;
    const std::int64_t outputCount = std::clamp<std::int64_t>(reservedBytes - outputStart, 0, outputPerChunk);
    if (outputCount == 0) continue;
    const auto inputCount =
        static_cast<std::size_t>(eightBit ? outputCount : outputCount * SamplesPerNibbleByte);
    // Only a chunk that reaches the end of the file needs its missing positions
    // set; every other chunk is converted without a per-sample test.
    const std::size_t present = blockPresent > inputOffset ? blockPresent - inputOffset : 0;
    const std::size_t filled = std::min(present, inputCount);
    std::fill(input.begin() + static_cast<std::ptrdiff_t>(filled),
              input.begin() + static_cast<std::ptrdiff_t>(inputCount), ZeroLine);

    const std::span<const std::uint8_t> samples = input.first(inputCount);
    std::uint8_t* out = result.bytes.data() + outputStart;
    if (eightBit) {
      convertFrames(samples, frames, table.channels[0], out);
    } else {
      convertNibbles(samples, nibbles, out);
    }
  }
  return result;
}

}  // namespace convert
