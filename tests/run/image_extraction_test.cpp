// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/image_extraction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "convert/sample_tables.h"
#include "run/run_flow.h"
#include "support/fake_terminal.h"
#include "support/memory_files.h"
#include "support/wav_files.h"
#include "wav/wav_format.h"

namespace {

using convert::SampleTableKind;
using test_support::rampSamples;
using test_support::wavFile;
using test_support::WavFormat;
using testing_support::Bytes;
using testing_support::MemoryFileSystem;

const std::string Left(console::KeyLeft);
const std::string Enter(console::KeyEnter);
const std::string OutFolder = "/out";

// How a track's samples come back from the image.
enum class Restored {
  Exactly,   // the linear table
  HighBits,  // 4 bits: the input's high four bits at the middle of the step
  Middle,    // Mahoney: the middle of the inputs that share the input's table value
};

struct TrackCase {
  WavFormat format;
  std::size_t samples;
  Restored restored = Restored::Exactly;
  // For Middle: the table of the first and the second channel.
  SampleTableKind first = SampleTableKind::Mahoney6581_256;
  SampleTableKind second = SampleTableKind::Mahoney6581_256;
};

// The input a track's file holds: a ramp from a start of its own, so that every
// input value occurs and no two tracks are alike.
Bytes inputOf(int track, const TrackCase& c) {
  return rampSamples(c.samples, static_cast<std::uint8_t>(37 * track));
}

// The middle of the inputs a..b that `kind` maps to the same value as `input`.
std::uint8_t middleOfGroup(SampleTableKind kind, std::uint8_t input) {
  convert::SampleTable table;
  convert::loadSampleTable(table, 0, kind);
  const convert::ChannelTable& values = table.channels[0];
  int first = input;
  int last = input;
  while (first > 0 && values[first - 1] == values[input]) --first;
  while (last < 255 && values[last + 1] == values[input]) ++last;
  return static_cast<std::uint8_t>((first + last + 1) / 2);
}

std::uint8_t expectedSample(const TrackCase& c, std::size_t position, std::uint8_t input) {
  switch (c.restored) {
    case Restored::Exactly:
      return input;
    case Restored::HighBits:
      return static_cast<std::uint8_t>((input & 0xF0) + 8);
    case Restored::Middle:
      return middleOfGroup(c.format.channels == 2 && position % 2 == 1 ? c.second : c.first, input);
  }
  return 0;
}

class ImageExtraction : public ::testing::Test {
 protected:
  // Converts the tracks into an image the way a person would, with `keys` for
  // the dialogue, and leaves the image among the files to read; returns its path.
  std::string makeImage(const std::vector<TrackCase>& tracks, std::vector<std::string> keys) {
    std::vector<std::string> arguments;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      const int track = static_cast<int>(i) + 1;
      arguments.push_back("/m/t" + std::to_string(track) + ".wav");
      files.files[arguments.back()] = wavFile(tracks[i].format, inputOf(track, tracks[i]));
    }
    return makeImage(arguments, std::move(keys));
  }

  std::string makeImage(const std::vector<std::string>& arguments, std::vector<std::string> keys) {
    test_support::FakeTerminal terminal(std::move(keys));
    console::Console console(terminal);
    const run::ExitStatus status = run::runConverter(arguments, console, files).status;
    EXPECT_EQ(status, run::ExitStatus::Success);
    EXPECT_EQ(files.images.size(), 1u);
    if (files.images.empty()) return {};
    const std::string path = files.images.begin()->first;
    files.files[path] = files.images.begin()->second.bytes;
    files.images.clear();
    return path;
  }

  MemoryFileSystem files;
};

void expectWav(const Bytes& file, const TrackCase& c, const Bytes& input) {
  ASSERT_GE(file.size(), wav::CanonicalHeaderSize);
  EXPECT_EQ(wav::readU16(file, wav::ChannelsOffset), c.format.channels);
  EXPECT_EQ(wav::readU32(file, wav::SampleRateOffset), c.format.sampleRate);
  EXPECT_EQ(wav::readU16(file, wav::BitsOffset), 8);
  const std::size_t dataBytes = wav::readU32(file, wav::DataSizeOffset);
  // An odd count is followed by the pad byte, which the RIFF size counts.
  ASSERT_EQ(wav::paddedDataSize(dataBytes), file.size() - wav::CanonicalHeaderSize);
  EXPECT_EQ(wav::readU32(file, wav::RiffSizeOffset), file.size() - wav::ChunkHeaderSize);
  if (dataBytes % 2 != 0) {
    EXPECT_EQ(file.back(), 0);
  }
  // A 4-bit track of an odd count ends in a byte that held one lone sample;
  // it comes back as two.
  const std::size_t expectedCount =
      c.restored == Restored::HighBits ? (input.size() + 1) / 2 * 2 : input.size();
  ASSERT_EQ(dataBytes, expectedCount);
  for (std::size_t i = 0; i < input.size(); ++i) {
    ASSERT_EQ(file[wav::CanonicalHeaderSize + i], expectedSample(c, i, input[i])) << "sample " << i;
  }
}

TEST_F(ImageExtraction, EveryTrackComesBackAsAWavFileOfItsSamples) {
  using K = SampleTableKind;
  const TrackCase linear{{15638, 1, 8}, 1000};
  const TrackCase fourBits{{7819, 1, 8}, 1001, Restored::HighBits};
  const struct {
    const char* name;
    std::vector<TrackCase> tracks;
    std::vector<std::string> keys;
  } cases[] = {
      {"mono, linear", {linear}, {"3", "x"}},
      {"4 bits, an odd count", {fourBits}, {Left, Enter, "x"}},
      {"stereo 8580 + 6581 and a mono track on the first chip",
       {{{11728, 2, 8}, 2000, Restored::Middle, K::Mahoney8580_256, K::Mahoney6581_256},
        {{11728, 1, 8}, 700, Restored::Middle, K::Mahoney8580_256}},
       {"5", "x"}},
      {"stereo 6581 + 8580",
       {{{7819, 2, 8}, 1000, Restored::Middle, K::Mahoney6581_256, K::Mahoney8580_256}},
       {"4", "x"}},
      {"a resolution for each track",
       {{{15638, 1, 8}, 600, Restored::Middle, K::Mahoney6581_64},
        {{15638, 1, 8}, 600, Restored::Middle, K::Mahoney8580_128}},
       {"6", "1", "3", "2", "2", "x"}},
      {"an alignment byte before a stereo track", {{{15638, 1, 8}, 1001}, {{11728, 2, 8}, 1000}}, {"3", "x"}},
      {"14 tracks", std::vector<TrackCase>(14, TrackCase{{15638, 1, 8}, 301}), {"3", "x"}},
      {"NTSC, with a 4-bit track",
       {{{15734, 1, 8}, 999}, {{7867, 1, 8}, 800, Restored::HighBits}},
       {Left, Enter, "3", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files = MemoryFileSystem();
    const std::string image = makeImage(c.tracks, c.keys);
    const run::ExtractionOutcome outcome = run::extractImage(image, OutFolder, files);

    EXPECT_EQ(outcome.status, run::ExitStatus::Success);
    EXPECT_TRUE(outcome.errors.empty());
    ASSERT_EQ(outcome.written.size(), c.tracks.size());
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
      const int track = static_cast<int>(i) + 1;
      SCOPED_TRACE(outcome.written[i]);
      EXPECT_EQ(outcome.written[i], OutFolder + "/" + (track < 10 ? "0" : "") + std::to_string(track) + " t" +
                                        std::to_string(track) + ".wav");
      const MemoryFileSystem::Image& written = files.images[outcome.written[i]];
      EXPECT_TRUE(written.committed);
      expectWav(written.bytes, c.tracks[i], inputOf(track, c.tracks[i]));
    }
  }
}

// Characters some file system refuses become "_"; a track without a name is
// its number alone. A folder that ends in a separator gets no second one.
TEST_F(ImageExtraction, FileNamesAreTheTrackNumberAndAName) {
  const std::vector<std::string> dropped = {"/m/What: a*b?.wav", "/m/.wav", "/m/x<y>\"z.wav"};
  for (const std::string& path : dropped) files.files[path] = wavFile({15638, 1, 8}, rampSamples(100));
  const std::string image = makeImage(dropped, {"3", "x"});

  const run::ExtractionOutcome outcome = run::extractImage(image, "/out/", files);
  EXPECT_EQ(outcome.written,
            (std::vector<std::string>{"/out/01 What_ a_b_.wav", "/out/02.wav", "/out/03 x_y__z.wav"}));
}

// A name that stands, or may stand (it cannot be opened for another reason
// than that it is missing), gets the next free number; the file under it stays.
TEST_F(ImageExtraction, ATakenNameGetsANumberAndTheFileThereStays) {
  const std::string image = makeImage({TrackCase{{15638, 1, 8}, 100}}, {"3", "x"});
  const Bytes existing = {1, 2, 3};
  files.files["/out/01 t1.wav"] = existing;
  files.openFailures["/out/01 t1_2.wav"] = fileio::FailureCode::PermissionDenied;

  const run::ExtractionOutcome outcome = run::extractImage(image, OutFolder, files);
  EXPECT_EQ(outcome.status, run::ExitStatus::Success);
  EXPECT_EQ(outcome.written, std::vector<std::string>{"/out/01 t1_3.wav"});
  EXPECT_EQ(files.files["/out/01 t1.wav"], existing);
  EXPECT_EQ(files.images.count("/out/01 t1.wav"), 0u);
  EXPECT_TRUE(files.images["/out/01 t1_3.wav"].committed);
}

// The image being read may stand in the folder under the very name a track
// would get, however the system spells it: the track takes the next number and
// the image stays as it is.
TEST_F(ImageExtraction, ATrackNeverLandsOnTheImageItIsReadFrom) {
  const std::string made = makeImage({TrackCase{{15638, 1, 8}, 100}}, {"3", "x"});
  const Bytes bytes = files.files[made];
  for (const std::string& spelled : {std::string("/out/01 t1.wav"), std::string("/out/01 T1.WAV")}) {
    SCOPED_TRACE(spelled);
    MemoryFileSystem each;
    each.files[spelled] = bytes;
    // Windows names one file whatever the case of its letters.
    if (spelled != "/out/01 t1.wav") each.sameFiles["/out/01 t1.wav"] = spelled;
    const run::ExtractionOutcome outcome = run::extractImage(spelled, OutFolder, each);
    EXPECT_EQ(outcome.status, run::ExitStatus::Success);
    EXPECT_EQ(outcome.written, std::vector<std::string>{"/out/01 t1_2.wav"});
    EXPECT_EQ(each.files[spelled], bytes);
    EXPECT_FALSE(each.images["/out/01 t1.wav"].committed);
  }
}

TEST_F(ImageExtraction, ADamagedImageWritesNothingAndSaysWhy) {
  const struct {
    const char* name;
    std::function<void(Bytes&)> damage;
  } cases[] = {
      {"cut short", [](Bytes& image) { image.resize(image.size() / 2); }},
      {"a byte after the last track", [](Bytes& image) { image[image.size() - 1] = 1; }},
      {"no image at all",
       [](Bytes& image) {
         image = wavFile({15638, 1, 8}, rampSamples(100));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    files = MemoryFileSystem();
    const std::string image = makeImage({TrackCase{{15638, 1, 8}, 100}}, {"3", "x"});
    c.damage(files.files[image]);

    const run::ExtractionOutcome outcome = run::extractImage(image, OutFolder, files);
    EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
    EXPECT_TRUE(outcome.written.empty());
    EXPECT_TRUE(files.images.empty());
    ASSERT_FALSE(outcome.errors.empty());
    for (const std::string& line : outcome.errors) {
      EXPECT_TRUE(line.starts_with(image + ": ")) << line;
      EXPECT_GT(line.size(), image.size() + 2) << line;
    }
  }
}

TEST_F(ImageExtraction, AMissingImageIsRefusedWithTheReason) {
  const run::ExtractionOutcome outcome = run::extractImage("/m/gone.reu", OutFolder, files);
  EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
  EXPECT_EQ(outcome.errors, std::vector<std::string>{"/m/gone.reu: File not found"});
  EXPECT_TRUE(files.images.empty());
}

// A file system on which the named files cannot be created.
class RefusingFileSystem : public MemoryFileSystem {
 public:
  std::set<std::string> refused;

  fileio::Opened<fileio::NewFile> createNewFile(const std::string& path) override {
    if (refused.contains(path)) return fileio::FailureCode::PathFileAccessError;
    return MemoryFileSystem::createNewFile(path);
  }
  std::string lastFailureReason() const override { return "No space left on device"; }
};

TEST_F(ImageExtraction, AFileThatCannotBeWrittenIsReportedAndTheOthersAreWritten) {
  const std::string image =
      makeImage({TrackCase{{15638, 1, 8}, 100}, TrackCase{{15638, 1, 8}, 200}}, {"3", "x"});
  RefusingFileSystem refusing;
  refusing.files = files.files;
  refusing.refused = {"/out/01 t1.wav"};

  const run::ExtractionOutcome outcome = run::extractImage(image, OutFolder, refusing);
  EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
  EXPECT_EQ(outcome.errors,
            std::vector<std::string>{"/out/01 t1.wav was not written: No space left on device"});
  EXPECT_EQ(outcome.written, std::vector<std::string>{"/out/02 t2.wav"});
  EXPECT_TRUE(refusing.images["/out/02 t2.wav"].committed);
  EXPECT_EQ(refusing.images.count("/out/01 t1.wav"), 0u);
}

// A file system on which a file takes the name of the one being written just
// after its name was looked up, as another program might.
class RacingFileSystem : public MemoryFileSystem {
 public:
  fileio::Opened<fileio::NewFile> createNewFile(const std::string& path) override {
    fileio::Opened<fileio::NewFile> created = MemoryFileSystem::createNewFile(path);
    files[path] = {7, 7, 7};
    return created;
  }
};

// A name is free only when the system says so, and stays the file that stands
// there up to the last moment: a look-up that fails and a file that appears
// after it both leave the track unwritten and every file as it was.
TEST_F(ImageExtraction, ANameThatCannotBeLookedUpOrIsTakenMeanwhileIsNotWrittenTo) {
  const std::string image = makeImage({TrackCase{{15638, 1, 8}, 100}}, {"3", "x"});

  MemoryFileSystem failing;
  failing.files = files.files;
  failing.failedLookUps["/out/01 t1.wav"] = "Input/output error";
  RacingFileSystem racing;
  racing.files = files.files;
  const struct {
    const char* what;
    MemoryFileSystem& files;
    std::string error;
    std::map<std::string, Bytes> afterwards;
  } cases[] = {
      {"look-up failed", failing, "/out/01 t1.wav was not written: Input/output error", files.files},
      {"taken meanwhile", racing, "/out/01 t1.wav was not written: File exists",
       [&] {
         std::map<std::string, Bytes> after = files.files;
         after["/out/01 t1.wav"] = {7, 7, 7};
         return after;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const run::ExtractionOutcome outcome = run::extractImage(image, OutFolder, c.files);
    EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
    EXPECT_EQ(outcome.errors, std::vector<std::string>{c.error});
    EXPECT_TRUE(outcome.written.empty());
    EXPECT_EQ(c.files.files, c.afterwards);
    for (const auto& [path, written] : c.files.images) EXPECT_FALSE(written.committed) << path;
  }
}

// The folder named another way than the file that stands there: the name is
// taken all the same.
TEST_F(ImageExtraction, ANameTakenUnderAnotherSpellingGetsANumber) {
  const std::string image = makeImage({TrackCase{{15638, 1, 8}, 100}}, {"3", "x"});
  files.files["/out/./01 t1.wav"] = {1, 2, 3};
  files.sameFiles["/out/01 t1.wav"] = "/out/./01 t1.wav";
  files.folders["/out/01 t1_2.wav"] = fileio::FolderState::Writable;

  const run::ExtractionOutcome outcome = run::extractImage(image, OutFolder, files);
  EXPECT_EQ(outcome.status, run::ExitStatus::Success);
  EXPECT_EQ(outcome.written, std::vector<std::string>{"/out/01 t1_3.wav"});
  EXPECT_EQ(files.files["/out/./01 t1.wav"], (Bytes{1, 2, 3}));
  EXPECT_EQ(files.images.count("/out/01 t1.wav"), 0u);
  EXPECT_TRUE(files.images["/out/01 t1_3.wav"].committed);
}

}  // namespace
