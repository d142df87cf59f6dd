// SPDX-License-Identifier: GPL-3.0-or-later
// Headers written by real tools, checked as the converter sees them. Each array
// is the start of the tool's output up to and including the data chunk header
// plus four sample bytes; the data chunk's size field is kept as written.
//
// Made with Python 3.11 `wave`, ffmpeg 5.1 and SoX 14.4.2 (Debian 12):
//   python3: w = wave.open(name, "wb"); w.setnchannels(ch); w.setsampwidth(1);
//            w.setframerate(rate); w.writeframes(...)  (mono 7819 Hz 20 frames,
//            stereo 11728 Hz 10 frames)
//   ffmpeg -f lavfi -i sine=frequency=440:sample_rate=7819 -t 0.01 -c:a pcm_u8 ff_mono_7819.wav
//   ffmpeg -f lavfi -i sine=frequency=440:sample_rate=11728 -t 0.01 -ac 2 -c:a pcm_u8 ff_stereo_11728.wav
//   ffmpeg -f lavfi -i sine=frequency=440:sample_rate=5864 -t 0.01 -c:a pcm_u8 -f wav pipe:1 >
//     ff_pipe_5864.wav
//   sox -n -r 7867 -c 1 -b 8 -e unsigned-integer sox_mono_7867.wav synth 0.005 sine 440
//   sox -n -r 5864 -c 2 -b 8 -e unsigned-integer sox_stereo_5864.wav synth 0.005 sine 440
//   sox -n -r 7819 -c 1 -b 8 -e unsigned-integer -t wav - synth 2 sine 440 | cat > sox_pipe_7819.wav
//   sox -n -r 11728 -c 2 -b 8 -e unsigned-integer -t wav - synth 1 sine 440 | cat > sox_pipe_11728.wav
// ffmpeg puts a LIST chunk (its ISFT tag) before the data chunk. Neither tool can
// seek back in a pipe to fill in the sizes: ffmpeg leaves FFFFFFFF, sox the
// largest multiple of 4096 below 2 GiB (7FFFF000, RIFF size 7FFFF024).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "support/memory_files.h"
#include "wav/track_summary.h"
#include "wav/wav_check.h"
#include "wav/wav_format.h"

namespace {

// As in a run: the first track decides the standard.
wav::StandardChoice choiceOf(int track) {
  return track == 1 ? wav::StandardChoice::FromThisFile : wav::StandardChoice::Given;
}

using testing_support::Bytes;

const Bytes PythonWaveMono7819{
    0x52, 0x49, 0x46, 0x46, 0x38, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20,
    0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x8b, 0x1e, 0x00, 0x00, 0x8b, 0x1e, 0x00, 0x00,
    0x01, 0x00, 0x08, 0x00, 0x64, 0x61, 0x74, 0x61, 0x14, 0x00, 0x00, 0x00, 0x80, 0x81, 0x82, 0x83,
};

const Bytes PythonWaveStereo11728{
    0x52, 0x49, 0x46, 0x46, 0x38, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20,
    0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0xd0, 0x2d, 0x00, 0x00, 0xa0, 0x5b, 0x00, 0x00,
    0x02, 0x00, 0x08, 0x00, 0x64, 0x61, 0x74, 0x61, 0x14, 0x00, 0x00, 0x00, 0x80, 0x81, 0x82, 0x83,
};

const Bytes FfmpegMono7819{
    0x52, 0x49, 0x46, 0x46, 0x94, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20, 0x10,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x8b, 0x1e, 0x00, 0x00, 0x8b, 0x1e, 0x00, 0x00, 0x01, 0x00,
    0x08, 0x00, 0x4c, 0x49, 0x53, 0x54, 0x1a, 0x00, 0x00, 0x00, 0x49, 0x4e, 0x46, 0x4f, 0x49, 0x53, 0x46,
    0x54, 0x0e, 0x00, 0x00, 0x00, 0x4c, 0x61, 0x76, 0x66, 0x35, 0x39, 0x2e, 0x32, 0x37, 0x2e, 0x31, 0x30,
    0x30, 0x00, 0x64, 0x61, 0x74, 0x61, 0x4e, 0x00, 0x00, 0x00, 0x80, 0x85, 0x8a, 0x8d,
};

const Bytes FfmpegStereo11728{
    0x52, 0x49, 0x46, 0x46, 0x30, 0x01, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20, 0x10,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0xd0, 0x2d, 0x00, 0x00, 0xa0, 0x5b, 0x00, 0x00, 0x02, 0x00,
    0x08, 0x00, 0x4c, 0x49, 0x53, 0x54, 0x1a, 0x00, 0x00, 0x00, 0x49, 0x4e, 0x46, 0x4f, 0x49, 0x53, 0x46,
    0x54, 0x0e, 0x00, 0x00, 0x00, 0x4c, 0x61, 0x76, 0x66, 0x35, 0x39, 0x2e, 0x32, 0x37, 0x2e, 0x31, 0x30,
    0x30, 0x00, 0x64, 0x61, 0x74, 0x61, 0xea, 0x00, 0x00, 0x00, 0x80, 0x80, 0x82, 0x82,
};

const Bytes FfmpegPipeMono5864{
    0x52, 0x49, 0x46, 0x46, 0xff, 0xff, 0xff, 0xff, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20, 0x10,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0xe8, 0x16, 0x00, 0x00, 0xe8, 0x16, 0x00, 0x00, 0x01, 0x00,
    0x08, 0x00, 0x4c, 0x49, 0x53, 0x54, 0x1a, 0x00, 0x00, 0x00, 0x49, 0x4e, 0x46, 0x4f, 0x49, 0x53, 0x46,
    0x54, 0x0e, 0x00, 0x00, 0x00, 0x4c, 0x61, 0x76, 0x66, 0x35, 0x39, 0x2e, 0x32, 0x37, 0x2e, 0x31, 0x30,
    0x30, 0x00, 0x64, 0x61, 0x74, 0x61, 0xff, 0xff, 0xff, 0xff, 0x80, 0x87, 0x8c, 0x8f,
};

const Bytes SoxMono7867{
    0x52, 0x49, 0x46, 0x46, 0x4c, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20,
    0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0xbb, 0x1e, 0x00, 0x00, 0xbb, 0x1e, 0x00, 0x00,
    0x01, 0x00, 0x08, 0x00, 0x64, 0x61, 0x74, 0x61, 0x27, 0x00, 0x00, 0x00, 0x82, 0x9f, 0xba, 0xce,
};

const Bytes SoxStereo5864{
    0x52, 0x49, 0x46, 0x46, 0x5e, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20,
    0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0xe8, 0x16, 0x00, 0x00, 0xd0, 0x2d, 0x00, 0x00,
    0x02, 0x00, 0x08, 0x00, 0x64, 0x61, 0x74, 0x61, 0x3a, 0x00, 0x00, 0x00, 0x84, 0x84, 0xa8, 0xa8,
};

const Bytes SoxPipeMono7819{
    0x52, 0x49, 0x46, 0x46, 0x24, 0xf0, 0xff, 0x7f, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20,
    0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x8b, 0x1e, 0x00, 0x00, 0x8b, 0x1e, 0x00, 0x00,
    0x01, 0x00, 0x08, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0xf0, 0xff, 0x7f, 0x83, 0x9e, 0xba, 0xce,
};

const Bytes SoxPipeStereo11728{
    0x52, 0x49, 0x46, 0x46, 0x24, 0xf0, 0xff, 0x7f, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74, 0x20,
    0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0xd0, 0x2d, 0x00, 0x00, 0xa0, 0x5b, 0x00, 0x00,
    0x02, 0x00, 0x08, 0x00, 0x64, 0x61, 0x74, 0x61, 0x00, 0xf0, 0xff, 0x7f, 0x82, 0x83, 0x94, 0x94,
};

struct ToolCase {
  const char* name;
  const Bytes& header;
  // Sample bytes of the recording beyond the four kept in the fixture; they are
  // appended as silence so that the file is as long as the tool wrote it.
  std::size_t moreSamples;
  int track;
  float channels;
  float rate;
  std::int64_t dataOffset;
  std::int64_t dataChunkSize;
  float seconds;
  wav::VideoStandard standard;
};

// Written to a file, a tool's data size is what the file holds (or, for the
// headers cut short here, more). Written to a pipe, the placeholder size gives
// way to the bytes actually there, so that the playing time is the recording's.
TEST(ToolHeaders, PassWithTheirDataOffsetSizeAndPlayingTime) {
  using wav::VideoStandard;
  const ToolCase cases[] = {
      {"python wave mono 7819", PythonWaveMono7819, 0, 1, 1, 7819, 44, 20, 0, VideoStandard::Pal},
      {"python wave stereo 11728", PythonWaveStereo11728, 0, 1, 2, 11728, 44, 20, 0, VideoStandard::Pal},
      {"ffmpeg mono 7819", FfmpegMono7819, 0, 1, 1, 7819, 78, 78, 0, VideoStandard::Pal},
      {"ffmpeg stereo 11728", FfmpegStereo11728, 0, 1, 2, 11728, 78, 234, 0, VideoStandard::Pal},
      {"sox mono 7867", SoxMono7867, 0, 1, 1, 7867, 44, 39, 0, VideoStandard::Ntsc},
      {"sox stereo 5864", SoxStereo5864, 0, 2, 2, 5864, 44, 58, 0, VideoStandard::Pal},
      {"ffmpeg to a pipe, as cut", FfmpegPipeMono5864, 0, 1, 1, 5864, 78, 4, 0, VideoStandard::Pal},
      {"ffmpeg to a pipe, 2 s mono 5864", FfmpegPipeMono5864, 11724, 1, 1, 5864, 78, 11728, 2,
       VideoStandard::Pal},
      {"sox to a pipe, 2 s mono 7819", SoxPipeMono7819, 15634, 1, 1, 7819, 44, 15638, 2, VideoStandard::Pal},
      {"sox to a pipe, 1 s stereo 11728", SoxPipeStereo11728, 23452, 1, 2, 11728, 44, 23456, 1,
       VideoStandard::Pal},
  };
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.header;
    bytes.resize(bytes.size() + c.moreSamples, 0x80);
    std::array<std::uint8_t, wav::FileBufferSize> buffer{};
    testing_support::MemoryReadableFile file(bytes);
    VideoStandard standard = VideoStandard::Pal;
    wav::TrackRecord record;
    const wav::CheckResult result = wav::checkTrack(file, choiceOf(c.track), buffer, standard, record);
    EXPECT_EQ(result.failure, wav::CheckFailure::None);
    EXPECT_TRUE(result.dataChunkFound);
    EXPECT_EQ(result.dataChunkSize, c.dataChunkSize);
    EXPECT_EQ(record.dataOffset, c.dataOffset);
    EXPECT_EQ(record.channels, c.channels);
    EXPECT_EQ(record.sampleRate, c.rate);
    EXPECT_EQ(record.bits, 8.0f);
    EXPECT_EQ(standard, c.standard);
    // The offset points right behind the data chunk's header.
    const auto tag = bytes.begin() + static_cast<std::ptrdiff_t>(record.dataOffset) - 8;
    EXPECT_EQ(std::string(tag, tag + 4), "data");
    wav::setPlayingTime(record, result.dataChunkSize);
    EXPECT_EQ(record.seconds, c.seconds);
  }
}

struct WrittenCase {
  const char* name;
  const Bytes& tool;
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint32_t dataBytes;
};

// The header the program writes (prepared tracks, extracted tracks, examples,
// tests) is the one Python and SoX write for the same samples, byte for byte;
// like SoX, it counts the pad byte after an odd data chunk in the RIFF size.
TEST(ToolHeaders, CanonicalHeaderIsTheOneToolsWrite) {
  const WrittenCase cases[] = {
      {"sox mono 7867, an odd data size", SoxMono7867, 1, 7867, 39},
      {"python wave mono 7819", PythonWaveMono7819, 1, 7819, 20},
      {"python wave stereo 11728", PythonWaveStereo11728, 2, 11728, 20},
      {"sox stereo 5864", SoxStereo5864, 2, 5864, 58},
      {"sox to a pipe, stereo 11728", SoxPipeStereo11728, 2, 11728, 0x7FFFF000},
  };
  constexpr std::uint16_t Bits = 8;
  for (const WrittenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const wav::CanonicalHeader header = wav::canonicalHeader(c.channels, c.rate, Bits, c.dataBytes);
    EXPECT_EQ(Bytes(header.begin(), header.end()), Bytes(c.tool.begin(), c.tool.begin() + header.size()));
  }
}

// The whole file ends in the pad byte after an odd count of samples, which the
// RIFF size counts and the data size leaves out; the check reads back the
// samples alone.
TEST(ToolHeaders, AWholeFileEndsInThePadByteThatTheCheckLeavesOut) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{38}, std::size_t{39}}) {
    SCOPED_TRACE(count);
    Bytes samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::uint8_t>(0x80 + i);
    const Bytes bytes = wav::canonicalWavFile(1, 7867, 8, samples);
    const std::size_t padded = count + count % 2;
    ASSERT_EQ(bytes.size(), wav::CanonicalHeaderSize + padded);
    EXPECT_EQ(wav::readU32(bytes, wav::RiffSizeOffset), bytes.size() - wav::ChunkHeaderSize);
    EXPECT_EQ(wav::readU32(bytes, wav::DataSizeOffset), count);
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), bytes.begin() + wav::CanonicalHeaderSize));
    if (padded != count) {
      EXPECT_EQ(bytes.back(), 0);
    }
    if (count == 0) continue;  // no samples: refused for that, not for the layout

    std::array<std::uint8_t, wav::FileBufferSize> buffer{};
    testing_support::MemoryReadableFile file(bytes);
    wav::VideoStandard standard = wav::VideoStandard::Pal;
    wav::TrackRecord record;
    const wav::CheckResult result =
        wav::checkTrack(file, wav::StandardChoice::FromThisFile, buffer, standard, record);
    EXPECT_EQ(result.failure, wav::CheckFailure::None);
    EXPECT_EQ(result.dataChunkSize, static_cast<std::int64_t>(count));
    EXPECT_EQ(record.dataOffset, static_cast<std::int64_t>(wav::CanonicalHeaderSize));
  }
}

// The largest data a canonical file can hold keeps its RIFF size, pad byte
// included, inside the 32-bit field.
TEST(ToolHeaders, TheLargestCanonicalDataFitsTheRiffSizeWithItsPadByte) {
  const wav::CanonicalHeader header = wav::canonicalHeader(1, 7819, 8, wav::MaxCanonicalDataBytes);
  EXPECT_EQ(wav::readU32(header, wav::RiffSizeOffset), 0xFFFFFFFEu);
  EXPECT_EQ(wav::paddedDataSize(wav::MaxCanonicalDataBytes), wav::MaxCanonicalDataBytes);
}

}  // namespace
