// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/image_listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "reu/reu_image.h"
#include "rules/c64_rules.h"
#include "support/memory_files.h"

namespace {

using testing_support::Bytes;
using testing_support::MemoryFileSystem;

constexpr std::size_t ImageBytes = static_cast<std::size_t>(rules::ImageSize);

struct PlannedTrack {
  std::string name;
  float channels;
  float rate;
  float bits;
  std::int32_t dataBytes;
  wav::ChipFormat format;
};

// Writes an image as the run does, through reu::ReuImage, and leaves it in
// `files` under `path` for reading.
void writeImage(MemoryFileSystem& files, const std::string& path, wav::VideoStandard standard,
                const std::vector<PlannedTrack>& planned) {
  wav::TrackTable table;
  table.trackCount = static_cast<int>(planned.size());
  for (int i = 1; i <= table.trackCount; ++i) {
    const PlannedTrack& p = planned[static_cast<std::size_t>(i - 1)];
    wav::TrackRecord& record = table[i];
    record.displayName =
        (p.name + std::string(wav::DisplayNameLength, ' ')).substr(0, wav::DisplayNameLength);
    record.channels = p.channels;
    record.sampleRate = p.rate;
    record.bits = p.bits;
    record.dataBytes = p.dataBytes;
    record.reservedBytes = p.dataBytes;
    record.chipFormat = p.bits == 8 ? p.format : wav::ChipFormat::None;
  }
  reu::ReuImage image;
  ASSERT_FALSE(image.create(std::move(files.createFile(path).file)));
  ASSERT_FALSE(image.writeDirectory(table, standard));
  for (int i = 1; i <= table.trackCount; ++i) {
    const Bytes data(static_cast<std::size_t>(table[i].dataBytes), static_cast<std::uint8_t>(0x40 + i));
    ASSERT_FALSE(image.writeTrackData(0, data, table[i].reservedBytes));
    ASSERT_FALSE(image.endTrack(table[i].reservedBytes));
  }
  ASSERT_FALSE(image.finish());
  files.files[path] = files.images.at(path).bytes;
  ASSERT_EQ(files.files[path].size(), ImageBytes);
}

// Every kind of track a PAL image holds: mono and stereo, 8 and 4 bits, each
// table, and a name longer than its column.
const std::vector<PlannedTrack> MixedPal = {
    {"Intro", 1, 15638, 8, 47'014, wav::ChipFormat::Sid6581},
    {"A stereo name that is cut", 2, 11728, 8, 46'912, wav::ChipFormat::Sid8580And6581},
    {"Drums", 1, 5864, 4, 14'660, wav::ChipFormat::None},
    {"FPGA", 1, 7819, 8, 938'280, wav::ChipFormat::FpgaSid},
};
const std::vector<PlannedTrack> Ntsc = {
    {"Night", 1, 15734, 8, 15'734, wav::ChipFormat::Sid8580},
    {"Day", 2, 7867, 8, 31'468, wav::ChipFormat::Sid6581And8580},
};

// A disk where some files open but every read of them fails, and the system
// names why; it has no words for any other failure.
struct FilesWithFailingReads : MemoryFileSystem {
  fileio::Opened<fileio::ReadableFile> openForReading(const std::string& path) override {
    if (!failingReads.contains(path)) return MemoryFileSystem::openForReading(path);
    opened.push_back(path);
    return std::make_unique<testing_support::MemoryReadableFile>(files.at(path), 0);
  }
  std::string lastFailureReason() const override {
    return failingReads.contains(opened.back()) ? "Input/output error" : "";
  }
  std::set<std::string> failingReads;
};

class ImageListing : public ::testing::Test {
 protected:
  void SetUp() override {
    writeImage(files, "/m/TUNEKITE_6581.reu", wav::VideoStandard::Pal, MixedPal);
    writeImage(files, "/m/TUNEKITE_8580.reu", wav::VideoStandard::Ntsc, Ntsc);
  }
  FilesWithFailingReads files;
};

TEST_F(ImageListing, ShowsEveryTrackAndTheFreeRoomOfEachImage) {
  const run::ListingOutcome outcome =
      run::listImages({"/m/TUNEKITE_6581.reu", "/m/TUNEKITE_8580.reu"}, false, files);
  EXPECT_EQ(outcome.status, run::ExitStatus::Success);
  EXPECT_TRUE(outcome.errors.empty());
  // 47014 bytes at 15638 Hz are 3.006 s: cut, not rounded, as the dialogue does.
  // Stereo plays half as long as its bytes, 4 bits twice as long. The free room
  // is told at the lowest and highest rate of the image's own standard.
  EXPECT_EQ(outcome.out,
            "/m/TUNEKITE_6581.reu: TUNEKITE REU image, 4 tracks\n"
            " # Name            Time  Sound    Rate Hz    Format    Start  Length      Bytes\n"
            " 1 Intro           00:03 8 mono   15638 PAL  6581      0002C0 00B7A6     47,014\n"
            " 2 A stereo name t 00:02 8 stereo 11728 PAL  8580+6581 00BA66 00B740     46,912\n"
            " 3 Drums           00:05 4 mono    5864 PAL  4-bit     0171A6 003944     14,660\n"
            " 4 FPGA            02:00 8 mono    7819 PAL  FPGASID   01AAEA 0E5128    938,280\n"
            "Used 1,046,866 bytes, free 15,729,646 bytes\n"
            "The free room plays 44:42 at 5864 Hz, 16:45 at 15638 Hz (8-bit mono)\n"
            "\n"
            "/m/TUNEKITE_8580.reu: TUNEKITE REU image, 2 tracks\n"
            " # Name            Time  Sound    Rate Hz    Format    Start  Length      Bytes\n"
            " 1 Night           00:01 8 mono   15734 NTSC 8580      0002C0 003D76     15,734\n"
            " 2 Day             00:02 8 stereo  7867 NTSC 6581+8580 004036 007AEC     31,468\n"
            "Used 47,202 bytes, free 16,729,310 bytes\n"
            "The free room plays 35:26 at 7867 Hz, 17:43 at 15734 Hz (8-bit mono)\n");
  for (std::size_t start = 0, end; (end = outcome.out.find('\n', start)) != std::string::npos;
       start = end + 1)
    EXPECT_LT(end - start, 80u) << outcome.out.substr(start, end - start);
}

TEST_F(ImageListing, JsonHoldsTheSameFactsInFullForEveryImage) {
  const run::ListingOutcome outcome =
      run::listImages({"/m/TUNEKITE_8580.reu", "/m/TUNEKITE_8580.reu"}, true, files);
  EXPECT_EQ(outcome.status, run::ExitStatus::Success);
  const std::string object =
      "{\"file\":\"/m/TUNEKITE_8580.reu\",\"isImage\":true,\"tracks\":["
      "{\"number\":1,\"name\":\"Night\",\"seconds\":1.000,\"time\":\"00:01\",\"stereo\":false,\"bits\":8,"
      "\"sampleRate\":15734,\"standard\":\"NTSC\",\"format\":\"8580\",\"address\":704,\"length\":15734},"
      "{\"number\":2,\"name\":\"Day\",\"seconds\":2.000,\"time\":\"00:02\",\"stereo\":true,\"bits\":8,"
      "\"sampleRate\":7867,\"standard\":\"NTSC\",\"format\":\"6581+8580\",\"address\":16438,\"length\":31468}"
      "],"
      "\"usedBytes\":47202,\"freeBytes\":16729310,\"faults\":[]}";
  EXPECT_EQ(outcome.out, "[\n" + object + ",\n" + object + "\n]\n");

  // The long name in full, where the table cuts it; the exact playing time to
  // the millisecond, where the table cuts it to whole seconds (47,014 bytes at
  // 15638 Hz are 3.0064 s; 4 bits hold two samples a byte).
  const std::string pal = run::listImages({"/m/TUNEKITE_6581.reu"}, true, files).out;
  EXPECT_NE(pal.find("\"seconds\":3.006,\"time\":\"00:03\""), std::string::npos) << pal;
  EXPECT_NE(pal.find("\"seconds\":5.000,\"time\":\"00:05\",\"stereo\":false,\"bits\":4"), std::string::npos)
      << pal;
  EXPECT_NE(pal.find("\"name\":\"A stereo name that is cut\""), std::string::npos) << pal;
  EXPECT_NE(pal.find("\"bits\":4,\"sampleRate\":5864,\"standard\":\"PAL\",\"format\":\"4-bit\""),
            std::string::npos)
      << pal;
}

TEST_F(ImageListing, DamageIsToldLineByLineAndFailsTheListing) {
  struct Case {
    std::string what;
    std::uint64_t offset;  // of the byte changed
    std::size_t size;      // of the file after the change
  };
  const Case cases[] = {
      {"a byte after the last track", ImageBytes - 1, ImageBytes},
      {"the file cut short", 0, ImageBytes / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes& bytes = files.files["/m/damaged.reu"] = files.files["/m/TUNEKITE_8580.reu"];
    if (c.offset) bytes[c.offset] = 0x55;
    bytes.resize(c.size);
    fileio::Opened<fileio::ReadableFile> opened = files.openForReading("/m/damaged.reu");
    const reu::ImageReading reading = reu::readImage(*opened.file);
    ASSERT_TRUE(reading.isImage);
    ASSERT_FALSE(reading.faults.empty());

    const run::ListingOutcome outcome =
        run::listImages({"/m/TUNEKITE_8580.reu", "/m/damaged.reu"}, false, files);
    EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
    EXPECT_TRUE(outcome.errors.empty());
    // The tracks are still shown; the faults follow the footer, one line each.
    std::string faults;
    for (const std::string& fault : reading.faults) faults += fault + "\n";
    EXPECT_NE(outcome.out.find("/m/damaged.reu: TUNEKITE REU image, 2 tracks\n"), std::string::npos);
    EXPECT_TRUE(outcome.out.ends_with(" Hz (8-bit mono)\n" + faults)) << outcome.out;

    const std::string json = run::listImages({"/m/damaged.reu"}, true, files).out;
    EXPECT_NE(json.find("\"faults\":[\"" + reading.faults.front() + "\""), std::string::npos) << json;
  }
}

TEST_F(ImageListing, AFileThatIsNoImageOrCannotBeOpenedFailsTheListingAndTheRestIsStillListed) {
  files.files["/m/notes.reu"] = {'h', 'e', 'l', 'l', 'o'};
  files.openFailures["/m/locked.reu"] = fileio::FailureCode::PermissionDenied;
  files.files["/m/bad.reu"] = files.files["/m/TUNEKITE_6581.reu"];
  files.failingReads.insert("/m/bad.reu");
  const run::ListingOutcome outcome = run::listImages(
      {"/m/notes.reu", "/m/missing.reu", "/m/locked.reu", "/m/bad.reu", "/m/TUNEKITE_8580.reu"}, false,
      files);
  EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
  // The system's words where it has them (the memory disk has none for opening).
  EXPECT_EQ(outcome.errors,
            (std::vector<std::string>{"/m/missing.reu: File not found", "/m/locked.reu: Permission denied",
                                      "/m/bad.reu: could not be read: Input/output error"}));
  // One line for the file that is no image, then the image after it.
  const std::size_t firstLineEnd = outcome.out.find('\n');
  EXPECT_TRUE(outcome.out.starts_with("/m/notes.reu: not a TUNEKITE REU image")) << outcome.out;
  EXPECT_EQ(outcome.out.substr(firstLineEnd, 2), "\n\n");
  EXPECT_EQ(outcome.out.substr(firstLineEnd + 2).find("/m/TUNEKITE_8580.reu: TUNEKITE REU image, 2 tracks\n"),
            0u)
      << outcome.out;

  const std::string json = run::listImages({"/m/notes.reu"}, true, files).out;
  EXPECT_TRUE(json.starts_with("[\n{\"file\":\"/m/notes.reu\",\"isImage\":false,\"faults\":[\"")) << json;
  EXPECT_TRUE(json.ends_with("\"]}\n]\n")) << json;
}

// What an image of another writer, or a damaged one, may hold and the writer
// never does: a rate code that names no rate, a format code that names no table,
// a name that JSON must escape, a path longer than a line.
TEST(ImageListingText, ReadingsNoImageOfThisProgramHoldsAreStillShownWithinTheLine) {
  reu::ImageReading reading;
  reading.isImage = true;
  reu::StoredTrack track;
  track.number = 14;
  track.name = "Say \"hi\" \\ ok";
  track.address = 0xFFFF00;
  track.length = 0x100;
  track.sampleRate = 0;
  track.format = wav::ChipFormat::None;
  reading.tracks = {track};
  reading.usedBytes = 16'776'512;
  reading.faults = {"track 14 ends past the image"};
  const std::string path =
      "/a/folder/with/a/very/long/name/that/goes/on/and/on/" + std::string(40, 'x') + ".reu";
  EXPECT_EQ(run::listingText(path, reading),
            "...on/xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.reu: TUNEKITE REU image, 1 track\n"
            " # Name            Time  Sound    Rate Hz    Format    Start  Length      Bytes\n"
            "14 Say \"hi\" \\ ok   --:-- 8 mono       ? PAL  ?         FFFF00 000100        256\n"
            "Used 16,776,512 bytes, free 0 bytes\n"
            "The free room plays 00:00 at 5864 Hz, 00:00 at 15638 Hz (8-bit mono)\n"
            "track 14 ends past the image\n");
  EXPECT_EQ(
      run::listingJson("a\"b\x01\xff.reu", reading),
      "{\"file\":\"a\\\"b\\u0001\xef\xbf\xbd.reu\",\"isImage\":true,\"tracks\":["
      "{\"number\":14,\"name\":\"Say \\\"hi\\\" \\\\ ok\",\"seconds\":null,\"time\":null,\"stereo\":false,"
      "\"bits\":8,\"sampleRate\":null,\"standard\":\"PAL\",\"format\":null,\"address\":16776960,"
      "\"length\":256}],\"usedBytes\":16776512,\"freeBytes\":0,\"faults\":[\"track 14 ends past the "
      "image\"]}");

  const reu::ImageReading notAnImage{false, {}, {"not a TUNEKITE REU image"}, 0, 0};
  EXPECT_EQ(run::listingText("a.wav", notAnImage), "a.wav: not a TUNEKITE REU image\n");
}

// JSON gives the exact playing time, rounded to the millisecond; the table keeps
// the dialogue's whole seconds, cut.
TEST(ImageListingText, JsonSecondsAreExactToTheMillisecond) {
  struct Case {
    std::int64_t length;
    bool stereo;
    int bits;
    int rate;
    std::string seconds;
    std::string time;
  };
  const Case cases[] = {
      {225'187, false, 8, 7819, "28.800", "00:28"},  // 28.79997 s
      {19'991, true, 8, 7819, "1.278", "00:01"},     // an odd stereo length
      {777, false, 4, 5864, "0.265", "00:00"},       // two samples a byte
      {1, false, 8, 15734, "0.000", "00:00"},       {15'638 * 3'700, false, 8, 15638, "3700.000", "61:40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    reu::ImageReading reading;
    reading.isImage = true;
    reu::StoredTrack track;
    track.number = 1;
    track.address = reu::DataStart;
    track.length = c.length;
    track.stereo = c.stereo;
    track.bits = c.bits;
    track.sampleRate = c.rate;
    reading.tracks = {track};
    const std::string json = run::listingJson("a.reu", reading);
    EXPECT_NE(json.find("\"seconds\":" + c.seconds + ",\"time\":\"" + c.time + "\""), std::string::npos)
        << json;
  }
}

}  // namespace
