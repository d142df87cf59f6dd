// SPDX-License-Identifier: GPL-3.0-or-later
#include "reu/image_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "planning/track_bytes.h"
#include "reu/image_layout.h"
#include "reu/reu_image.h"
#include "rules/c64_rules.h"
#include "support/memory_files.h"
#include "support/wav_files.h"

namespace {

using testing_support::Bytes;
using testing_support::MemoryFileSystem;
using testing_support::MemoryReadableFile;
using Format = wav::ChipFormat;

constexpr auto Pal = wav::VideoStandard::Pal;
constexpr auto Ntsc = wav::VideoStandard::Ntsc;
// The full image size as a count of bytes, so that a file of that many zeros can be built and must
// still be told apart as no image.
constexpr std::size_t ImageBytes = static_cast<std::size_t>(rules::ImageSize);

// One track as a test plans it; the defaults give a mono 8-bit track at 7819 Hz in Sid6581 format,
// so each case names only what differs.
struct Planned {
  std::string name;
  int channels = 1;
  int rate = 7819;
  int bits = 8;
  std::int32_t dataBytes = 0;
  Format format = Format::Sid6581;
  // The name as the image gives it back; `name` when empty.
  std::string readName{};
};

// The tracks as the planning leaves them: a stereo track starts at an even
// address, so the track before it takes one alignment byte when it ends odd.
wav::TrackTable tableOf(const std::vector<Planned>& planned) {
  // The table is numbered from 1 and the planned list from 0, hence the index i - 1 below.
  wav::TrackTable tracks;
  tracks.trackCount = static_cast<int>(planned.size());
  std::int64_t total = 0;
  for (int i = 1; i <= tracks.trackCount; ++i) {
    const Planned& p = planned[static_cast<std::size_t>(i - 1)];
    wav::TrackRecord& record = tracks[i];
    // The name is padded with spaces and cut to exactly 29 characters: "Intro" gets 24 trailing
    // spaces, and a longer name loses everything past the 29th character.
    record.displayName = (p.name + std::string(29, ' ')).substr(0, 29);
    record.channels = p.channels;
    record.sampleRate = p.rate;
    record.bits = p.bits;
    record.chipFormat = p.format;
    record.dataBytes = p.dataBytes;
    // This is false for the last track, so the last track never takes an alignment byte.
    const bool nextStereo = i < tracks.trackCount && planned[static_cast<std::size_t>(i)].channels == 2;
    // The parity is that of the running total, not of this track's own length. For "Odd" with
    // 1,001 bytes at total 0, followed by stereo "Wide", (0 + 1001) % 2 is 1, so it reserves 1,002
    // and "Wide" starts on an even offset. An odd track followed by a mono track reserves just its
    // data.
    record.reservedBytes = p.dataBytes + ((nextStereo && (total + p.dataBytes) % 2 != 0) ? 1 : 0);
    // The total is the next track's offset from the start of the data, which is what the parity
    // test above reads.
    total += record.reservedBytes;
  }
  return tracks;
}

// Sample bytes that are never zero, so that a byte out of place shows.
Bytes trackBytes(int track, std::size_t count) {
  // 1 + x % 255 lies from 1 to 255, so no byte is zero, and track * 7 makes tracks differ. For
  // track 1, byte 0 is 1 + 7 = 8 and byte 1 is 1 + 38 = 39. A read shifted into the zero bytes
  // after the data therefore shows.
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<std::uint8_t>(1 + (i * 31 + track * 7) % 255);
  return bytes;
}

// The image exactly as the program writes it.
Bytes imageOf(const wav::TrackTable& tracks, wav::VideoStandard standard) {
  // The writer's calls are made in the order it is used: create, writeDirectory, then
  // writeTrackData and endTrack for each track, then finish. Each returns nullopt on success, so
  // any error text fails the EXPECT.
  MemoryFileSystem files;
  reu::ReuImage image;
  EXPECT_EQ(image.create(files.createFile("/TUNEKITE.reu").file), std::nullopt);
  EXPECT_EQ(image.writeDirectory(tracks, standard), std::nullopt);
  for (int i = 1; i <= tracks.trackCount; ++i) {
    const std::int32_t reserved = tracks[i].reservedBytes;
    // The reserved count is written, the alignment byte included, and all of it is nonzero track
    // bytes. The reader must therefore stop at the track's length, not at a zero.
    EXPECT_EQ(image.writeTrackData(0, trackBytes(i, static_cast<std::size_t>(reserved)), reserved),
              std::nullopt);
    EXPECT_EQ(image.endTrack(reserved), std::nullopt);
  }
  EXPECT_EQ(image.finish(), std::nullopt);
  // at() throws if the writer never created the file.
  return files.images.at("/TUNEKITE.reu").bytes;
}

// std::tie gives a tuple of references, so one EXPECT_EQ compares every field and prints both
// sides when any field differs.
auto fieldsOf(const reu::StoredTrack& t) {
  return std::tie(t.number, t.name, t.address, t.length, t.standard, t.stereo, t.bits, t.sampleRate,
                  t.format);
}

// ---- Sound images read back ----

struct SoundCase {
  const char* title;
  std::vector<Planned> tracks;
  wav::VideoStandard standard = Pal;
};

// Every third track (3, 6, 9, 12) is stereo at 11728 Hz with 2,000 × i bytes; the others are mono
// at 15638 Hz with 1,001 × i bytes. Odd mono lengths thus come before stereo tracks and call for
// alignment bytes.
std::vector<Planned> fourteenTracks() {
  std::vector<Planned> tracks;
  for (int i = 1; i <= 14; ++i) {
    const bool stereo = i % 3 == 0;
    tracks.push_back({.name = "Track " + std::to_string(i),
                      .channels = stereo ? 2 : 1,
                      .rate = stereo ? 11728 : 15638,
                      .dataBytes = stereo ? 2'000 * i : 1'001 * i});
  }
  // Index 6 is track 7, made 4-bit without a chip format.
  tracks[6].rate = 5864;
  tracks[6].bits = 4;
  tracks[6].format = Format::None;
  return tracks;
}

// readName holds what the reader gives back where the writer cannot keep a character. As the
// expectations state, the backslash returns as a comma, and the name with UTF-8 bytes and `{|}~
// returns as "Kase". In the odd-stereo case, "Left" (19,991 bytes) is followed by stereo and so
// takes a byte; "Right" ends at total 21,993, odd, but is followed by mono and takes none.
std::vector<SoundCase> soundCases() {
  return {
      {"one mono 8-bit track", {{.name = "Intro", .dataBytes = 31'276}}},
      {"a stereo track after an odd length takes an alignment byte",
       {{.name = "Odd", .dataBytes = 1'001},
        {.name = "Wide",
         .channels = 2,
         .rate = 11728,
         .dataBytes = 2'000,
         .format = Format::Sid6581And8580}}},
      {"stereo tracks of odd length, one before another stereo track, one before a mono track",
       {{.name = "Left", .channels = 2, .rate = 7819, .dataBytes = 19'991},
        {.name = "Right", .channels = 2, .rate = 7819, .dataBytes = 2'001},
        {.name = "Mono", .dataBytes = 10}}},
      {"4-bit", {{.name = "Packed", .rate = 5864, .bits = 4, .dataBytes = 777, .format = Format::None}}},
      {"fourteen tracks", fourteenTracks()},
      {"NTSC",
       {{.name = "Fast", .rate = 15734, .dataBytes = 5'000, .format = Format::FpgaSid},
        {.name = "Slow", .channels = 2, .rate = 7867, .dataBytes = 4'000, .format = Format::Sid8580And6581},
        {.name = "Tiny", .rate = 7867, .bits = 4, .dataBytes = 33, .format = Format::None}},
       Ntsc},
      {"every chip format",
       {{.name = "A", .dataBytes = 10, .format = Format::Sid6581},
        {.name = "B", .dataBytes = 10, .format = Format::Sid8580},
        {.name = "C", .dataBytes = 10, .format = Format::FpgaSid},
        {.name = "D", .dataBytes = 10, .format = Format::Sid6581And8580},
        {.name = "E", .dataBytes = 10, .format = Format::Sid8580And6581},
        {.name = "F", .dataBytes = 10, .format = Format::None}}},
      {"names of every character class",
       {{.name = "abcxyz ABCXYZ 0189", .dataBytes = 1},
        {.name = " !\"#$%&'()*+,-./:;<=>?", .dataBytes = 1},
        {.name = "@[]^_\\", .dataBytes = 1, .readName = "@[]^_,"},
        {.name = "K\xC3\xA4se `{|}~", .dataBytes = 1, .readName = "Kase"},
        {.name = "", .dataBytes = 1}}},
  };
}

// What the reader must give for a planned track at `address`.
reu::StoredTrack expectedTrack(int number, const Planned& p, std::int64_t address,
                               wav::VideoStandard standard) {
  reu::StoredTrack track;
  track.number = number;
  // An empty readName means the name comes back exactly as planned.
  track.name = p.readName.empty() ? p.name : p.readName;
  track.address = address;
  track.length = p.dataBytes;
  track.standard = standard;
  track.stereo = p.channels == 2;
  track.bits = p.bits;
  track.sampleRate = p.rate;
  // A 4-bit track is expected to read back with no chip format, whatever the plan gave it.
  track.format = p.bits == 4 ? Format::None : p.format;
  return track;
}

TEST(ReadImage, ReadsBackEveryFieldOfTheImagesItWrites) {
  for (const SoundCase& c : soundCases()) {
    SCOPED_TRACE(c.title);
    const wav::TrackTable table = tableOf(c.tracks);
    const Bytes image = imageOf(table, c.standard);
    MemoryReadableFile file(image);
    const reu::ImageReading reading = reu::readImage(file);
    EXPECT_TRUE(reading.isImage);
    EXPECT_EQ(reading.faults, std::vector<std::string>{});
    ASSERT_EQ(reading.tracks.size(), c.tracks.size());
    // Each address advances by the reserved bytes, so an alignment byte moves the next track's
    // address while the length stays dataBytes.
    std::int64_t address = reu::DataStart;
    for (int i = 1; i <= table.trackCount; ++i) {
      const reu::StoredTrack& got = reading.tracks[static_cast<std::size_t>(i - 1)];
      const Planned& planned = c.tracks[static_cast<std::size_t>(i - 1)];
      EXPECT_EQ(fieldsOf(got), fieldsOf(expectedTrack(i, planned, address, c.standard))) << "track " << i;
      EXPECT_EQ(reu::readTrackData(file, got), trackBytes(i, static_cast<std::size_t>(planned.dataBytes)))
          << "track " << i;
      address += table[i].reservedBytes;
    }
    // usedBytes runs from the data start to the end of the last reserved bytes, and freeBytes is
    // the rest of the image.
    EXPECT_EQ(reading.usedBytes, address - reu::DataStart);
    EXPECT_EQ(reading.freeBytes, rules::ImageSize - address);
  }
}

TEST(ReadImage, AnImageWithoutTracksIsAllFree) {
  const Bytes image = imageOf(tableOf({}), Pal);
  MemoryReadableFile file(image);
  const reu::ImageReading reading = reu::readImage(file);
  EXPECT_TRUE(reading.isImage);
  EXPECT_TRUE(reading.faults.empty());
  EXPECT_TRUE(reading.tracks.empty());
  EXPECT_EQ(reading.usedBytes, 0);
  // With no tracks, freeBytes is ImageSize minus DataStart by the test above, so this also pins
  // SampleAreaSize to that difference.
  EXPECT_EQ(reading.freeBytes, rules::SampleAreaSize);
}

// A whole image is read in a few large blocks: the front at once, then the rest
// in pieces of a mebibyte at least.
TEST(ReadImage, ReadsInLargeBlocks) {
  const Bytes image = imageOf(tableOf({{.name = "A", .dataBytes = 100}}), Pal);
  MemoryReadableFile file(image);
  reu::readImage(file);
  // file.reads counts read calls. For an image of 16,777,216 bytes the bound is 1 + 16 + 1 = 18:
  // the front, one mebibyte per block, and one more for any remainder.
  EXPECT_LE(file.reads, 1 + rules::ImageSize / (1 << 20) + 1);
}

// Every screen code gives back the ASCII character that the writer turns into
// it, or nothing where the writer never gives that code.
TEST(ReadImage, DecodesEveryScreenCodeTheWriterGives) {
  for (int code = 0; code < 256; ++code) {
    const std::optional<char> ascii = reu::asciiOfScreenCode(static_cast<std::uint8_t>(code));
    bool given = false;
    // A code counts as given if any byte value maps to it through screenCodeOf.
    for (int a = 0; a < 256; ++a) given = given || reu::screenCodeOf(static_cast<std::uint8_t>(a)) == code;
    ASSERT_EQ(ascii.has_value(), given) << "code " << code;
    if (ascii) {
      // Several characters may share a code, so only the round trip back to the same code is
      // required, not a particular character.
      EXPECT_EQ(reu::screenCodeOf(static_cast<std::uint8_t>(*ascii)), code) << "code " << code;
    }
  }
}

TEST(ReadImage, ShowsAScreenCodeWithoutACharacterAsAQuestionMark) {
  Bytes image = imageOf(tableOf({{.name = "Intro", .dataBytes = 10}}), Pal);
  // The first byte of track 1's record is the name's first character. Per the expectation, 200 is
  // a code that no character gives, so 'I' reads as '?'.
  image[static_cast<std::size_t>(reu::recordOffset(1))] = 200;
  MemoryReadableFile file(image);
  const reu::ImageReading reading = reu::readImage(file);
  ASSERT_EQ(reading.tracks.size(), 1u);
  EXPECT_EQ(reading.tracks[0].name, "?ntro");
}

// ---- Every plan the planner makes reads back sound ----

// A random plan as the dialogue can leave it: 1 to 14 tracks of one standard,
// each mono or stereo at a rate its standard has for it, 8 bits in any chip
// format or (mono only) 4 bits, of any data size, odd ones included, all within
// the image. The planner (planning::planTrackBytes) places them.
wav::TrackTable randomPlan(std::mt19937& random, wav::VideoStandard standard) {
  // pick draws a uniform index into anything with std::size and operator[], the string_view of
  // characters included.
  const auto pick = [&random](auto&& list) {
    return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(random)];
  };
  // chance(p) is true for p of every 100 equally likely draws from 1 to 100.
  const auto chance = [&random](int percent) {
    return std::uniform_int_distribution<int>(1, 100)(random) <= percent;
  };
  const std::array rates = {rules::ratesOf(wav::VideoStandard::Pal),
                            rules::ratesOf(wav::VideoStandard::Ntsc)};
  const std::array stereoRates = {rules::stereoRatesOf(wav::VideoStandard::Pal),
                                  rules::stereoRatesOf(wav::VideoStandard::Ntsc)};
  // s selects the PAL (0) or NTSC (1) entry of the rate arrays above.
  const std::size_t s = standard == Ntsc ? 1 : 0;
  constexpr std::array formats = {Format::Sid6581, Format::Sid8580, Format::FpgaSid, Format::Sid6581And8580,
                                  Format::Sid8580And6581};
  // Only characters that read back as written, so the planned name, with trailing spaces stripped,
  // serves as the expected one.
  constexpr std::string_view NameCharacters = "ABCZabcz0189 .-!";

  wav::TrackTable tracks;
  // From 1 to MaxTracks tracks, both ends included.
  tracks.trackCount = std::uniform_int_distribution<int>(1, wav::MaxTracks)(random);
  // Mostly small tracks, some large ones, so that plans also come near the end
  // of the image; each gets at most a fair share of the data area.
  const std::int64_t share = rules::SampleAreaSize / tracks.trackCount - 1;
  for (int t = 1; t <= tracks.trackCount; ++t) {
    wav::TrackRecord& track = tracks[t];
    const bool stereo = chance(40);
    track.channels = stereo ? 2 : 1;
    track.sampleRate = pick(stereo ? stereoRates[s] : rates[s]);
    track.bits = !stereo && chance(30) ? 4 : 8;
    track.chipFormat = track.bits == 4 ? Format::None : pick(formats);
    // About one track in ten may reach the full share; the rest stay at 5,000 bytes at most.
    // Because share is SampleAreaSize / count - 1, count × (share + 1) fits the area even if every
    // track takes an alignment byte.
    const std::int64_t most = chance(10) ? share : std::min<std::int64_t>(share, 5'000);
    // Only dataSize is set here; the checks below read dataBytes and reservedBytes, which are left
    // to planTrackBytes.
    track.dataSize = std::uniform_int_distribution<std::int64_t>(1, most)(random);
    // The length is drawn from 0 to DisplayNameLength, both included, and the name is padded to
    // exactly that length below.
    std::string name(std::uniform_int_distribution<std::size_t>(0, wav::DisplayNameLength)(random), ' ');
    for (char& c : name) c = pick(NameCharacters);
    track.displayName = (name + std::string(wav::DisplayNameLength, ' ')).substr(0, wav::DisplayNameLength);
  }
  const std::int64_t planned = planning::planTrackBytes(tracks);
  // The planned total must fit the sample area, or the writer could not place the plan.
  EXPECT_LE(planned, rules::SampleAreaSize);
  return tracks;
}

TEST(ReadImage, ReadsBackEveryRandomPlanWithoutAFault) {
  // A fixed seed, so that a failure comes back; each plan is a whole image.
  std::mt19937 random(20261214);
  for (int plan = 0; plan < 100; ++plan) {
    // Even plans are PAL and odd ones NTSC, so each standard gets 50 plans.
    const wav::VideoStandard standard = plan % 2 == 0 ? Pal : Ntsc;
    const wav::TrackTable table = randomPlan(random, standard);
    SCOPED_TRACE("plan " + std::to_string(plan) + ", " + std::to_string(table.trackCount) + " tracks");
    const Bytes image = imageOf(table, standard);
    MemoryReadableFile file(image);
    const reu::ImageReading reading = reu::readImage(file);
    ASSERT_TRUE(reading.isImage);
    ASSERT_EQ(reading.faults, std::vector<std::string>{});
    ASSERT_EQ(reading.tracks.size(), static_cast<std::size_t>(table.trackCount));
    EXPECT_EQ(reading.standard, standard);
    std::int64_t address = reu::DataStart;
    for (int i = 1; i <= table.trackCount; ++i) {
      const wav::TrackRecord& planned = table[i];
      std::string name = planned.displayName;
      // For a name of only spaces, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
      // name becomes empty, as the reader gives it.
      name.erase(name.find_last_not_of(' ') + 1);
      const Planned asPlanned{.name = name,
                              .channels = planned.channels,
                              .rate = planned.sampleRate,
                              .bits = planned.bits,
                              .dataBytes = planned.dataBytes,
                              .format = planned.chipFormat};
      const reu::StoredTrack& got = reading.tracks[static_cast<std::size_t>(i - 1)];
      ASSERT_EQ(fieldsOf(got), fieldsOf(expectedTrack(i, asPlanned, address, standard))) << "track " << i;
      ASSERT_EQ(reu::readTrackData(file, got), trackBytes(i, static_cast<std::size_t>(planned.dataBytes)))
          << "track " << i;
      // reservedBytes comes from the planner here, so the addresses check its alignment as well as
      // the reader's.
      address += planned.reservedBytes;
    }
    // The last track takes no alignment byte: the used bytes end with its data.
    EXPECT_EQ(reading.usedBytes, address - reu::DataStart);
  }
}

// ---- Damaged images ----

// Three tracks: mono 8-bit at 704 (1,001 bytes and an alignment byte), stereo
// at 1,706 (2,000 bytes), 4-bit at 3,706 (500 bytes, to 4,206).
Bytes damageBase() {
  // Track 1 ends its data at 1,705, which is its alignment byte; track 2 ends at 3,705; track 3
  // ends at 4,205, and everything from 4,206 on is zero.
  return imageOf(
      tableOf({{.name = "One", .dataBytes = 1'001},
               {.name = "Two", .channels = 2, .rate = 11728, .dataBytes = 2'000},
               {.name = "Three", .rate = 5864, .bits = 4, .dataBytes = 500, .format = Format::None}}),
      Pal);
}

std::size_t entryAt(int slot) {
  return static_cast<std::size_t>(reu::entryOffset(slot));
}

// offset selects a byte within the track's information record, such as the flags, bits or rate
// code.
std::size_t recordAt(int track, int offset = 0) {
  return static_cast<std::size_t>(reu::recordOffset(track) + offset);
}

void setAddress(Bytes& image, int slot, std::int64_t value) {
  reu::putField(image, entryAt(slot) + reu::EntryAddressOffset, value);
}

void setLength(Bytes& image, int slot, std::int64_t value) {
  reu::putField(image, entryAt(slot) + reu::EntryLengthOffset, value);
}

// Track 3 moved to slot 4, slot 3 left empty.
void moveTrackThreeToSlotFour(Bytes& image) {
  // The record is copied to slot 4 before slot 3's record is zeroed; the other order would copy
  // zeros.
  const reu::DirectoryEntry entry = reu::trackEntry(4, 3'706, 500);
  std::copy(entry.begin(), entry.end(), image.begin() + static_cast<std::ptrdiff_t>(entryAt(4)));
  reu::putText(image, entryAt(3), reu::ReservedEntry);
  std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(recordAt(3)), reu::TrackInfoRecordSize,
              image.begin() + static_cast<std::ptrdiff_t>(recordAt(4)));
  std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(recordAt(3)), reu::TrackInfoRecordSize, 0);
}

struct DamageCase {
  const char* title;
  std::function<void(Bytes&)> damage;
  std::vector<std::string> faults;
  // The number of tracks the reading still lists despite its faults.
  std::size_t tracksListed = 3;
};

// The header, the directory, and where the entries put the tracks.
std::vector<DamageCase> directoryDamage() {
  // Held in a local so that the lambdas below can capture it by copy.
  const std::size_t flags = reu::FlagsOffset;
  // With slot 2's name rejected, only two tracks are listed, and track 3 is measured from track
  // 1's end: 3,706 − 1,705 = 2,001. Moving track 2 to 1,500 ends it at 3,500, leaving 206 bytes
  // before 3,706. Putting track 1 at 300 ends it at 1,301, 405 before 1,706. Clearing track 2's
  // stereo flag leaves track 1's alignment byte at 1,705 as a one-byte gap.
  return {
      {"cut short",
       [](Bytes& b) { b.resize(1'000'000); },
       {"the file is 1,000,000 bytes; an image is 16,777,216"}},
      {"a byte too long",
       [](Bytes& b) { b.push_back(0); },
       {"the file is 16,777,217 bytes; an image is 16,777,216"}},
      {"slot count", [](Bytes& b) { b[reu::SlotCountOffset] = 7; }, {"the header's slot count is 7, not 15"}},
      {"an entry of another slot's name",
       [](Bytes& b) { reu::putText(b, entryAt(2), "TRACK 05"); },
       {"directory slot 2 is neither \"reserved entry\" nor \"TRACK 02\"",
        "track 3 starts 2,001 bytes after the end of track 1"},
       2},
      {"a track after an empty slot", moveTrackThreeToSlotFour, {"track 4 follows the empty slot 3"}},
      {"tracks after an empty first slot",
       [](Bytes& b) {
         // With slot 1 empty, track 2 is the first listed and is measured against the data start:
         // 1,706 rather than 704.
         reu::putText(b, entryAt(1), reu::ReservedEntry);
         std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(recordAt(1)), reu::TrackInfoRecordSize, 0);
       },
       {"track 2 follows the empty slot 1", "track 2 starts at 1,706, not at 704"},
       2},
      {"the information area's entry",
       [](Bytes& b) { b[entryAt(15) + reu::EntryLengthOffset + 2] ^= 1; },
       {"directory slot 15 is not \"TRACKINFOS\" at 256, 448 bytes"}},
      {"a track past the end",
       [](Bytes& b) { setLength(b, 3, 16'777'000); },
       {"track 3 reaches past the end of the image (16,777,000 bytes from 3,706)"}},
      {"overlapping tracks",
       [](Bytes& b) { setAddress(b, 2, 1'500); },
       {"track 2 overlaps track 1", "track 3 starts 206 bytes after the end of track 2"}},
      {"tracks out of order",
       [](Bytes& b) { setAddress(b, 3, 704); },
       {"track 3 starts before track 2", "500 bytes after the last track are not zero, the first at 3,706"}},
      {"the first track not at the start of the data",
       [](Bytes& b) { setAddress(b, 1, 706); },
       {"track 1 starts at 706, not at 704", "track 2 overlaps track 1"}},
      {"a track among the records",
       [](Bytes& b) { setAddress(b, 1, 300); },
       {"track 1 starts at 300, before the track data at 704",
        "track 2 starts 405 bytes after the end of track 1"}},
      {"an alignment byte before a mono track",
       [=](Bytes& b) { b[recordAt(2, flags)] &= ~reu::StereoFlag; },
       {"track 2 starts 1 byte after the end of track 1"}},
  };
}

// The records, and the bytes after the last track.
std::vector<DamageCase> recordDamage() {
  // Held in locals so that the lambdas can capture them by copy with [=].
  const std::size_t flags = reu::FlagsOffset, bits = reu::BitsOffset, rate = reu::RateCodeOffset;
  // At length 1,999, track 2 ends at 3,705, one byte short of track 3, which is mono and so allows
  // no gap. At the odd address 1,705, track 2 ends at 3,704, again one byte before 3,706.
  return {
      {"a track with an empty record",
       [](Bytes& b) {
         // Track 1's entry stays while its whole record becomes zero.
         std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(recordAt(1)), reu::TrackInfoRecordSize, 0);
       },
       {"track 1 has an entry but an empty information record"}},
      {"4 bits with an 8-bit format code",
       [=](Bytes& b) { b[recordAt(1, bits)] = 4; },
       {"track 1 has 4 bits but the format code 5 of an 8-bit track"}},
      {"8 bits with the 4-bit format code",
       [=](Bytes& b) { b[recordAt(3, bits)] = 8; },
       {"track 3 has 8 bits but the format code of a 4-bit track"}},
      {"an unknown format code",
       [=](Bytes& b) { b[recordAt(1, flags)] = 7; },
       {"track 1 has the unknown format code 7"}},
      {"a bits byte neither 4 nor 8",
       [=](Bytes& b) { b[recordAt(1, bits)] = 6; },
       {"track 1 has 6 in its bits byte, not 4 or 8"}},
      {"a rate code of no rate",
       [=](Bytes& b) { b[recordAt(1, rate)] = 0x12; },
       {"track 1 has the rate code 0x12, which names no PAL rate"}},
      {"an NTSC track in a PAL image",
       [=](Bytes& b) { b[recordAt(2, flags)] |= reu::NtscFlag; },
       {"track 2 is NTSC, but track 1 PAL", "track 2 has the rate code 0xB7, which names no NTSC rate"}},
      {"stereo at a rate without stereo",
       [=](Bytes& b) { b[recordAt(2, rate)] = 0xF6; },
       {"track 2 is stereo at 15638 Hz, where PAL has no stereo"}},
      {"4-bit stereo",
       [=](Bytes& b) { b[recordAt(3, flags)] |= reu::StereoFlag; },
       {"track 3 is stereo at 4 bits, which the player cannot play"}},
      // An odd stereo length is sound; only a gap the writer leaves for no
      // stereo track after it is not.
      {"a gap after stereo of odd length",
       [](Bytes& b) { setLength(b, 2, 1'999); },
       {"track 3 starts 1 byte after the end of track 2"}},
      {"stereo at an odd address",
       [](Bytes& b) { setAddress(b, 2, 1'705); },
       {"track 2 is stereo but starts at the odd address 1,705",
        "track 3 starts 1 byte after the end of track 2"}},
      {"a record in a slot without a track",
       [](Bytes& b) { b[recordAt(5, 3)] = 1; },
       {"directory slot 5 holds no track, but its information record is not empty"}},
      {"bytes after the last track",
       [](Bytes& b) {
         // Two nonzero bytes past the last track's end at 4,206: they are counted together, and
         // the lowest address is reported first.
         b[5'000'000] = 1;
         b.back() = 0xFF;
       },
       {"2 bytes after the last track are not zero, the first at 5,000,000"}},
      {"the byte right after the last track",
       [](Bytes& b) { b[4'206] = 9; },
       {"1 byte after the last track is not zero, the first at 4,206"}},
  };
}

TEST(ReadImage, NamesEveryFaultOfADamagedImage) {
  // Built once and copied for each case, since each damage changes the bytes in place.
  const Bytes base = damageBase();
  std::vector<DamageCase> cases = directoryDamage();
  for (DamageCase& c : recordDamage()) cases.push_back(std::move(c));
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.title);
    Bytes image = base;
    c.damage(image);
    MemoryReadableFile file(image);
    const reu::ImageReading reading = reu::readImage(file);
    EXPECT_TRUE(reading.isImage);
    // A damaged image is still told as an image; the faults come only from the full reading.
    EXPECT_EQ(reu::isImageFile(file), true);
    EXPECT_EQ(reading.faults, c.faults);
    EXPECT_EQ(reading.tracks.size(), c.tracksListed);
  }
}

// ---- Files that are no image ----

Bytes textBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

TEST(ReadImage, TellsAFileThatIsNoImageInOneLine) {
  const std::string tooShort = "not a TUNEKITE REU image: it is ";
  const std::string wrongStart = "not a TUNEKITE REU image: it does not start with TUNEKITE03REUFS";
  // The magic text appears only in this message, not decoded here.
  const Bytes image = damageBase();
  Bytes wrongMagic = image;
  // One changed letter at the front is enough to make the file no image.
  wrongMagic[0] = 't';
  const struct {
    const char* title;
    Bytes bytes;
    std::string fault;
  } cases[] = {
      {"empty", {}, tooShort + "0 bytes, too short for a directory (704)"},
      {"one byte", {'T'}, tooShort + "1 byte, too short for a directory (704)"},
      {"the magic alone", textBytes("TUNEKITE03REUFS"),
       tooShort + "15 bytes, too short for a directory (704)"},
      {"cut before the data", Bytes(image.begin(), image.begin() + 703),
       tooShort + "703 bytes, too short for a directory (704)"},
      {"a WAV file", test_support::wavFile({}, test_support::rampSamples(1'000)), wrongStart},
      {"a short WAV file", test_support::wavFile({}, {}), wrongStart},
      {"the magic in lower case", wrongMagic, wrongStart},
      {"zeros", Bytes(ImageBytes, 0), wrongStart},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    MemoryReadableFile file(c.bytes);
    const reu::ImageReading reading = reu::readImage(file);
    EXPECT_FALSE(reading.isImage);
    EXPECT_EQ(reu::isImageFile(file), false);
    // A file that reads fine but is no image is judged by its content, not reported as a read
    // failure.
    EXPECT_FALSE(reading.readFailed);
    EXPECT_EQ(reading.faults, std::vector<std::string>{c.fault});
    EXPECT_TRUE(reading.tracks.empty());
  }
}

TEST(ReadImage, AFailedReadIsNoImage) {
  const Bytes image = damageBase();
  // The front, and a block of the bytes after the last track, which telling
  // an image from another file does not read.
  for (const auto& [failFrom, isImage] : {std::pair{std::uint64_t{0}, std::optional<bool>()},
                                          std::pair{std::uint64_t{10'000'000}, std::optional<bool>(true)}}) {
    SCOPED_TRACE(failFrom);
    MemoryReadableFile told(image, failFrom);
    EXPECT_EQ(reu::isImageFile(told), isImage);
    MemoryReadableFile file(image, failFrom);
    const reu::ImageReading reading = reu::readImage(file);
    EXPECT_FALSE(reading.isImage);
    EXPECT_EQ(reading.faults, std::vector<std::string>{"could not be read"});
    EXPECT_TRUE(reading.readFailed);
    EXPECT_TRUE(reading.tracks.empty());
  }
}

TEST(ReadTrackData, GivesNothingForAFailedReadOrATrackPastTheFileEnd) {
  const Bytes image = damageBase();
  MemoryReadableFile whole(image);
  const reu::ImageReading reading = reu::readImage(whole);
  ASSERT_EQ(reading.tracks.size(), 3u);
  // The stereo track at 1,706, 2,000 bytes long.
  const reu::StoredTrack& stereo = reading.tracks[1];
  ASSERT_EQ(reu::readTrackData(whole, stereo), trackBytes(2, 2'000));

  // Reads fail from byte 2,000, inside the track's bytes from 1,706 to 3,705, so nothing is given.
  MemoryReadableFile failing(image, 2'000);
  EXPECT_EQ(reu::readTrackData(failing, stereo), std::nullopt);
  // A file of 3,705 bytes lacks the track's last byte at 3,705, so the track runs past the file's
  // end.
  const Bytes cut(image.begin(), image.begin() + 3'705);
  MemoryReadableFile shortFile(cut);
  EXPECT_EQ(reu::readTrackData(shortFile, stereo), std::nullopt);
}

}  // namespace
