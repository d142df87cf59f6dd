// SPDX-License-Identifier: GPL-3.0-or-later
// The WAV check on arbitrary file bytes.
//
// Input: a control byte, a gap byte, a split byte, then the file's bytes. The file
// is those bytes with gap x 1024 zero bytes inserted after the first `split` of
// them, so that a short input still makes a file whose chunks reach past the
// 50000-byte buffer (a long JUNK chunk before the data chunk, say).
// Control byte: bits 0-3 pick the track (1..14, only track 1 decides the
// standard), bit 4 starts the run as NTSC, bit 5 makes every read fail that
// reaches the inserted gap's end.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "support/memory_files.h"
#include "wav/refusal_texts.h"
#include "wav/wav_check.h"

namespace {

// As in a run: the first track decides the standard.
wav::StandardChoice choiceOf(int track) {
  return track == 1 ? wav::StandardChoice::FromThisFile : wav::StandardChoice::Given;
}

constexpr std::size_t GapUnit = 1024;
constexpr std::uint64_t FirstChunkPos = 44;
constexpr std::uint64_t ChunkHeaderSize = 8;
constexpr std::int64_t PlaceholderSizeFloor = std::int64_t{1} << 30;
constexpr int TrackBits = 0x0F;
constexpr int NtscBit = 0x10;
constexpr int FailingReadsBit = 0x20;
constexpr std::size_t ScreenColumns = 80;

std::uint8_t fileByte(const testing_support::Bytes& file, std::uint64_t offset) {
  return offset < file.size() ? file[static_cast<std::size_t>(offset)] : 0;
}

std::uint32_t fileU32(const testing_support::Bytes& file, std::uint64_t offset) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= std::uint32_t{fileByte(file, offset + static_cast<std::uint64_t>(i))} << (8 * i);
  return value;
}

// The rates written out here rather than taken from rules/c64_rules.h, so that
// the fuzzer checks the check against the player's rates themselves.
bool rateOf(wav::VideoStandard standard, int rate) {
  const std::array<int, 4> pal{15638, 11728, 7819, 5864};
  const std::array<int, 2> ntsc{15734, 7867};
  auto matches = [rate](int candidate) { return candidate == rate; };
  return standard == wav::VideoStandard::Pal ? std::any_of(pal.begin(), pal.end(), matches)
                                             : std::any_of(ntsc.begin(), ntsc.end(), matches);
}

struct Outcome {
  wav::CheckResult result;
  wav::TrackRecord record;
  wav::VideoStandard standard;
  std::vector<std::uint8_t> buffer;
  int reads;
};

Outcome check(const testing_support::Bytes& file, std::optional<std::uint64_t> failReadsFrom, int track,
              wav::VideoStandard standard) {
  Outcome outcome{{}, {}, standard, std::vector<std::uint8_t>(wav::FileBufferSize, 0xA5), 0};
  testing_support::MemoryReadableFile readable(file, failReadsFrom);
  outcome.result =
      wav::checkTrack(readable, choiceOf(track), wav::FileBuffer(outcome.buffer.data(), wav::FileBufferSize),
                      outcome.standard, outcome.record);
  outcome.reads = readable.reads;
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader input(fuzz::Bytes(data, size));
  const int control = input.byte();
  const std::size_t gap = input.byte() * GapUnit;
  const std::size_t split = input.byte();
  const fuzz::Bytes content = input.rest();

  testing_support::Bytes file(content.begin(),
                              content.begin() + static_cast<std::ptrdiff_t>(std::min(split, content.size())));
  file.resize(file.size() + gap, 0);
  if (split < content.size())
    file.insert(file.end(), content.begin() + static_cast<std::ptrdiff_t>(split), content.end());

  const int track = 1 + (control & TrackBits) % wav::MaxTracks;
  const wav::VideoStandard startStandard =
      (control & NtscBit) ? wav::VideoStandard::Ntsc : wav::VideoStandard::Pal;
  std::optional<std::uint64_t> failReadsFrom;
  if (control & FailingReadsBit) failReadsFrom = std::min(split, content.size()) + gap;

  const Outcome outcome = check(file, failReadsFrom, track, startStandard);
  const wav::CheckResult& result = outcome.result;
  const wav::TrackRecord& record = outcome.record;

  // The same file checked again gives the same answer: nothing carries over
  // between checks except what the caller hands in.
  const Outcome again = check(file, failReadsFrom, track, startStandard);
  FUZZ_CHECK(again.result.failure == result.failure && again.result.dataChunkSize == result.dataChunkSize &&
             again.result.dataChunkFound == result.dataChunkFound && again.standard == outcome.standard);
  FUZZ_CHECK(again.buffer == outcome.buffer);

  // The search reads at most one chunk header per 8 bytes of file; a chain of
  // chunks can never make it loop.
  FUZZ_CHECK(outcome.reads <= 2 + static_cast<int>(file.size() / ChunkHeaderSize));

  if (result.failure != wav::CheckFailure::ReadError) {
    // The buffer holds the file's prefix, zeros behind its end, for the conversion to reuse.
    for (std::size_t i = 0; i < wav::FileBufferSize; ++i) FUZZ_CHECK(outcome.buffer[i] == fileByte(file, i));
  }

  // Only the first track decides the standard, and only towards NTSC.
  if (track != 1 || startStandard == wav::VideoStandard::Ntsc) FUZZ_CHECK(outcome.standard == startStandard);

  if (result.dataChunkFound) {
    const auto chunkPos = static_cast<std::uint64_t>(record.dataOffset);
    FUZZ_CHECK(chunkPos >= FirstChunkPos);
    FUZZ_CHECK(fileByte(file, chunkPos - 8) == 'd' && fileByte(file, chunkPos - 7) == 'a' &&
               fileByte(file, chunkPos - 6) == 't' && fileByte(file, chunkPos - 5) == 'a');
    // The size field as written, unless it is a pipe writer's placeholder: 1 GiB
    // or more that the file does not hold, which gives way to what it holds.
    const std::int64_t claimed = fileU32(file, chunkPos - 4);
    const std::int64_t held = static_cast<std::int64_t>(file.size()) - static_cast<std::int64_t>(chunkPos);
    const bool placeholder = claimed >= PlaceholderSizeFloor && held < claimed;
    FUZZ_CHECK(result.dataChunkSize == (placeholder ? std::max<std::int64_t>(held, 0) : claimed));
    FUZZ_CHECK(result.dataChunkSize >= 0 && result.dataChunkSize <= 0xFFFF'FFFFLL);
  } else {
    FUZZ_CHECK(result.dataChunkSize == 0);
  }

  if (result.failure == wav::CheckFailure::None) {
    FUZZ_CHECK(result.dataChunkFound);
    FUZZ_CHECK(record.channels == 1 || record.channels == 2);
    FUZZ_CHECK(record.bits == 8);
    FUZZ_CHECK(rateOf(outcome.standard, record.sampleRate));
    FUZZ_CHECK(!(record.channels == 2 && (record.sampleRate == 15638 || record.sampleRate == 15734)));
  }

  const wav::FailureMessage message = wav::failureMessage(result.failure, record);
  const bool hasMessage =
      result.failure != wav::CheckFailure::None && result.failure != wav::CheckFailure::ReadError;
  FUZZ_CHECK(message.lines.empty() != hasMessage);
  // Only the data chunk message keeps the summary piece on screen.
  if (hasMessage)
    FUZZ_CHECK(message.clearsScreen == (result.failure != wav::CheckFailure::DataChunkNotFound));
  for (const wav::PrintLine& line : message.lines) {
    FUZZ_CHECK(!line.empty());
    std::size_t width = 0;
    for (const std::string& item : line) width += item.size();
    FUZZ_CHECK(width <= ScreenColumns);
  }
  return 0;
}
