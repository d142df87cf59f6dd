// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav/wav_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/memory_files.h"
#include "wav/refusal_texts.h"

namespace {

// As in a run: the first track decides the standard.
wav::StandardChoice choiceOf(int track) {
  // For track 1, the check takes the standard from this file's rate; every later track is checked
  // against the standard passed in.
  return track == 1 ? wav::StandardChoice::FromThisFile : wav::StandardChoice::Given;
}

using testing_support::Bytes;
using testing_support::MemoryReadableFile;
using wav::CheckFailure;
using wav::VideoStandard;

// Little-endian: low byte first.
void putU16(Bytes& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Four bytes, least significant first.
void putU32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Copies exactly four characters and no terminator.
void putTag(Bytes& bytes, const char* tag) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(tag[i]));
}

// The size field and the bytes written may differ, to model odd chunks with a pad byte and sizes
// that claim more or less than follows.
struct Chunk {
  const char* tag;
  std::uint32_t size;        // the size field as written
  std::size_t contentBytes;  // bytes actually following the header
};

// A wave file as a writer would lay it out. The fmt chunk holds the 16 standard
// bytes and then `fmtExtension`, `before` chunks come between it and the data
// chunk, and the data chunk claims `dataSize` bytes but holds `sampleBytes`.
struct WaveLayout {
  // The defaults give the 44-byte canonical file, mono 11728 Hz 8 bit with four samples, which
  // every success case in HeaderCases expects to read back.
  std::int32_t rate = 11728;
  std::uint16_t channels = 1;
  std::uint16_t bits = 8;
  std::uint16_t formatTag = 1;
  Bytes fmtExtension{};
  std::vector<Chunk> before{};
  std::uint32_t dataSize = 4;
  std::size_t sampleBytes = 4;
  bool withData = true;
};

// In the canonical layout the fmt size sits at offset 16, the format tag at 20, the data header at
// 36 and the samples at 44. An fmt extension or the `before` chunks push the data header back by
// their byte counts.
Bytes build(const WaveLayout& layout) {
  Bytes bytes;
  putTag(bytes, "RIFF");
  putU32(bytes, 0);  // the RIFF size is never read
  putTag(bytes, "WAVE");
  putTag(bytes, "fmt ");
  // The fmt size counts the extension, so an extended fmt chunk is laid out in full.
  putU32(bytes, static_cast<std::uint32_t>(16 + layout.fmtExtension.size()));
  putU16(bytes, layout.formatTag);
  putU16(bytes, layout.channels);
  putU32(bytes, static_cast<std::uint32_t>(layout.rate));
  putU32(bytes, static_cast<std::uint32_t>(layout.rate) * layout.channels);
  // Block align is channels * bits / 8, cut to 16 bits.
  putU16(bytes, static_cast<std::uint16_t>(layout.channels * layout.bits / 8));
  putU16(bytes, layout.bits);
  bytes.insert(bytes.end(), layout.fmtExtension.begin(), layout.fmtExtension.end());
  for (const Chunk& chunk : layout.before) {
    putTag(bytes, chunk.tag);
    putU32(bytes, chunk.size);
    // Chunk contents are filled with 0x55; the content count, not the size field, decides how many
    // bytes follow.
    bytes.resize(bytes.size() + chunk.contentBytes, 0x55);
  }
  if (layout.withData) {
    putTag(bytes, "data");
    putU32(bytes, layout.dataSize);
    // 0x80 is the midpoint of unsigned 8-bit samples.
    bytes.resize(bytes.size() + layout.sampleBytes, 0x80);
  }
  return bytes;
}

// The canonical layout with one header field overwritten, to reach one test in
// isolation while the data chunk stays where the search looks.
Bytes canonicalWith(std::size_t offset, std::uint8_t value) {
  // Offsets used: 3 is the last letter of RIFF, 8 the first letter of WAVE, 15 the last letter of
  // "fmt ", 16 and 17 the two low bytes of the fmt size.
  Bytes bytes = build({});
  bytes[offset] = value;
  return bytes;
}

// The standard starts as the one passed in, and checkTrack may replace it.
struct Checked {
  wav::CheckResult result;
  wav::TrackRecord record;
  VideoStandard standard;
};

Checked check(const Bytes& bytes, int track = 1, VideoStandard standard = VideoStandard::Pal) {
  // One buffer serves all calls; each check writes it anew.
  static std::array<std::uint8_t, wav::FileBufferSize> buffer;
  MemoryReadableFile file(bytes);
  Checked checked{{}, {}, standard};
  checked.result = wav::checkTrack(file, choiceOf(track), buffer, checked.standard, checked.record);
  return checked;
}

// The data chunk size is compared only when the chunk was found, the offset only when the check
// passed.
struct HeaderCase {
  const char* name;
  Bytes file;
  CheckFailure failure;
  bool dataChunkFound;
  std::int64_t dataChunkSize;  // checked when found
  std::int64_t dataOffset;     // checked on success
};

std::vector<HeaderCase> headerCases() {
  // 60000 bytes of LIST push the data header past the buffer. The cases near the end imply a
  // 50000-byte buffer: 36 + 8 + 49948 = 49992, so that header ends at 50000, while 49952 makes it
  // straddle 50000.
  const std::uint32_t big = 60000;
  // cbSize 22, 8 valid bits, front centre, the PCM sub-format GUID: 40 bytes of fmt.
  const Bytes extensible{22,   0,    8,    0,    4,    0,    0,    0,    0x01, 0x00, 0x00, 0x00,
                         0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
  // The search starts at offset 36 whatever the fmt size says and steps over chunk headers without
  // pad bytes. An even LIST of 26 puts the data header at 70 and the samples at 78. A LIST of size
  // 3 with four content bytes lands at 47, one short of the tag. Laid-out 18- and 40-byte fmt
  // chunks shift the data tag off that chain. The RIFF tag is tested before the search, while
  // WAVE, "fmt " and the fmt size low byte are tested after it.
  return {
      {"canonical", build({.dataSize = 20, .sampleBytes = 20}), CheckFailure::None, true, 20, 44},
      {"even LIST before data", build({.before = {{"LIST", 26, 26}}}), CheckFailure::None, true, 4, 78},
      {"two chunks before data", build({.before = {{"LIST", 4, 4}, {"fact", 4, 4}}}), CheckFailure::None,
       true, 4, 68},
      // A writer pads the odd chunk; the search does not, and lands one byte short.
      {"odd chunk with pad byte", build({.before = {{"LIST", 3, 4}}}), CheckFailure::DataChunkNotFound, false,
       0, 0},
      {"no data chunk", build({.withData = false}), CheckFailure::DataChunkNotFound, false, 0, 0},
      {"RIFF only", Bytes{'R', 'I', 'F', 'F'}, CheckFailure::DataChunkNotFound, false, 0, 0},
      {"shorter than 4 bytes", Bytes{'R', 'I', 'F'}, CheckFailure::NotStandardWave, false, 0, 0},
      {"empty file", Bytes{}, CheckFailure::NotStandardWave, false, 0, 0},
      {"RIFX", canonicalWith(3, 'X'), CheckFailure::NotStandardWave, false, 0, 0},
      // The search comes first: another form type with a data chunk where the
      // search looks is refused only after the size was shown.
      {"other form type", canonicalWith(8, 'A'), CheckFailure::NotStandardWave, true, 4, 0},
      {"fmt tag misspelt", canonicalWith(15, '_'), CheckFailure::NotStandardWave, true, 4, 0},
      {"fmt size 18 laid out", build({.fmtExtension = {0, 0}}), CheckFailure::DataChunkNotFound, false, 0, 0},
      {"extensible fmt laid out", build({.formatTag = 0xFFFE, .fmtExtension = extensible}),
       CheckFailure::DataChunkNotFound, false, 0, 0},
      {"fmt size byte 18", canonicalWith(16, 18), CheckFailure::NotStandardWave, true, 4, 0},
      {"fmt size byte 40", canonicalWith(16, 40), CheckFailure::NotStandardWave, true, 4, 0},
      {"fmt size upper bytes ignored", canonicalWith(17, 1), CheckFailure::None, true, 4, 44},
      {"float format tag 3", build({.formatTag = 3}), CheckFailure::Compressed, true, 4, 0},
      {"extensible tag FFFE", build({.formatTag = 0xFFFE}), CheckFailure::Compressed, true, 4, 0},
      {"ADPCM tag 2 with 4 bits", build({.bits = 4, .formatTag = 2}), CheckFailure::Compressed, true, 4, 0},
      {"3 channels", build({.channels = 3}), CheckFailure::TooManyChannels, true, 4, 0},
      // No channels is refused only once every other test has passed.
      {"0 channels", build({.channels = 0}), CheckFailure::NotStandardWave, true, 4, 0},
      {"0 channels at 8000", build({.rate = 8000, .channels = 0}), CheckFailure::PalRates, true, 4, 0},
      {"0 channels 16 bits 7819", build({.rate = 7819, .channels = 0, .bits = 16}), CheckFailure::Not8Bits,
       true, 4, 0},
      {"16 bits mono 7819", build({.rate = 7819, .bits = 16}), CheckFailure::Not8Bits, true, 4, 0},
      // The rate test comes before the bits test.
      {"16 bits at 44100", build({.rate = 44100, .bits = 16}), CheckFailure::PalRates, true, 4, 0},
      {"3 channels at 44100", build({.rate = 44100, .channels = 3}), CheckFailure::TooManyChannels, true, 4,
       0},
      {"data claims more than the file has", build({.dataSize = 1'000'000, .sampleBytes = 2}),
       CheckFailure::None, true, 1'000'000, 44},
      // From 1 GiB on, a claim the file does not hold is a writer's placeholder:
      // the size is what the file holds after the data offset.
      {"data size FFFFFFFF", build({.dataSize = 0xFFFFFFFF}), CheckFailure::None, true, 4, 44},
      {"data size 80000000", build({.dataSize = 0x80000000}), CheckFailure::None, true, 4, 44},
      {"data size 1 GiB", build({.dataSize = 0x40000000, .sampleBytes = 7}), CheckFailure::None, true, 7, 44},
      {"placeholder with no samples", build({.dataSize = 0x7FFFF000, .sampleBytes = 0}), CheckFailure::None,
       true, 0, 44},
      {"placeholder with a chunk after the samples",
       [] {
         // The six samples plus the ten-byte LIST chunk are the 16 bytes past the offset, and all
         // of them count as the placeholder's data.
         Bytes bytes = build({.dataSize = 0xFFFFFFFF, .sampleBytes = 6});
         bytes.insert(bytes.end(), {'L', 'I', 'S', 'T', 2, 0, 0, 0, 1, 2});
         return bytes;
       }(),
       CheckFailure::None, true, 16, 44},
      {"just under 1 GiB keeps its claim", build({.dataSize = 0x3FFFFFFF}), CheckFailure::None, true,
       1'073'741'823LL, 44},
      {"empty data chunk", build({.dataSize = 0, .sampleBytes = 0}), CheckFailure::None, true, 0, 44},
      // Sizes with the top bit set move the search forward, past the end here.
      {"chunk size 80000000", build({.before = {{"LIST", 0x80000000, 8}}}), CheckFailure::DataChunkNotFound,
       false, 0, 0},
      {"chunk size -8", build({.before = {{"LIST", 0xFFFFFFF8, 8}}}), CheckFailure::DataChunkNotFound, false,
       0, 0},
      {"chunk size -1", build({.before = {{"JUNK", 0xFFFFFFFF, 8}}}), CheckFailure::DataChunkNotFound, false,
       0, 0},
      // Past the buffer the search goes on in the file.
      {"data header past the buffer", build({.before = {{"LIST", big, big}}}), CheckFailure::None, true, 4,
       44 + big + 8},
      {"data header across the buffer end", build({.before = {{"LIST", 49952, 49952}}}), CheckFailure::None,
       true, 4, 50004},
      {"data header ends at the buffer end", build({.before = {{"LIST", 49948, 49948}}}), CheckFailure::None,
       true, 4, 50000},
      {"no data past the buffer", build({.before = {{"LIST", big, big}}, .withData = false}),
       CheckFailure::DataChunkNotFound, false, 0, 0},
  };
}

// Every success case uses the default format, so the record is always mono, 11728 Hz, 8 bit.
TEST(WavCheck, HeaderCases) {
  for (const HeaderCase& c : headerCases()) {
    SCOPED_TRACE(c.name);
    const Checked checked = check(c.file);
    EXPECT_EQ(checked.result.failure, c.failure);
    EXPECT_EQ(checked.result.dataChunkFound, c.dataChunkFound);
    if (c.dataChunkFound) {
      EXPECT_EQ(checked.result.dataChunkSize, c.dataChunkSize);
    }
    if (c.failure == CheckFailure::None) {
      EXPECT_EQ(checked.record.dataOffset, c.dataOffset);
      EXPECT_EQ(checked.record.channels, 1.0f);
      EXPECT_EQ(checked.record.sampleRate, 11728.0f);
      EXPECT_EQ(checked.record.bits, 8.0f);
    }
  }
}

struct RateCase {
  std::int32_t rate;
  std::uint16_t channels;
  CheckFailure failure;
  VideoStandard standard;  // after the check of track 1
};

// PAL takes 15638, 11728, 7819 and 5864 Hz, and NTSC takes 15734 and 7867 Hz. Stereo is refused at
// the top rate of each, with that standard still chosen. Rates of neither standard are reported
// against PAL. The record keeps the rate and channels even when the check fails. The rate field is
// read as signed, so -7819 comes back as -7819.0f.
TEST(WavCheck, RatesAndChannelsOfTrackOne) {
  const RateCase cases[] = {
      {15638, 1, CheckFailure::None, VideoStandard::Pal},
      {11728, 1, CheckFailure::None, VideoStandard::Pal},
      {7819, 1, CheckFailure::None, VideoStandard::Pal},
      {5864, 1, CheckFailure::None, VideoStandard::Pal},
      {15638, 2, CheckFailure::PalStereo, VideoStandard::Pal},
      {11728, 2, CheckFailure::None, VideoStandard::Pal},
      {7819, 2, CheckFailure::None, VideoStandard::Pal},
      {5864, 2, CheckFailure::None, VideoStandard::Pal},
      {15734, 1, CheckFailure::None, VideoStandard::Ntsc},
      {7867, 1, CheckFailure::None, VideoStandard::Ntsc},
      {15734, 2, CheckFailure::NtscStereo, VideoStandard::Ntsc},
      {7867, 2, CheckFailure::None, VideoStandard::Ntsc},
      {44100, 1, CheckFailure::PalRates, VideoStandard::Pal},
      {7820, 1, CheckFailure::PalRates, VideoStandard::Pal},
      {0, 1, CheckFailure::PalRates, VideoStandard::Pal},
      {-7819, 1, CheckFailure::PalRates, VideoStandard::Pal},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
    const Checked checked = check(build({.rate = c.rate, .channels = c.channels}));
    EXPECT_EQ(checked.result.failure, c.failure);
    EXPECT_EQ(checked.standard, c.standard);
    EXPECT_EQ(checked.record.sampleRate, static_cast<float>(c.rate));
    EXPECT_EQ(checked.record.channels, static_cast<float>(c.channels));
  }
}

// Track 2 is refused for a rate of the other standard, and the standard chosen by track 1 stays as
// it was.
TEST(WavCheck, OnlyTrackOneDecidesTheStandard) {
  struct Case {
    std::int32_t firstRate;
    std::int32_t secondRate;
    CheckFailure secondFailure;
    VideoStandard standard;
  };
  const Case cases[] = {
      {7867, 7819, CheckFailure::NtscRates, VideoStandard::Ntsc},
      {15734, 15638, CheckFailure::NtscRates, VideoStandard::Ntsc},
      {7867, 15734, CheckFailure::None, VideoStandard::Ntsc},
      {7819, 7867, CheckFailure::PalRates, VideoStandard::Pal},
      {5864, 15734, CheckFailure::PalRates, VideoStandard::Pal},
      {7819, 15638, CheckFailure::None, VideoStandard::Pal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstRate << " then " << c.secondRate);
    const Checked first = check(build({.rate = c.firstRate}), 1);
    ASSERT_EQ(first.result.failure, CheckFailure::None);
    const Checked second = check(build({.rate = c.secondRate}), 2, first.standard);
    EXPECT_EQ(second.result.failure, c.secondFailure);
    EXPECT_EQ(second.standard, c.standard);
  }
}

TEST(WavCheck, FillsTheBufferWithTheFilePrefixAndZeros) {
  std::array<std::uint8_t, wav::FileBufferSize> buffer;
  // Pre-filling with 0xAA shows that every byte past the file is zeroed, not left as it was.
  buffer.fill(0xAA);
  const Bytes bytes = build({.dataSize = 6, .sampleBytes = 6});
  MemoryReadableFile file(bytes);
  VideoStandard standard = VideoStandard::Pal;
  wav::TrackRecord record;
  ASSERT_EQ(wav::checkTrack(file, wav::StandardChoice::FromThisFile, buffer, standard, record).failure,
            CheckFailure::None);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin()));
  EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(bytes.size()), buffer.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

// The two offsets make either the first read of the file's prefix fail, or only the later read
// beyond the buffer. Either way the result is a read error with no data chunk found, although the
// file holds one.
TEST(WavCheck, AFailingReadIsReportedAsSuch) {
  const std::uint32_t big = 60000;
  const Bytes bytes = build({.before = {{"LIST", big, big}}});
  struct Case {
    const char* name;
    std::uint64_t failReadsFrom;
  };
  const Case cases[] = {{"prefix read", 100}, {"header read past the buffer", wav::FileBufferSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::uint8_t, wav::FileBufferSize> buffer{};
    MemoryReadableFile file(bytes, c.failReadsFrom);
    VideoStandard standard = VideoStandard::Pal;
    wav::TrackRecord record;
    const wav::CheckResult result =
        wav::checkTrack(file, wav::StandardChoice::FromThisFile, buffer, standard, record);
    EXPECT_EQ(result.failure, CheckFailure::ReadError);
    EXPECT_FALSE(result.dataChunkFound);
  }
}

// A broken recording: RIFF, then zeros, which read as one empty chunk header
// after another. Past the buffer the search reads the file in growing blocks,
// not one header per read.
TEST(WavCheck, ARunOfEmptyChunkHeadersIsReadInBlocks) {
  // Zeros after RIFF read as 8-byte headers of size zero, a chain from offset 36.
  constexpr std::size_t Length = 3'000'000;
  Bytes zeros(Length, 0);
  std::copy_n("RIFF", 4, zeros.begin());
  Bytes withData = zeros;
  // On the chain of 8-byte steps from offset 36, near the end of the file.
  const std::size_t dataHeader = 36 + 8 * 370'000;
  // 36 + 8 * 370000 = 2960036, on the chain near the 3000000-byte end.
  std::copy_n("data\x04\0\0\0", 8, withData.begin() + static_cast<std::ptrdiff_t>(dataHeader));
  struct Case {
    const char* name;
    const Bytes& file;
    CheckFailure failure;
  };
  const Case cases[] = {{"no data chunk", zeros, CheckFailure::DataChunkNotFound},
                        {"data chunk at the end", withData, CheckFailure::NotStandardWave}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::uint8_t, wav::FileBufferSize> buffer{};
    MemoryReadableFile file(c.file);
    VideoStandard standard = VideoStandard::Pal;
    wav::TrackRecord record;
    const wav::CheckResult result =
        wav::checkTrack(file, wav::StandardChoice::FromThisFile, buffer, standard, record);
    // With no "WAVE" form type, a found data chunk is still refused as not standard, after its
    // size and offset were filled in.
    EXPECT_EQ(result.failure, c.failure);
    if (c.failure != CheckFailure::DataChunkNotFound) {
      EXPECT_EQ(result.dataChunkSize, 4);
      EXPECT_EQ(record.dataOffset, static_cast<std::int64_t>(dataHeader + 8));
    }
    // 370,000 headers past the buffer; a dozen growing blocks cover them.
    EXPECT_LT(file.reads, 20);
  }
}

// A sparse file of 1 TiB: RIFF at the start, then a hole, then data from
// DataFrom on, with a data chunk header on the chain of empty headers.
class SparseFile : public fileio::ReadableFile {
 public:
  // 1 TiB long; data starts at 2^39, a multiple of 8, so 2^39 + 36 is on the chain of empty
  // headers from 36.
  static constexpr std::uint64_t Length = std::uint64_t{1} << 40;
  static constexpr std::uint64_t DataFrom = std::uint64_t{1} << 39;
  static constexpr std::uint64_t DataHeader = DataFrom + 36;  // 36 + 8k: on the chain from offset 36

  std::uint64_t length() const override { return Length; }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // Reads stop at the end of the file; the returned count is the number of bytes filled.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), Length - offset));
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t at = offset + i;
      into[i] = byteAt(at);
      // Only bytes between the buffer's end and DataFrom count, so the first read of the prefix
      // into the buffer does not add to the count.
      if (at >= wav::FileBufferSize && at < DataFrom) ++holeBytesRead;
    }
    return count;
  }
  // Any offset from 4 up to DataFrom reports DataFrom as the next data, so the search may jump
  // there. Elsewhere the offset itself is returned, meaning data is already there.
  std::uint64_t nextDataAt(std::uint64_t offset) override {
    if (offset >= 4 && offset < DataFrom) return DataFrom;
    return offset;
  }
  std::uint64_t holeBytesRead = 0;

 private:
  // RIFF at 0 to 3, the data header at DataHeader, zeros everywhere else.
  static std::uint8_t byteAt(std::uint64_t at) {
    static const std::string header = std::string("data\x04\0\0\0", 8);
    if (at < 4) return static_cast<std::uint8_t>("RIFF"[at]);
    if (at >= DataHeader && at < DataHeader + 8) return static_cast<std::uint8_t>(header[at - DataHeader]);
    return 0;
  }
};

TEST(WavCheck, TheHoleOfASparseFileIsCrossedWithoutReadingIt) {
  std::array<std::uint8_t, wav::FileBufferSize> buffer{};
  SparseFile file;
  VideoStandard standard = VideoStandard::Pal;
  wav::TrackRecord record;
  const wav::CheckResult result =
      wav::checkTrack(file, wav::StandardChoice::FromThisFile, buffer, standard, record);
  EXPECT_TRUE(result.dataChunkFound);
  EXPECT_EQ(result.dataChunkSize, 4);
  // The data chunk is found at 2^39 + 36, with its samples 8 bytes further on.
  EXPECT_EQ(record.dataOffset, static_cast<std::int64_t>(SparseFile::DataHeader + 8));
  // At most the few bytes of the header that straddles the hole's end.
  EXPECT_LT(file.holeBytesRead, 8u);
}

// Track 2's offset of 78 does not overwrite track 1's 44; each record holds its own.
TEST(WavCheck, EachTrackKeepsItsOwnDataOffset) {
  const Checked canonical = check(build({}), 1);
  const Checked withList = check(build({.before = {{"LIST", 26, 26}}}), 2, canonical.standard);
  EXPECT_EQ(canonical.record.dataOffset, 44);
  EXPECT_EQ(withList.record.dataOffset, 78);
}

// The items of a line as they appear on screen (all lines here fit 80 columns).
std::string joined(const wav::PrintLine& line) {
  // Each item already holds its own spaces, so nothing goes between them.
  std::string text;
  for (const std::string& item : line) text += item;
  return text;
}

// `clears` is whether the message clears the screen first; each line is compared as its joined
// text.
struct MessageCase {
  CheckFailure failure;
  bool clears;
  std::vector<std::string> lines;
};

// The missing data chunk names the file as name plus extension on a second line and keeps the
// screen. None and ReadError give no lines at all.
TEST(WavCheck, FailureMessages) {
  wav::TrackRecord record;
  record.fileName = "03 Mein Lied";
  record.extension = ".wav";
  const MessageCase cases[] = {
      {CheckFailure::NotStandardWave, true, {"Eingabedatei ist keine Standard-Wave-Datei !"}},
      {CheckFailure::DataChunkNotFound,
       false,
       {"Fehler: data-Feld nicht gefunden in der Datei", "03 Mein Lied.wav"}},
      {CheckFailure::Compressed,
       true,
       {"Wavedatei ist komprimiert und kann von diesem Programm", "nicht verarbeitet werden !"}},
      {CheckFailure::TooManyChannels,
       true,
       {"Wavedatei hat mehr als 2 Kanaele und kann von diesem", "Programm nicht verarbeitet werden !"}},
      {CheckFailure::PalRates,
       true,
       {"Es werden nur folgende Sampleraten fuer PAL unterstuetzt:", " 15638 , 11728 , 7819 , 5864 "}},
      {CheckFailure::NtscRates,
       true,
       {"Es werden nur folgende Sampleraten fuer NTSC unterstuetzt: 15734 , 7867 "}},
      {CheckFailure::PalStereo,
       true,
       {"Stereo ist mit einer Samplerate von 15638 nicht moeglich !",
        "Unterstuetze Sampleraten: 11728 , 7819 , 5864 "}},
      {CheckFailure::NtscStereo,
       true,
       {"Stereo ist mit einer Samplerate von 15734 nicht moeglich !", "Unterstuetze Samplerate: 7867 "}},
      {CheckFailure::Not8Bits, true, {"Es werden nur Wavedateien mit 8 Bits/Sample unterstuetzt !"}},
      {CheckFailure::None, false, {}},
      {CheckFailure::ReadError, false, {}},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    const wav::FailureMessage message = wav::failureMessage(c.failure, record);
    EXPECT_EQ(message.clearsScreen, c.clears);
    std::vector<std::string> lines;
    for (const wav::PrintLine& line : message.lines) lines.push_back(joined(line));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(WavCheck, RatesInMessagesAreNumberItems) {
  // The PalRates message is built from an empty record. Each rate is its own item padded with a
  // space on each side, with every comma a separate item.
  const wav::FailureMessage message = wav::failureMessage(CheckFailure::PalRates, {});
  ASSERT_EQ(message.lines.size(), 2u);
  EXPECT_EQ(message.lines[1], (wav::PrintLine{" 15638 ", ",", " 11728 ", ",", " 7819 ", ",", " 5864 "}));
}

}  // namespace
