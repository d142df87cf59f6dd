// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav/wav_check.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "rules/c64_rules.h"
#include "wav/wav_format.h"

namespace wav {
namespace {

constexpr std::uint16_t MaxChannels = rules::StereoChannels;
constexpr std::uint16_t RequiredBits = rules::FullBits;

// The search starts where a canonical 44-byte header has its data chunk header.
// chunkPos counts 1-based to the last byte of the size field, so the whole
// 8-byte header occupies the 0-based offsets chunkPos - 8 to chunkPos - 1 and
// chunkPos itself is the offset of the chunk's first content byte.
constexpr std::uint64_t FirstChunkPos = CanonicalHeaderSize;

// Whether the chunk header at `offset` is all zero bytes.
bool isZero(std::span<const std::uint8_t> bytes, std::size_t offset) {
  static_assert(sizeof(std::uint64_t) == ChunkHeaderSize);
  std::uint64_t word = 0;
  std::memcpy(&word, bytes.data() + offset, sizeof word);
  return word == 0;
}

// A data chunk claiming this much or more can never fit the image; when the file
// holds less, the size is a placeholder left by a writer that could not seek
// back to fill it in (sox and ffmpeg writing to a pipe).
constexpr std::uint64_t PlaceholderSizeFloor = std::uint64_t{1} << 30;

// Past the buffer the search reads the file in blocks that grow while the chunks
// follow one another closely (a run of empty chunk headers, as in a broken
// recording of zeros), so that the count of reads follows the distance covered
// and not the number of chunks; a jump far ahead starts small again, so that a
// few long chunks do not read megabytes each.
constexpr std::size_t FirstBlockSize = 4096;
constexpr std::size_t LargestBlockSize = std::size_t{4} << 20;

struct SearchOutcome {
  bool readFailed = false;
  bool found = false;
  std::uint64_t chunkPos = 0;
  std::uint32_t size = 0;
};

// The file from the end of the buffer on, one block at a time.
class BlockReader {
 public:
  BlockReader(fileio::ReadableFile& file, std::uint64_t fileLength) : file_(file), fileLength_(fileLength) {}

  // Makes the 8 bytes from `start` available in block(); false when the read failed.
  bool load(std::uint64_t start) {
    if (start >= blockStart_ && start + ChunkHeaderSize <= blockStart_ + block_.size()) return true;
    const bool follows = !block_.empty() && start < blockStart_ + block_.size() + blockSize_;
    blockSize_ = follows ? std::min(blockSize_ * 2, LargestBlockSize) : FirstBlockSize;
    // The header lies inside the file (the search stops at its end), so a block
    // cut at the end of the file still holds it whole.
    const std::uint64_t wanted = std::min<std::uint64_t>(blockSize_, fileLength_ - start);
    storage_.resize(std::max<std::size_t>(static_cast<std::size_t>(wanted), ChunkHeaderSize));
    const std::optional<std::size_t> got = file_.readAt(start, storage_);
    if (!got) return false;
    // A file that shrank since its length was taken reads as zeros past its end.
    std::fill(storage_.begin() + static_cast<std::ptrdiff_t>(std::min(*got, storage_.size())), storage_.end(),
              std::uint8_t{0});
    blockStart_ = start;
    block_ = storage_;
    return true;
  }

  std::span<const std::uint8_t> block() const { return block_; }
  std::uint64_t blockStart() const { return blockStart_; }

 private:
  fileio::ReadableFile& file_;
  std::uint64_t fileLength_;
  std::vector<std::uint8_t> storage_;
  std::span<const std::uint8_t> block_;
  std::uint64_t blockStart_ = 0;
  std::size_t blockSize_ = FirstBlockSize;
};

// Follows the chunk headers inside `bytes` (which start at file offset `base`)
// from chunkPos on, until the data chunk, the end of the file or the end of
// `bytes`. Returns true when the search has ended; otherwise chunkPos names a
// header that lies beyond `bytes`.
bool followChunks(std::span<const std::uint8_t> bytes, std::uint64_t base, std::uint64_t fileLength,
                  std::uint64_t& chunkPos, SearchOutcome& outcome) {
  const std::uint64_t end = base + bytes.size();
  while (chunkPos - ChunkHeaderSize >= base && chunkPos <= end) {
    const std::size_t header = static_cast<std::size_t>(chunkPos - ChunkHeaderSize - base);
    if (isZero(bytes, header)) {
      // An empty chunk with an empty tag leads to the next 8 bytes on; a run of
      // zeros is crossed in one go, to the first header that is not all zero.
      std::size_t next = header + ChunkHeaderSize;
      while (next + ChunkHeaderSize <= bytes.size() && isZero(bytes, next)) next += ChunkHeaderSize;
      chunkPos = base + next + ChunkHeaderSize;
      if (chunkPos >= fileLength) return true;
      continue;
    }
    const std::uint32_t size = readU32(bytes, header + ChunkSizeFieldOffset);
    if (tagAt(bytes, header, DataTag)) {
      outcome.found = true;
      outcome.chunkPos = chunkPos;
      outcome.size = size;
      return true;
    }
    // No pad byte for odd sizes: the search follows the size fields literally,
    // so a header behind an odd chunk's pad byte is missed. Sizes count as
    // unsigned so that a size with its top bit set (or -8) still moves forward
    // and the search ends; 64-bit positions keep the sum from wrapping.
    chunkPos += static_cast<std::uint64_t>(size) + ChunkHeaderSize;
    if (chunkPos >= fileLength) return true;
  }
  return false;
}

SearchOutcome findDataChunk(fileio::ReadableFile& file, std::span<const std::uint8_t> buffer,
                            std::uint64_t fileLength) {
  SearchOutcome outcome;
  std::uint64_t chunkPos = FirstChunkPos;
  if (followChunks(buffer, 0, fileLength, chunkPos, outcome)) return outcome;
  // A header reaching past the buffer while still inside the file is read from
  // the file itself, so a long chunk before the data chunk does not hide it.
  BlockReader reader(file, fileLength);
  while (true) {
    // A hole of a sparse file reads as empty chunk headers, one after another:
    // the search crosses it without reading it.
    const std::uint64_t start = chunkPos - ChunkHeaderSize;
    const std::uint64_t data = file.nextDataAt(start);
    if (data > start) {
      chunkPos += (data - start) / ChunkHeaderSize * ChunkHeaderSize;
      if (chunkPos >= fileLength) return outcome;
    }
    if (!reader.load(chunkPos - ChunkHeaderSize)) {
      outcome.readFailed = true;
      return outcome;
    }
    if (followChunks(reader.block(), reader.blockStart(), fileLength, chunkPos, outcome)) return outcome;
  }
}

std::int64_t dataSizeOf(const SearchOutcome& search, std::uint64_t fileLength) {
  const std::uint64_t held = fileLength > search.chunkPos ? fileLength - search.chunkPos : 0;
  if (search.size >= PlaceholderSizeFloor && held < search.size) return static_cast<std::int64_t>(held);
  return search.size;
}

// Finds the data chunk and takes its offset and size; the failure when there is none.
CheckFailure locateData(fileio::ReadableFile& file, std::span<const std::uint8_t> bytes,
                        std::uint64_t fileLength, CheckResult& result, TrackRecord& record) {
  const SearchOutcome search = findDataChunk(file, bytes, fileLength);
  if (search.readFailed) return CheckFailure::ReadError;
  if (!search.found) return CheckFailure::DataChunkNotFound;
  result.dataChunkFound = true;
  result.dataChunkSize = dataSizeOf(search, fileLength);
  record.dataOffset = static_cast<std::int64_t>(search.chunkPos);
  return CheckFailure::None;
}

CheckFailure checkRate(std::uint16_t channels, std::int32_t rate, VideoStandard standard) {
  const bool pal = standard == VideoStandard::Pal;
  if (!rules::isRateOf(standard, rate)) return pal ? CheckFailure::PalRates : CheckFailure::NtscRates;
  if (channels == rules::StereoChannels && !rules::allowsStereo(standard, rate))
    return pal ? CheckFailure::PalStereo : CheckFailure::NtscStereo;
  return CheckFailure::None;
}

// The fmt chunk's tests in check order, each field taken into the record as it
// is read.
CheckFailure checkFormat(std::span<const std::uint8_t> bytes, StandardChoice choice, VideoStandard& standard,
                         TrackRecord& record) {
  // Only the low byte of the fmt size is compared: anything but a 16-byte fmt
  // chunk would move the data chunk away from where the search starts.
  if (!tagAt(bytes, FormTagOffset, FormAndFmtTag) || bytes[FmtSizeOffset] != CanonicalFmtSize) {
    return CheckFailure::NotStandardWave;
  }
  if (readU16(bytes, FormatTagOffset) != PcmFormatTag) return CheckFailure::Compressed;

  const std::uint16_t channels = readU16(bytes, ChannelsOffset);
  record.channels = channels;
  if (channels > MaxChannels) return CheckFailure::TooManyChannels;
  // Signed as in the header's definition; only exact matches count anyway.
  const auto rate = static_cast<std::int32_t>(readU32(bytes, SampleRateOffset));
  record.sampleRate = rate;
  if (choice == StandardChoice::FromThisFile && rules::isRateOf(VideoStandard::Ntsc, rate))
    standard = VideoStandard::Ntsc;
  if (const CheckFailure failure = checkRate(channels, rate, standard); failure != CheckFailure::None) {
    return failure;
  }

  const std::uint16_t bits = readU16(bytes, BitsOffset);
  record.bits = bits;
  if (bits != RequiredBits) return CheckFailure::Not8Bits;
  // Every later phase divides by the channel count, so a file claiming none is
  // no usable wave file. Tested last, so that every other fault of the header
  // keeps its own message.
  if (channels == 0) return CheckFailure::NotStandardWave;
  return CheckFailure::None;
}
}  // namespace

CheckResult checkTrack(fileio::ReadableFile& file, StandardChoice choice, FileBuffer fileBuffer,
                       VideoStandard& standard, TrackRecord& record) {
  CheckResult result;
  std::fill(fileBuffer.begin(), fileBuffer.end(), std::uint8_t{0});
  if (!file.readAt(0, fileBuffer)) {
    result.failure = CheckFailure::ReadError;
    return result;
  }
  const std::uint64_t fileLength = file.length();
  const std::span<const std::uint8_t> bytes = fileBuffer;
  if (!tagAt(bytes, RiffTagOffset, RiffTag)) {
    result.failure = CheckFailure::NotStandardWave;
    return result;
  }
  // The data chunk comes before the form and fmt tests: a RIFF file without a
  // data chunk is refused as such, whatever its form.
  result.failure = locateData(file, bytes, fileLength, result, record);
  if (result.failure == CheckFailure::None) result.failure = checkFormat(bytes, choice, standard, record);
  return result;
}
}  // namespace wav
