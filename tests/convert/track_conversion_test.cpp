// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/track_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "support/memory_files.h"

namespace convert {
namespace {

using testing_support::Bytes;
using testing_support::MemoryReadableFile;

// The default data offset of a track, and the default filler length that wavFile puts before the
// samples.
constexpr std::int64_t HeaderBytes = 44;

// Records every read so that tests can see where and how much was asked for.
class RecordingFile : public fileio::ReadableFile {
 public:
  // The optional offset is passed unchanged to MemoryReadableFile; the read-error test passes its
  // failing offset here.
  explicit RecordingFile(const Bytes& bytes, std::optional<std::uint64_t> failReadsFrom = {})
      : file_(bytes, failReadsFrom) {}
  std::uint64_t length() const override { return file_.length(); }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // The read is recorded before it is delegated, so a read that fails still counts in reads,
    // which the read-error test depends on.
    reads.emplace_back(offset, into.size());
    return file_.readAt(offset, into);
  }
  std::vector<std::pair<std::uint64_t, std::size_t>> reads;

 private:
  MemoryReadableFile file_;
};

// The defaults describe an 8-bit mono 6581 track at 256 levels whose data starts at HeaderBytes;
// the tests name only the fields they change, through designated initializers.
struct TrackShape {
  float bits = 8;
  float channels = 1;
  std::int32_t dataBytes = 0;
  std::int32_t reservedBytes = 0;
  wav::ChipFormat chipFormat = wav::ChipFormat::Sid6581;
  wav::MahoneyResolution mahoneyResolution = wav::MahoneyResolution::Levels256;
  std::int64_t dataOffset = HeaderBytes;
};

// Copies each shape field into a default TrackRecord; fields not named here keep the record's own
// defaults.
wav::TrackRecord makeTrack(const TrackShape& shape) {
  wav::TrackRecord track;
  track.bits = shape.bits;
  track.channels = shape.channels;
  track.dataBytes = shape.dataBytes;
  track.reservedBytes = shape.reservedBytes;
  track.chipFormat = shape.chipFormat;
  track.mahoneyResolution = shape.mahoneyResolution;
  track.dataOffset = shape.dataOffset;
  return track;
}

// A file of `leading` filler bytes followed by the given samples and `trailing` bytes.
Bytes wavFile(const Bytes& samples, const Bytes& trailing = {}, std::int64_t leading = HeaderBytes) {
  // The 0x55 filler fills everything before the samples, so the samples begin at offset leading.
  Bytes file(static_cast<std::size_t>(leading), 0x55);
  file.insert(file.end(), samples.begin(), samples.end());
  file.insert(file.end(), trailing.begin(), trailing.end());
  return file;
}

Bytes rampSamples(std::size_t count) {
  Bytes samples(count);
  // Stepping by 7, which is odd, walks through all 256 byte values before repeating: i = 40 gives
  // 280 mod 256 = 24.
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint8_t>(i * 7 % 256);
  return samples;
}

// What reached the sink, joined, and where each piece began.
struct ConvertedTrack {
  ConversionResult result = ConversionResult::Converted;
  bool readFailed = false;
  Bytes bytes;
  // The offset handed to the sink with each piece, kept to check how the output was split.
  std::vector<std::int64_t> pieceOffsets;
};

// The fixture's table outlives single conversions, so a later track in one test sees whatever an
// earlier track loaded into a channel that it does not reload.
class TrackConversion : public ::testing::Test {
 protected:
  // Loads the track's tables into the long-lived table and converts it.
  ConvertedTrack convert(const wav::TrackRecord& track, const Bytes& file) {
    // A fresh recording file for each call, so reads holds only this conversion's reads.
    RecordingFile recording(file);
    return convertWith(track, recording);
  }

  ConvertedTrack convertWith(const wav::TrackRecord& track, RecordingFile& file) {
    // Tables are selected before convertTrack, which reads them through table; clearing progress
    // keeps only this track's texts.
    selectTrackTables(track, table);
    progress.clear();
    ConvertedTrack converted;
    // The progress callback stores each text; the sink lambda captures converted by reference, so
    // the pieces land in the value returned below.
    converted.result = convertTrack(
        track, table, file, *fileBuffer, [this](std::string_view text) { progress.emplace_back(text); },
        [&](std::int64_t offset, std::span<const std::uint8_t> bytes) {
          // Pieces come in order, one after the other.
          EXPECT_EQ(offset, static_cast<std::int64_t>(converted.bytes.size()));
          converted.pieceOffsets.push_back(offset);
          converted.bytes.insert(converted.bytes.end(), bytes.begin(), bytes.end());
          // Returning false asks convertTrack to stop: with piecesTaken = 2, the second piece
          // returns false and no third arrives.
          return converted.pieceOffsets.size() < piecesTaken;
        });
    converted.readFailed = converted.result == ConversionResult::ReadFailed;
    // Copied out because the recording file in convert is destroyed when that call returns.
    reads = file.reads;
    return converted;
  }

  SampleTable table;
  // The file buffer lives on the heap and is reused by every conversion in a test.
  std::unique_ptr<std::array<std::uint8_t, wav::FileBufferSize>> fileBuffer =
      std::make_unique<std::array<std::uint8_t, wav::FileBufferSize>>();
  std::vector<std::string> progress;
  std::vector<std::pair<std::uint64_t, std::size_t>> reads;
  // The sink asks to stop after this many pieces.
  std::size_t piecesTaken = SIZE_MAX;
};

// With the default 6581 256-level table, 0x80, 0x7F, 0x00 and 0xFF map to 0x00, 0x30, 0x9F and
// 0x2F. At 4 bits the nibble table gives 8, 7 and 0, 15, packed as 0x87 and 0x0F.
TEST_F(TrackConversion, WorkedExampleAtEightAndFourBits) {
  const Bytes file = wavFile({0x80, 0x7F, 0x00, 0xFF});

  const ConvertedTrack eight = convert(makeTrack({.bits = 8, .dataBytes = 4, .reservedBytes = 4}), file);
  EXPECT_FALSE(eight.readFailed);
  EXPECT_EQ(eight.bytes, (Bytes{0x00, 0x30, 0x9F, 0x2F}));
  // Four bytes fit in one chunk, so only the starting text appears.
  EXPECT_EQ(progress, std::vector<std::string>{" 0"});

  // dataBytes is 2 for four samples, because at 4 bits two samples share one output byte.
  const ConvertedTrack four = convert(makeTrack({.bits = 4, .dataBytes = 2, .reservedBytes = 2}), file);
  EXPECT_FALSE(four.readFailed);
  EXPECT_EQ(four.bytes, (Bytes{0x87, 0x0F}));
  EXPECT_EQ(progress, std::vector<std::string>{" 0"});
}

struct FormatCase {
  wav::ChipFormat chipFormat;
  wav::MahoneyResolution mahoneyResolution;
  SampleTableKind first;   // first sample of a frame, and every mono sample
  SampleTableKind second;  // second sample of a stereo frame
};

TEST_F(TrackConversion, EveryFormatAndResolutionOnMonoAndStereo) {
  using K = SampleTableKind;
  using F = wav::ChipFormat;
  using R = wav::MahoneyResolution;
  const std::vector<FormatCase> cases = {
      {F::Sid6581, R::Levels256, K::Mahoney6581_256, K::Mahoney6581_256},
      {F::Sid6581, R::Levels128, K::Mahoney6581_128, K::Mahoney6581_128},
      {F::Sid6581, R::Levels64, K::Mahoney6581_64, K::Mahoney6581_64},
      {F::Sid8580, R::Levels256, K::Mahoney8580_256, K::Mahoney8580_256},
      {F::Sid8580, R::Levels128, K::Mahoney8580_128, K::Mahoney8580_128},
      {F::Sid8580, R::Levels64, K::Mahoney8580_64, K::Mahoney8580_64},
      {F::FpgaSid, R::Levels256, K::LinearFpgasid, K::LinearFpgasid},
      {F::FpgaSid, R::None, K::LinearFpgasid, K::LinearFpgasid},
      {F::Sid6581And8580, R::Levels256, K::Mahoney6581_256, K::Mahoney8580_256},
      {F::Sid6581And8580, R::Levels128, K::Mahoney6581_128, K::Mahoney8580_128},
      {F::Sid6581And8580, R::Levels64, K::Mahoney6581_64, K::Mahoney8580_64},
      {F::Sid8580And6581, R::Levels256, K::Mahoney8580_256, K::Mahoney6581_256},
      {F::Sid8580And6581, R::Levels128, K::Mahoney8580_128, K::Mahoney6581_128},
      {F::Sid8580And6581, R::Levels64, K::Mahoney8580_64, K::Mahoney6581_64},
      // Outside the menus' choices: the 6581 table at full resolution.
      {F::None, R::Levels128, K::Mahoney6581_256, K::Mahoney6581_256},
      {F::Sid8580And6581, R::None, K::Mahoney6581_256, K::Mahoney6581_256},
  };
  // Every input value in both frame positions.
  Bytes samples;
  // Pairing v with 255 - v gives 512 samples in which every value sits once at an even and once at
  // an odd position.
  for (int v = 0; v < 256; ++v) {
    samples.push_back(static_cast<std::uint8_t>(v));
    samples.push_back(static_cast<std::uint8_t>(255 - v));
  }
  const Bytes file = wavFile(samples);
  const auto size = static_cast<std::int32_t>(samples.size());

  for (const FormatCase& c : cases) {
    // The reference tables come straight from loadSampleTable, independent of the fixture's table
    // and of selectTrackTables.
    SampleTable reference;
    loadSampleTable(reference, 0, c.first);
    loadSampleTable(reference, 1, c.second);
    for (const float channels : {1.0f, 2.0f}) {
      SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.chipFormat) << " resolution "
                                      << static_cast<int>(c.mahoneyResolution) << " channels " << channels);
      const ConvertedTrack result = convert(makeTrack({.channels = channels,
                                                       .dataBytes = size,
                                                       .reservedBytes = size,
                                                       .chipFormat = c.chipFormat,
                                                       .mahoneyResolution = c.mahoneyResolution}),
                                            file);
      ASSERT_EQ(result.bytes.size(), samples.size());
      for (std::size_t i = 0; i < samples.size(); ++i) {
        // Only the odd bytes of a stereo track use channel 1; mono tracks use channel 0 for every
        // byte, even with a different table loaded in channel 1.
        const bool second = channels == 2.0f && i % 2 == 1;
        ASSERT_EQ(result.bytes[i], reference.channels[second ? 1 : 0][samples[i]]) << "byte " << i;
      }
    }
  }
}

// Per-case inputs for the table-driven tests below; trailing holds the file bytes that follow the
// data chunk.
struct OddPairCase {
  const char* name;
  Bytes samples;
  Bytes trailing;
  std::int32_t reservedBytes;
  Bytes expected;
};

TEST_F(TrackConversion, FourBitPacksEarlierSampleIntoHighNibble) {
  const std::vector<OddPairCase> cases = {
      {"even", {0x12, 0x34, 0x56, 0x78}, {0xAB}, 2, {0x13, 0x57}},
      {"odd, byte after the data", {0x12, 0x34, 0x56}, {0xAB, 0xCD}, 2, {0x13, 0x5A}},
      {"odd, data ends the file", {0x12, 0x34, 0x56}, {}, 2, {0x13, 0x58}},
      {"low bits truncated", {0x0F, 0xFF, 0x10, 0xEF}, {}, 2, {0x0F, 0x1E}},
      {"alignment byte after the data", {0x12, 0x34}, {0xAB, 0xCD}, 2, {0x13, 0xAC}},
      {"alignment byte at the file end", {0x12, 0x34}, {}, 2, {0x13, 0x88}},
  };
  for (const OddPairCase& c : cases) {
    SCOPED_TRACE(c.name);
    // (size + 1) / 2 rounds up, so three samples give dataBytes 2.
    const auto dataBytes = static_cast<std::int32_t>((c.samples.size() + 1) / 2);
    const ConvertedTrack result =
        convert(makeTrack({.bits = 4, .dataBytes = dataBytes, .reservedBytes = c.reservedBytes}),
                wavFile(c.samples, c.trailing));
    EXPECT_EQ(result.bytes, c.expected);
  }
}

struct AlignmentCase {
  const char* name;
  float channels;
  Bytes samples;
  Bytes trailing;
  Bytes expected;
};

TEST_F(TrackConversion, EightBitAlignmentByteComesFromTheFileOrTheZeroLine) {
  // Format 4 on stereo: 6581 table for the first sample of a frame, 8580 for the second.
  const std::vector<AlignmentCase> cases = {
      {"mono, byte after the data", 1, {0x80, 0x7F, 0x00}, {0xFF, 0x01}, {0x00, 0x30, 0x9F, 0x2F}},
      {"mono, data ends the file", 1, {0x80, 0x7F, 0x00}, {}, {0x00, 0x30, 0x9F, 0x00}},
      {"stereo, byte after the data", 2, {0x80, 0x80, 0x00, 0xFF}, {0xFF}, {0x00, 0x37, 0x9F, 0x0F, 0x2F}},
      {"stereo, data ends the file", 2, {0x80, 0x80, 0x00, 0xFF}, {}, {0x00, 0x37, 0x9F, 0x0F, 0x00}},
  };
  for (const AlignmentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dataBytes = static_cast<std::int32_t>(c.samples.size());
    const ConvertedTrack result = convert(makeTrack({.channels = c.channels,
                                                     .dataBytes = dataBytes,
                                                     .reservedBytes = dataBytes + 1,
                                                     .chipFormat = wav::ChipFormat::Sid6581And8580}),
                                          wavFile(c.samples, c.trailing));
    EXPECT_EQ(result.bytes, c.expected);
  }
}

struct EmptyCase {
  const char* name;
  float bits;
  std::int32_t reservedBytes;
  Bytes trailing;
  Bytes expected;
};

// Even with no data, one read happens and " 0" shows. A reserved byte takes the file's next byte,
// 0x7F giving 0x30 at 8 bits, or at 4 bits packs 0x7F and 0x20 into 0x72.
TEST_F(TrackConversion, EmptyDataChunkStillShowsZeroAndFillsTheReservedBytes) {
  const std::vector<EmptyCase> cases = {
      {"8 bits, nothing reserved", 8, 0, {0x7F}, {}},
      {"8 bits, alignment byte after the data", 8, 1, {0x7F}, {0x30}},
      {"8 bits, alignment byte at the file end", 8, 1, {}, {0x00}},
      {"4 bits, nothing reserved", 4, 0, {0x7F}, {}},
      {"4 bits, alignment byte after the data", 4, 1, {0x7F, 0x20}, {0x72}},
  };
  for (const EmptyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ConvertedTrack result =
        convert(makeTrack({.bits = c.bits, .dataBytes = 0, .reservedBytes = c.reservedBytes}),
                wavFile({}, c.trailing));
    EXPECT_FALSE(result.readFailed);
    EXPECT_EQ(result.bytes, c.expected);
    EXPECT_EQ(progress, std::vector<std::string>{" 0"});
    EXPECT_EQ(reads.size(), 1u);
  }
}

struct ChunkCase {
  const char* name;
  float bits;
  std::size_t samples;
  std::int32_t dataBytes;
  std::int32_t reservedBytes;
  std::vector<std::string> progress;
};

// Texts appear at each step up to and including reservedBytes. At 8 bits, 20000 reserved gives 0,
// 10000 and 20000, while 9999 gives only 0. At 4 bits the step is 5000, because two input samples
// make one output byte.
TEST_F(TrackConversion, ChunksOfTenThousandBytesShowOneProgressTextEachAndAreReadWholeBuffersAtATime) {
  const std::vector<ChunkCase> cases = {
      {"8 bits, 25000", 8, 25000, 25000, 25000, {" 0", " 10000", " 20000"}},
      {"8 bits, exactly 20000", 8, 20000, 20000, 20000, {" 0", " 10000", " 20000"}},
      {"8 bits, 20000 and an alignment byte", 8, 20000, 20000, 20001, {" 0", " 10000", " 20000"}},
      {"8 bits, 9999", 8, 9999, 9999, 9999, {" 0"}},
      {"4 bits, 9999 and an alignment byte", 4, 19997, 9999, 10000, {" 0", " 5000", " 10000"}},
      {"4 bits, exactly 10000", 4, 20000, 10000, 10000, {" 0", " 5000", " 10000"}},
      {"4 bits, 4999", 4, 9998, 4999, 4999, {" 0"}},
  };
  for (const ChunkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes samples = rampSamples(c.samples);
    const Bytes trailing = {0x11, 0x22, 0x33};
    // FpgaSid's linear table equals v XOR 0x80, and the 4-bit nibble table is v / 16, so the
    // expected bytes below are computed without loading tables.
    const ConvertedTrack result = convert(makeTrack({.bits = c.bits,
                                                     .dataBytes = c.dataBytes,
                                                     .reservedBytes = c.reservedBytes,
                                                     .chipFormat = wav::ChipFormat::FpgaSid}),
                                          wavFile(samples, trailing));
    EXPECT_EQ(progress, c.progress);
    const std::size_t chunksPerRead = wav::FileBufferSize / ChunkInputBytes;
    // One read per chunksPerRead texts, rounded up. Every read asks for a full buffer at
    // consecutive offsets, even past the end of the file.
    ASSERT_EQ(reads.size(), (c.progress.size() + chunksPerRead - 1) / chunksPerRead);
    for (std::size_t read = 0; read < reads.size(); ++read) {
      EXPECT_EQ(reads[read].first, HeaderBytes + read * wav::FileBufferSize);
      EXPECT_EQ(reads[read].second, wav::FileBufferSize);
    }

    // Samples, then the bytes after the data chunk, then the zero line.
    Bytes stream = samples;
    stream.insert(stream.end(), trailing.begin(), trailing.end());
    const auto at = [&stream](std::size_t i) -> std::uint8_t { return i < stream.size() ? stream[i] : 128; };
    // The output length follows reservedBytes, not dataBytes, so the 4-bit 9999 case yields 10000
    // bytes, whose last two are built from the trailing bytes.
    ASSERT_EQ(result.bytes.size(), static_cast<std::size_t>(c.reservedBytes));
    for (std::size_t i = 0; i < result.bytes.size(); ++i) {
      const std::uint8_t expected =
          c.bits == 8 ? static_cast<std::uint8_t>(at(i) ^ 0x80)
                      : static_cast<std::uint8_t>((at(2 * i) & 0xF0) | (at(2 * i + 1) >> 4));
      ASSERT_EQ(result.bytes[i], expected) << "byte " << i;
    }
  }
}

TEST_F(TrackConversion, FileShorterThanItsDataChunkIsPaddedWithTheZeroLine) {
  const Bytes samples = rampSamples(15000);
  // dataBytes claims 25000 while the file holds 15000 samples. The rest is padded with the zero
  // line, which the 6581 table maps to 0x00, and progress still covers all 25000.
  const ConvertedTrack result =
      convert(makeTrack({.dataBytes = 25000, .reservedBytes = 25000}), wavFile(samples));
  ASSERT_EQ(result.bytes.size(), 25000u);
  for (std::size_t i = 0; i < 15000; ++i) ASSERT_EQ(result.bytes[i], table.channels[0][samples[i]]) << i;
  for (std::size_t i = 15000; i < 25000; ++i) ASSERT_EQ(result.bytes[i], 0x00) << i;  // the 6581 zero line
  EXPECT_EQ(progress, (std::vector<std::string>{" 0", " 10000", " 20000"}));
}

TEST_F(TrackConversion, FourBitTrackAfterStereoTrackLeavesChannelOneAlone) {
  const Bytes stereo = wavFile({0x80, 0x80});
  // This stereo 8580-and-6581 track at 128 levels loads Mahoney6581_128 into channel 1.
  convert(makeTrack({.channels = 2,
                     .dataBytes = 2,
                     .reservedBytes = 2,
                     .chipFormat = wav::ChipFormat::Sid8580And6581,
                     .mahoneyResolution = wav::MahoneyResolution::Levels128}),
          stereo);
  const ChannelTable stereoSecond = table.channels[1];

  // A 4-bit track in the same format replaces only channel 0, with the nibble table; its output
  // matches the worked example whatever the chip format.
  const ConvertedTrack four = convert(makeTrack({.bits = 4,
                                                 .dataBytes = 2,
                                                 .reservedBytes = 2,
                                                 .chipFormat = wav::ChipFormat::Sid8580And6581,
                                                 .mahoneyResolution = wav::MahoneyResolution::Levels128}),
                                      wavFile({0x80, 0x7F, 0x00, 0xFF}));
  EXPECT_EQ(four.bytes, (Bytes{0x87, 0x0F}));

  SampleTable expected;
  loadSampleTable(expected, 1, SampleTableKind::Mahoney6581_128);
  EXPECT_EQ(stereoSecond, expected.channels[1]);
  EXPECT_EQ(table.channels[1], expected.channels[1]);
  loadSampleTable(expected, 0, SampleTableKind::Nibble4Bit);
  EXPECT_EQ(table.channels[0], expected.channels[0]);
}

// Offsets 44 and 70 show that the first read follows each track's dataOffset, and that identical
// samples give identical bytes.
TEST_F(TrackConversion, EachFileIsReadFromItsOwnDataOffset) {
  const Bytes samples = {0x80, 0x7F, 0x00, 0xFF};
  const Bytes plain = wavFile(samples, {}, 44);
  const Bytes withListChunk = wavFile(samples, {}, 70);

  const ConvertedTrack first =
      convert(makeTrack({.dataBytes = 4, .reservedBytes = 4, .dataOffset = 44}), plain);
  EXPECT_EQ(reads.front().first, 44u);
  const ConvertedTrack second =
      convert(makeTrack({.dataBytes = 4, .reservedBytes = 4, .dataOffset = 70}), withListChunk);
  EXPECT_EQ(reads.front().first, 70u);

  EXPECT_EQ(first.bytes, (Bytes{0x00, 0x30, 0x9F, 0x2F}));
  EXPECT_EQ(second.bytes, first.bytes);
}

TEST_F(TrackConversion, ReadErrorStopsTheTrackAndReportsIt) {
  const Bytes file = wavFile(rampSamples(75000));
  const std::size_t chunksPerRead = wav::FileBufferSize / ChunkInputBytes;
  for (const std::uint64_t failFrom : {std::uint64_t{HeaderBytes + 5000}, std::uint64_t{HeaderBytes + 25000},
                                       std::uint64_t{HeaderBytes + 55000}}) {
    SCOPED_TRACE(failFrom);
    RecordingFile failing(file, failFrom);
    const ConvertedTrack result =
        convertWith(makeTrack({.dataBytes = 75000, .reservedBytes = 75000}), failing);
    EXPECT_TRUE(result.readFailed);
    // The read that failed is the last one asked for, the sink has only what was
    // read before it, and the progress stops at the chunk that asked for it.
    const std::size_t readsMade = (failFrom - HeaderBytes) / wav::FileBufferSize + 1;
    // With the 50000-byte buffer shown by the next test's piece offsets, failing at 55000 gives
    // two reads, 50000 sink bytes and chunksPerRead + 1 texts. Failing at 5000 or 25000 fails the
    // first read, with nothing sent to the sink.
    EXPECT_EQ(reads.size(), readsMade);
    EXPECT_EQ(result.bytes.size(), (readsMade - 1) * wav::FileBufferSize);
    EXPECT_EQ(progress.size(), (readsMade - 1) * chunksPerRead + 1);
  }
}

// Each buffer read goes to the sink as one piece: a file buffer's worth of output
// at 8 bits, half of it at 4 bits, and the rest of the reserved bytes last.
TEST_F(TrackConversion, BytesGoToTheSinkOneBufferReadAtATimeUntilItStops) {
  // At 8 bits, 120000 samples arrive as pieces of 50000, 50000 and 20000; at 4 bits, 60000
  // reserved bytes arrive in pieces of 25000, half a buffer's output.
  const Bytes file = wavFile(rampSamples(120000));
  const ConvertedTrack eight = convert(
      makeTrack({.dataBytes = 120000, .reservedBytes = 120000, .chipFormat = wav::ChipFormat::FpgaSid}),
      file);
  EXPECT_EQ(eight.result, ConversionResult::Converted);
  EXPECT_EQ(eight.pieceOffsets, (std::vector<std::int64_t>{0, 50000, 100000}));
  EXPECT_EQ(eight.bytes.size(), 120000u);

  const ConvertedTrack four =
      convert(makeTrack({.bits = 4, .dataBytes = 120000, .reservedBytes = 60000}), file);
  EXPECT_EQ(four.pieceOffsets, (std::vector<std::int64_t>{0, 25000, 50000}));
  EXPECT_EQ(four.bytes.size(), 60000u);

  // When the sink refuses after two pieces, the result is Stopped, no third read is made, and
  // progress ends at ten texts.
  piecesTaken = 2;
  const ConvertedTrack stopped = convert(
      makeTrack({.dataBytes = 120000, .reservedBytes = 120000, .chipFormat = wav::ChipFormat::FpgaSid}),
      file);
  EXPECT_EQ(stopped.result, ConversionResult::Stopped);
  EXPECT_EQ(stopped.pieceOffsets, (std::vector<std::int64_t>{0, 50000}));
  EXPECT_EQ(reads.size(), 2u);
  EXPECT_EQ(progress.size(), 10u);
}

}  // namespace
}  // namespace convert
