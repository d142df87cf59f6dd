// SPDX-License-Identifier: GPL-3.0-or-later
#include "reu/reu_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "rules/c64_rules.h"
#include "support/memory_files.h"

namespace {

using testing_support::Bytes;
using testing_support::MemoryFileSystem;

// Tests reu::ReuImage, which writes an image of rules::ImageSize bytes: a 16-byte header, fifteen
// 16-byte directory slots, 32-byte track info records from 256, and track data from 704 on. Each
// test drives the call order the run flow uses (create, writeDirectory, writeTrackData in pieces
// plus endTrack per track, then finish) into an in-memory file system or a FaultyImage. It then
// reads the bytes back slot by slot against the planned table. A WriteStatus is empty on success.
// The failure tests check that only the first failure is reported, after which the image is either
// lost or kept waiting for a commit.
constexpr std::size_t ImageBytes = static_cast<std::size_t>(rules::ImageSize);
// Every created image is stored under Folder plus its file name, and BuiltImage::image looks it up
// with the same prefix.
const std::string Folder = "C:\\Musik\\";

// reservedBytes is the room the image gives the track; it is one more than dataBytes when an
// alignment byte follows the data.
struct PlannedTrack {
  std::string name;
  float channels = 1;
  float rate = 7819;
  float bits = 8;
  std::int32_t dataBytes = 0;
  std::int32_t reservedBytes = 0;
  wav::ChipFormat chipFormat = wav::ChipFormat::Sid6581;
};

// TrackTable is indexed from 1, so record i comes from planned[i - 1]. The name is padded with
// spaces and then cut to 29 characters: "Intro" becomes "Intro" plus 24 spaces, and longer names
// are truncated.
wav::TrackTable tableOf(const std::vector<PlannedTrack>& planned) {
  wav::TrackTable tracks;
  tracks.trackCount = static_cast<int>(planned.size());
  for (int i = 1; i <= tracks.trackCount; ++i) {
    const PlannedTrack& p = planned[static_cast<std::size_t>(i - 1)];
    wav::TrackRecord& record = tracks[i];
    record.displayName = (p.name + std::string(29, ' ')).substr(0, 29);
    record.channels = p.channels;
    record.sampleRate = p.rate;
    record.bits = p.bits;
    record.dataBytes = p.dataBytes;
    record.reservedBytes = p.reservedBytes;
    record.chipFormat = p.chipFormat;
    // Only 8-bit tracks get Levels256; 4-bit tracks get None.
    record.mahoneyResolution = p.bits == 8 ? wav::MahoneyResolution::Levels256 : wav::MahoneyResolution::None;
  }
  return tracks;
}

// What the conversion hands over: whole blocks, so a few bytes more than the slot.
Bytes convertedBytes(int track, std::size_t count) {
  Bytes bytes(count);
  // The pattern i * 31 + track * 7 + 1, truncated to 8 bits, differs between tracks, so bytes
  // written at another track's address or offset show up as a mismatch.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + track * 7 + 1);
  return bytes;
}

// The image must not write these extra bytes. The next track's bytes, or the zero check after the
// last track, would catch any that land past a slot.
constexpr std::size_t ExtraConverted = 5;

// Statuses are kept in call order: create, directory, one per track, then finish, so two tracks
// give five.
struct BuiltImage {
  MemoryFileSystem files;
  std::vector<Bytes> trackData;  // as handed over, per track
  std::vector<reu::WriteStatus> statuses;

  // at throws when no file of that name was created, so a wrong output name fails the test here.
  const MemoryFileSystem::Image& image(const std::string& name = "TUNEKITE_6581.reu") const {
    return files.images.at(Folder + name);
  }
};

// A whole track in one piece, then its end; the first failure is the one reported.
reu::WriteStatus writeTrack(reu::ReuImage& image, const Bytes& bytes, std::int32_t reservedBytes) {
  const reu::WriteStatus piece = image.writeTrackData(0, bytes, reservedBytes);
  // endTrack runs even after a refused piece, so a lost image must try nothing here either.
  const reu::WriteStatus end = image.endTrack(reservedBytes);
  return piece ? piece : end;
}

// The conversion hands over a track in pieces of this many bytes.
constexpr std::size_t PieceBytes = 50'000;

// Runs the whole image sequence the way the run flow does.
void build(BuiltImage& built, const wav::TrackTable& tracks,
           wav::VideoStandard standard = wav::VideoStandard::Pal, const std::string& suffix = "_6581") {
  reu::ReuImage image;
  // The file comes from the in-memory file system under the name outputFileName gives the suffix.
  built.statuses.push_back(image.create(built.files.createFile(Folder + reu::outputFileName(suffix)).file));
  built.statuses.push_back(image.writeDirectory(tracks, standard));
  for (int i = 1; i <= tracks.trackCount; ++i) {
    built.trackData.push_back(
        convertedBytes(i, static_cast<std::size_t>(tracks[i].reservedBytes) + ExtraConverted));
    // One status per track: the first its pieces or its end reported.
    const Bytes& data = built.trackData.back();
    reu::WriteStatus status;
    // For 200,005 handed bytes the pieces start at 0, 50,000, 100,000 and 150,000, and a last
    // piece of 5 bytes starts at 200,000.
    for (std::size_t offset = 0; offset < data.size(); offset += PieceBytes) {
      const std::span<const std::uint8_t> piece =
          std::span(data).subspan(offset, std::min(PieceBytes, data.size() - offset));
      const reu::WriteStatus written =
          image.writeTrackData(static_cast<std::int64_t>(offset), piece, tracks[i].reservedBytes);
      // Keeps only the first failure; later pieces are still handed over.
      if (!status) status = written;
    }
    const reu::WriteStatus ended = image.endTrack(tracks[i].reservedBytes);
    built.statuses.push_back(status ? status : ended);
  }
  built.statuses.push_back(image.finish());
}

void expectAllOk(const BuiltImage& built) {
  for (std::size_t i = 0; i < built.statuses.size(); ++i) {
    EXPECT_EQ(built.statuses[i], std::nullopt) << "operation " << i;
  }
}

// ---- Reading an image back, as the player would ----

struct DirectorySlot {
  std::string name;  // 10 bytes, or the 16 bytes of a reserved slot
  // start and length are the 3-byte fields at slot offsets 10 and 13; both stay 0 for a reserved
  // slot.
  std::int64_t start = 0;
  std::int64_t length = 0;
  bool reserved = false;
};

// Reads a 3-byte big-endian number, so 00 02 C0 reads as 704; the largest value is 0xFFFFFF.
std::int64_t field(const Bytes& image, std::size_t offset) {
  return (std::int64_t{image[offset]} << 16) | (std::int64_t{image[offset + 1]} << 8) | image[offset + 2];
}

std::string text(const Bytes& image, std::size_t offset, std::size_t length) {
  return std::string(image.begin() + static_cast<std::ptrdiff_t>(offset),
                     image.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// Slots 1 to 15 sit at 16 * slot, that is 0x10 to 0xF0, after the 16-byte header. A slot counts as
// reserved only when all 16 bytes match the text.
std::vector<DirectorySlot> readDirectory(const Bytes& image) {
  std::vector<DirectorySlot> slots;
  for (std::size_t slot = 1; slot <= 15; ++slot) {
    const std::size_t offset = 16 * slot;
    if (text(image, offset, 16) == "reserved entry  ") {
      slots.push_back({text(image, offset, 16), 0, 0, true});
    } else {
      slots.push_back({text(image, offset, 10), field(image, offset + 10), field(image, offset + 13), false});
    }
  }
  return slots;
}

// There is no bounds check; from + count must lie within the image.
Bytes slice(const Bytes& image, std::int64_t from, std::int64_t count) {
  return Bytes(image.begin() + from, image.begin() + from + count);
}

bool allZero(const Bytes& image, std::int64_t from, std::int64_t to) {
  return std::all_of(image.begin() + from, image.begin() + to, [](std::uint8_t b) { return b == 0; });
}

// Reads the whole image back and checks it against what went in: header,
// every directory slot, the information area and every track's bytes, zeros
// everywhere else.
void expectImageHolds(const Bytes& image, const wav::TrackTable& tracks, wav::VideoStandard standard,
                      const std::vector<Bytes>& trackData) {
  // ASSERT stops here on a size mismatch, because every later read indexes without bounds checks.
  ASSERT_EQ(image.size(), ImageBytes);
  EXPECT_EQ(text(image, 0, 16), std::string("TUNEKITE03REUFS\x0F"));
  const std::vector<DirectorySlot> slots = readDirectory(image);
  // address is where the next track must start. It advances by reservedBytes, alignment byte
  // included, not by dataBytes.
  std::int64_t address = reu::DataStart;
  for (int i = 1; i <= 14; ++i) {
    const DirectorySlot& slot = slots[static_cast<std::size_t>(i - 1)];
    // Record i sits at InfoAreaStart + 32 * (i - 1); the records of unused slots must stay all
    // zero.
    const std::int64_t recordAt = reu::InfoAreaStart + 32 * (i - 1);
    if (i > tracks.trackCount) {
      EXPECT_TRUE(slot.reserved) << "slot " << i;
      EXPECT_TRUE(allZero(image, recordAt, recordAt + 32)) << "record " << i;
      continue;
    }
    // The number is zero-padded to two digits and the name padded to 10 bytes, for example "TRACK
    // 07  ".
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    EXPECT_EQ(slot.name, "TRACK " + number + "  ");
    EXPECT_EQ(slot.start, address) << "track " << i;
    EXPECT_EQ(slot.length, tracks[i].dataBytes) << "track " << i;
    const reu::TrackInfoRecord record = reu::buildTrackInfoRecord(tracks[i], standard);
    EXPECT_EQ(slice(image, recordAt, 32), Bytes(record.begin(), record.end())) << "record " << i;
    const Bytes& handed = trackData[static_cast<std::size_t>(i - 1)];
    // Exactly reservedBytes are compared, so any alignment byte must be the next handed byte,
    // while the extra handed bytes are not part of the slot.
    EXPECT_EQ(slice(image, address, tracks[i].reservedBytes), slice(handed, 0, tracks[i].reservedBytes))
        << "track " << i;
    address += tracks[i].reservedBytes;
  }
  // Slot 15 describes the info area itself: start 256 and 448 bytes, which is 14 records of 32.
  EXPECT_EQ(slots[14].name, "TRACKINFOS");
  EXPECT_EQ(slots[14].start, 256);
  EXPECT_EQ(slots[14].length, 448);
  // Zeros must run from the last track's end to the image end, which also catches extra handed
  // bytes written past the last slot.
  EXPECT_TRUE(allZero(image, address, rules::ImageSize)) << "after the last track";
}

// ---- The worked example, byte for byte ----

std::vector<PlannedTrack> twoTrackPlan() {
  // Intro reserves 100,002 bytes for 100,001 data bytes, so the stereo Finale starts at the even
  // address 704 + 100,002 = 100,706 = 0x018962.
  return {{"Intro", 1, 7819, 8, 100'001, 100'002, wav::ChipFormat::Sid6581},
          {"Finale", 2, 11728, 8, 200'000, 200'000, wav::ChipFormat::Sid6581And8580}};
}

void put(Bytes& image, std::size_t offset, const Bytes& bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

void put(Bytes& image, std::size_t offset, const std::string& ascii) {
  put(image, offset, Bytes(ascii.begin(), ascii.end()));
}

// Pads the name codes to 29 bytes with 0x20 and appends the tail, giving a 32-byte record.
Bytes named(Bytes codes, Bytes tail) {
  codes.resize(29, 0x20);
  codes.insert(codes.end(), tail.begin(), tail.end());
  return codes;
}

// Returns -2 if the sizes differ, -1 if the images are equal, and otherwise the first differing
// index, so a failure names a position instead of printing two whole images.
std::int64_t firstDifference(const Bytes& actual, const Bytes& expected) {
  if (actual.size() != expected.size()) return -2;
  const auto mismatch = std::mismatch(actual.begin(), actual.end(), expected.begin());
  return mismatch.first == actual.end() ? -1 : mismatch.first - actual.begin();
}

TEST(ReuImage, WritesTheTwoTrackImageByteForByte) {
  BuiltImage built;
  build(built, tableOf(twoTrackPlan()));
  expectAllOk(built);
  ASSERT_TRUE(built.image().committed);

  Bytes expected(ImageBytes, 0);
  put(expected, 0x000000, std::string("TUNEKITE03REUFS\x0F"));
  put(expected, 0x000010, std::string("TRACK 01  "));
  // Slot 1 has start 0x0002C0 = 704 and length 0x0186A1 = 100,001, the data bytes rather than the
  // reserved bytes.
  put(expected, 0x00001A, Bytes{0x00, 0x02, 0xC0, 0x01, 0x86, 0xA1});
  put(expected, 0x000020, std::string("TRACK 02  "));
  // Slot 2 has start 0x018962 = 100,706 and length 0x030D40 = 200,000.
  put(expected, 0x00002A, Bytes{0x01, 0x89, 0x62, 0x03, 0x0D, 0x40});
  // Slots 3 to 14 occupy 0x30 to 0xE0.
  for (std::size_t slot = 0x30; slot <= 0xE0; slot += 0x10)
    put(expected, slot, std::string("reserved entry  "));
  put(expected, 0x0000F0, std::string("TRACKINFOS"));
  // Slot 15 has start 0x000100 = 256 and length 0x0001C0 = 448.
  put(expected, 0x0000FA, Bytes{0x00, 0x01, 0x00, 0x00, 0x01, 0xC0});
  // The info records go at 0x100 and 0x120. Each holds name codes padded with 0x20 to 29 bytes,
  // then three more bytes.
  put(expected, 0x000100, named({0x49, 0x0E, 0x14, 0x12, 0x0F}, {0x05, 0x08, 0x78}));
  put(expected, 0x000120, named({0x46, 0x09, 0x0E, 0x01, 0x0C, 0x05}, {0x55, 0x08, 0xB7}));
  // Track 1's 100,001 bytes up to 018960, then the alignment byte: the next
  // converted byte of its stream.
  put(expected, 0x0002C0, slice(built.trackData[0], 0, 100'002));
  // Track 2 ends at 0x018962 + 200,000 = 0x0496A2, which is where the zero check below starts.
  put(expected, 0x018962, slice(built.trackData[1], 0, 200'000));
  EXPECT_EQ(firstDifference(built.image().bytes, expected), -1);
  // 0x018961 = 704 + 100,001 is the alignment byte: handed byte 100,001 of track 1, not a zero.
  EXPECT_EQ(built.image().bytes[0x018961], built.trackData[0][100'001]);
  EXPECT_TRUE(allZero(built.image().bytes, 0x0496A2, rules::ImageSize));
}

TEST(ReuImage, ReadsBackEverySectionOfAMixedImage) {
  // Mixes NTSC, four chip formats, a 4-bit track and an alignment byte after the first track.
  const wav::TrackTable tracks = tableOf({
      {"Erster Satz", 1, 15734, 8, 70'001, 70'002, wav::ChipFormat::Sid8580},
      {"Zweiter", 2, 15734, 8, 50'000, 50'000, wav::ChipFormat::Sid8580And6581},
      {"leise", 1, 7867, 4, 33'333, 33'333, wav::ChipFormat::None},
      {"Schluss", 2, 15734, 8, 12'346, 12'346, wav::ChipFormat::FpgaSid},
  });
  BuiltImage built;
  // An empty suffix gives TUNEKITE.reu.
  build(built, tracks, wav::VideoStandard::Ntsc, "");
  expectAllOk(built);
  EXPECT_TRUE(built.image("TUNEKITE.reu").committed);
  expectImageHolds(built.image("TUNEKITE.reu").bytes, tracks, wav::VideoStandard::Ntsc, built.trackData);
}

TEST(ReuImage, OneTrackLeavesSlotsTwoToFourteenReserved) {
  const wav::TrackTable tracks = tableOf({{"Solo", 1, 5864, 4, 1'000, 1'000, wav::ChipFormat::None}});
  BuiltImage built;
  build(built, tracks);
  expectAllOk(built);
  const Bytes& image = built.image().bytes;
  expectImageHolds(image, tracks, wav::VideoStandard::Pal, built.trackData);
  const std::vector<DirectorySlot> slots = readDirectory(image);
  // 13 counts slots 2 to 14; slot 15 holds TRACKINFOS and is not reserved.
  EXPECT_EQ(std::count_if(slots.begin(), slots.end(), [](const DirectorySlot& s) { return s.reserved; }), 13);
  EXPECT_EQ(slots[0].start, 704);
  // Bytes 288 to 704 hold records 2 to 14, which stay zero when only one track exists.
  EXPECT_TRUE(allZero(image, 256 + 32, 704));
}

TEST(ReuImage, FourteenTracksFillEverySlot) {
  std::vector<PlannedTrack> planned;
  for (int i = 1; i <= 14; ++i) {
    // Tracks 3, 6, 9 and 12 are stereo.
    const bool stereo = i % 3 == 0;
    const std::int32_t dataBytes = 1'000 + 111 * i;
    planned.push_back({"Track " + std::to_string(i), stereo ? 2.0f : 1.0f, 11728, 8, dataBytes, dataBytes,
                       wav::ChipFormat::Sid6581And8580});
  }
  // Alignment bytes before every stereo track that would start at an odd address.
  std::int64_t total = 0;
  // Track 1 has 1,111 bytes and track 2 has 1,222, giving a total of 2,333. That total is odd
  // before stereo track 3, so track 2 reserves 1,223 and track 3 starts at 704 + 2,334 = 3,038.
  // Because 704 is even, the parity of the total is the parity of the start address.
  for (std::size_t i = 0; i < planned.size(); ++i) {
    total += planned[i].dataBytes;
    if (i + 1 < planned.size() && planned[i + 1].channels == 2 && total % 2 == 1) {
      ++planned[i].reservedBytes;
      ++total;
    }
  }
  const wav::TrackTable tracks = tableOf(planned);
  BuiltImage built;
  build(built, tracks);
  expectAllOk(built);
  const Bytes& image = built.image().bytes;
  expectImageHolds(image, tracks, wav::VideoStandard::Pal, built.trackData);
  const std::vector<DirectorySlot> slots = readDirectory(image);
  EXPECT_TRUE(std::none_of(slots.begin(), slots.end(), [](const DirectorySlot& s) { return s.reserved; }));
  EXPECT_EQ(slots[0].start, 704);
  const reu::TrackInfoRecord last = reu::buildTrackInfoRecord(tracks[14], wav::VideoStandard::Pal);
  // 672 = 256 + 13 * 32 holds record 14, the last in the info area.
  EXPECT_EQ(slice(image, 672, 32), Bytes(last.begin(), last.end()));
  for (int i = 1; i <= 14; ++i) {
    if (tracks[i].channels == 2) {
      EXPECT_EQ(slots[static_cast<std::size_t>(i - 1)].start % 2, 0) << "track " << i;
    }
  }
}

TEST(ReuImage, DataFillingTheRoomExactlyEndsAtTheLastAddress) {
  const wav::TrackTable tracks =
      tableOf({{"A", 1, 15638, 8, 8'000'000, 8'000'000, wav::ChipFormat::Sid6581},
               {"B", 1, 15638, 8, 8'776'512, 8'776'512, wav::ChipFormat::Sid6581}});
  // 8,000,000 + 8,776,512 = 16,776,512 must be exactly the sample area, so track B's last byte is
  // the image's last byte.
  ASSERT_EQ(tracks[1].reservedBytes + tracks[2].reservedBytes, rules::SampleAreaSize);
  BuiltImage built;
  build(built, tracks);
  expectAllOk(built);
  const Bytes& image = built.image().bytes;
  expectImageHolds(image, tracks, wav::VideoStandard::Pal, built.trackData);
  // 0x2A is slot 2's start field.
  EXPECT_EQ(field(image, 0x2A), 704 + 8'000'000);
  EXPECT_EQ(image[0xFFFFFF], built.trackData[1][8'776'511]);
}

TEST(ReuImage, RefusesATrackThatWouldReachPastTheImage) {
  const wav::TrackTable tracks =
      tableOf({{"A", 1, 15638, 8, 8'000'000, 8'000'000, wav::ChipFormat::Sid6581},
               {"B", 1, 15638, 8, 8'776'513, 8'776'513, wav::ChipFormat::Sid6581}});
  BuiltImage built;
  build(built, tracks);
  ASSERT_EQ(built.statuses.size(), 5u);
  EXPECT_EQ(built.statuses[0], std::nullopt);                               // create
  // writeDirectory sees the table overrun the image and reports it before any track is written.
  EXPECT_EQ(built.statuses[1], fileio::FailureCode::PathFileAccessError);  // directory
  // Reported once: the image is lost, and the later operations try nothing.
  EXPECT_EQ(built.statuses[2], std::nullopt);  // track 1
  EXPECT_EQ(built.statuses[3], std::nullopt);  // track 2
  EXPECT_EQ(built.statuses[4], std::nullopt);  // finish
  EXPECT_FALSE(built.image().committed);
  const Bytes& image = built.image().bytes;
  // The dropped file shows slot 1 named and slot 2 reserved, and it holds no more bytes than the
  // end of track A.
  EXPECT_EQ(readDirectory(image)[0].name, "TRACK 01  ");
  EXPECT_TRUE(readDirectory(image)[1].reserved);
  EXPECT_LE(image.size(), static_cast<std::size_t>(704 + 8'000'000));
}

TEST(ReuImage, NamesTheFileAfterTheFormat) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "TUNEKITE.reu"},
      {"_6581", "TUNEKITE_6581.reu"},
      {"_8580", "TUNEKITE_8580.reu"},
      {"_FPGA", "TUNEKITE_FPGA.reu"},
      {"_6581+8580", "TUNEKITE_6581+8580.reu"},
      {"_8580+6581", "TUNEKITE_8580+6581.reu"},
  };
  // The name is TUNEKITE, then the suffix unchanged (a plus sign included), then .reu.
  for (const auto& [suffix, name] : cases) EXPECT_EQ(reu::outputFileName(suffix), name);
}

// ---- Failures ----

// An image file that fails the writes touching one byte range, or its commit.
class FaultyImage : public fileio::NewFile {
 public:
  // The record outlives the FaultyImage and is held by reference, so the test can inspect it after
  // ReuImage has destroyed the file.
  struct Record {
    Bytes bytes;
    std::int64_t failFrom = -1, failTo = -1;  // writes touching [failFrom, failTo) fail
    bool commitFails = false;
    bool committed = false;
    bool destroyed = false;
    bool failed = false;
    // Counts writeAt calls after the first refused one. The refused call itself is not counted,
    // because the count is taken before failed is set.
    int writesAfterFailure = 0;
  };
  explicit FaultyImage(Record& record) : record_(record) {}
  // Lets the test see the moment ReuImage releases the file.
  ~FaultyImage() override { record_.destroyed = true; }
  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    const auto from = static_cast<std::int64_t>(offset);
    const auto to = from + static_cast<std::int64_t>(bytes.size());
    if (record_.failed) ++record_.writesAfterFailure;
    // This is a half-open overlap test; the defaults of -1 and -1 never overlap a write at a
    // non-negative offset.
    if (from < record_.failTo && to > record_.failFrom) {
      record_.failed = true;
      return false;
    }
    // The buffer grows to the end of each write, with any gap zero-filled, so its size shows the
    // furthest byte written.
    if (record_.bytes.size() < static_cast<std::size_t>(to))
      record_.bytes.resize(static_cast<std::size_t>(to));
    std::copy(bytes.begin(), bytes.end(), record_.bytes.begin() + from);
    return true;
  }
  bool commit() override {
    // A refused commit leaves committed false.
    if (record_.commitFails) return false;
    record_.committed = true;
    return true;
  }

 private:
  Record& record_;
};

// The first failure is reported and loses the image: its file is dropped at
// once (no temporary file waits for the end of the run), and every later
// operation writes nothing and reports nothing, however the person goes on.
TEST(ReuImageFailures, TheFirstFailureLosesTheImageAndIsTheOnlyReport) {
  const wav::TrackTable tracks = tableOf({{"A", 1, 7819, 8, 1'001, 1'002, wav::ChipFormat::Sid6581},
                                          {"B", 2, 7819, 8, 2'000, 2'000, wav::ChipFormat::Sid6581}});
  // With None = -1, no operation index matches and i < None is never true, so the creation-failed
  // case expects every status empty.
  constexpr int None = -1;
  struct Case {
    const char* name;
    std::int64_t failFrom = -1, failTo = -1;
    bool commitFails = false;
    bool creationFailed = false;
    int failingOperation = None;  // 0 create, 2 and 3 the tracks, 4 finish
  };
  const Case cases[] = {
      {.name = "header refused", .failFrom = 0, .failTo = 16, .failingOperation = 0},
      {.name = "track 1 refused", .failFrom = 704 + 500, .failTo = 704 + 501, .failingOperation = 2},
      {.name = "track 2 refused",
       .failFrom = 704 + 1'002 + 10,
       .failTo = 704 + 1'002 + 11,
       .failingOperation = 3},
      {.name = "zero fill refused (a full disk)",
       .failFrom = 704 + 3'002 + 100,
       .failTo = rules::ImageSize,
       .failingOperation = 4},
      // Reported by the run flow as it happened; the image has nothing to add.
      {.name = "creation failed", .creationFailed = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyImage::Record record;
    record.failFrom = c.failFrom;
    record.failTo = c.failTo;
    record.commitFails = c.commitFails;
    reu::ReuImage image;
    std::vector<reu::WriteStatus> statuses;
    std::vector<bool> fileDropped;
    // Records, after each operation, whether the file was already destroyed, which shows that the
    // failing operation drops the file itself.
    auto step = [&](reu::WriteStatus status) {
      statuses.push_back(status);
      fileDropped.push_back(record.destroyed);
    };
    // A null file stands for a creation the run flow already reported.
    step(image.create(c.creationFailed ? nullptr : std::make_unique<FaultyImage>(record)));
    step(image.writeDirectory(tracks, wav::VideoStandard::Pal));
    step(writeTrack(image, convertedBytes(1, 1'010), 1'002));
    step(writeTrack(image, convertedBytes(2, 2'000), 2'000));
    step(image.finish());

    for (int i = 0; i < static_cast<int>(statuses.size()); ++i) {
      SCOPED_TRACE(testing::Message() << "operation " << i);
      const auto index = static_cast<std::size_t>(i);
      if (i == c.failingOperation) {
        EXPECT_EQ(statuses[index], fileio::FailureCode::PathFileAccessError);
        EXPECT_TRUE(fileDropped[index]);
      } else {
        EXPECT_EQ(statuses[index], std::nullopt);
      }
      if (i < c.failingOperation) {
        EXPECT_FALSE(fileDropped[index]);
      }
    }
    // No write is attempted after the first refusal, across all later operations.
    EXPECT_EQ(record.writesAfterFailure, 0);
    EXPECT_TRUE(image.lost());
    EXPECT_FALSE(record.committed);
  }
}

// A refused commit (an emulator holds the older image open) is reported, and
// the finished image waits aside: a later commit only puts it in place, or
// drop gives it up.
TEST(ReuImageFailures, ARefusedCommitKeepsTheFinishedImageForAnotherTry) {
  const wav::TrackTable tracks = tableOf({{"A", 1, 7819, 8, 1'001, 1'002, wav::ChipFormat::Sid6581}});
  for (const bool givenUp : {false, true}) {
    SCOPED_TRACE(givenUp ? "given up" : "tried again");
    FaultyImage::Record record;
    record.commitFails = true;
    reu::ReuImage image;
    ASSERT_EQ(image.create(std::make_unique<FaultyImage>(record)), std::nullopt);
    ASSERT_EQ(image.writeDirectory(tracks, wav::VideoStandard::Pal), std::nullopt);
    ASSERT_EQ(writeTrack(image, convertedBytes(1, 1'010), 1'002), std::nullopt);
    // finish reports the refused commit as PathFileAccessError.
    EXPECT_EQ(image.finish(), fileio::FailureCode::PathFileAccessError);
    EXPECT_EQ(image.commit(), fileio::FailureCode::PathFileAccessError);
    EXPECT_TRUE(image.waitsForCommit());
    EXPECT_FALSE(image.lost());
    EXPECT_FALSE(record.destroyed);
    // The image was completed to full size before the commit was refused.
    EXPECT_EQ(record.bytes.size(), static_cast<std::size_t>(rules::ImageSize));

    record.commitFails = false;
    if (givenUp) {
      // drop releases the file without committing it.
      image.drop();
      EXPECT_TRUE(image.lost());
      EXPECT_TRUE(record.destroyed);
      EXPECT_EQ(image.commit(), std::nullopt) << "a lost image reports nothing more";
      EXPECT_FALSE(record.committed);
    } else {
      EXPECT_EQ(image.commit(), std::nullopt);
      EXPECT_TRUE(record.committed);
      EXPECT_TRUE(record.destroyed);
      EXPECT_FALSE(image.lost());
      // After a successful commit the image holds no file, so a further commit reports
      // BadFileNameOrNumber, unlike a lost image, which reports nothing.
      EXPECT_EQ(image.commit(), fileio::FailureCode::BadFileNameOrNumber);
    }
    EXPECT_FALSE(image.waitsForCommit());
    EXPECT_EQ(record.writesAfterFailure, 0);
  }
}

TEST(ReuImageFailures, AFinishedImageTakesNoFurtherOperations) {
  FaultyImage::Record record;
  reu::ReuImage image;
  ASSERT_EQ(image.create(std::make_unique<FaultyImage>(record)), std::nullopt);
  // A table with zero tracks still gets a directory, and finish commits it.
  ASSERT_EQ(image.writeDirectory(tableOf({}), wav::VideoStandard::Pal), std::nullopt);
  ASSERT_EQ(image.finish(), std::nullopt);
  EXPECT_TRUE(record.committed);
  EXPECT_TRUE(record.destroyed);
  EXPECT_FALSE(image.lost());
  // A finished image reports BadFileNameOrNumber for every later operation instead of staying
  // silent.
  EXPECT_EQ(writeTrack(image, convertedBytes(1, 10), 10), fileio::FailureCode::BadFileNameOrNumber);
  EXPECT_EQ(image.finish(), fileio::FailureCode::BadFileNameOrNumber);
}

TEST(ReuImage, FillsMissingTrackBytesWithZeros) {
  FaultyImage::Record record;
  reu::ReuImage image;
  // No directory is written here, yet the first track still starts at 704.
  ASSERT_EQ(image.create(std::make_unique<FaultyImage>(record)), std::nullopt);
  const Bytes shortData = convertedBytes(1, 10);
  // Only 10 bytes go into a 16-byte slot, so endTrack fills 714 to 720 with zeros.
  EXPECT_EQ(writeTrack(image, shortData, 16), std::nullopt);
  EXPECT_EQ(writeTrack(image, convertedBytes(2, 4), 4), std::nullopt);
  EXPECT_EQ(image.finish(), std::nullopt);
  EXPECT_EQ(slice(record.bytes, 704, 10), shortData);
  EXPECT_TRUE(allZero(record.bytes, 714, 720));
  // Track 2 starts at 704 + 16 = 720, after the filled slot.
  EXPECT_EQ(slice(record.bytes, 720, 4), convertedBytes(2, 4));
}

}  // namespace
