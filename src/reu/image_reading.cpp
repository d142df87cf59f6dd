// SPDX-License-Identifier: GPL-3.0-or-later
#include "reu/image_reading.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "console/text_forms.h"
#include "reu/image_layout.h"
#include "rules/c64_rules.h"

namespace reu {
namespace {

// Large reads keep a 16 MiB image to a few system calls; the block is also what
// the zero check compares at once.
constexpr std::size_t ReadBlockSize = std::size_t{1} << 20;

constexpr std::string_view NotAnImage = "not a TUNEKITE REU image: ";
constexpr std::string_view ReadFailure = "could not be read";

using Bytes = std::vector<std::uint8_t>;
using Faults = std::vector<std::string>;

std::string bytesText(std::int64_t count) {
  return console::groupedDigits(count) + (count == 1 ? " byte" : " bytes");
}

std::string trackText(int track) {
  return "track " + std::to_string(track);
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

std::string hexByte(std::uint8_t value) {
  constexpr std::string_view Digits = "0123456789ABCDEF";
  constexpr int NibbleBits = 4;
  constexpr std::uint8_t NibbleMask = 0x0F;
  return std::string("0x") + Digits[value >> NibbleBits] + Digits[value & NibbleMask];
}

// Reads exactly `into.size()` bytes from `offset` in blocks; false when a read
// fails or the file ends first.
bool readExactly(fileio::ReadableFile& file, std::uint64_t offset, std::span<std::uint8_t> into) {
  for (std::size_t done = 0; done < into.size();) {
    const std::size_t count = std::min(ReadBlockSize, into.size() - done);
    const std::optional<std::size_t> got = file.readAt(offset + done, into.subspan(done, count));
    if (!got || *got != count) return false;
    done += count;
  }
  return true;
}

std::span<const std::uint8_t> entryOf(const Bytes& front, int slot) {
  return std::span(front).subspan(static_cast<std::size_t>(entryOffset(slot)), DirectoryEntrySize);
}

std::span<const std::uint8_t> recordOf(const Bytes& front, int track) {
  return std::span(front).subspan(static_cast<std::size_t>(recordOffset(track)), TrackInfoRecordSize);
}

bool holdsText(std::span<const std::uint8_t> bytes, std::string_view text) {
  return bytes.size() >= text.size() && std::equal(text.begin(), text.end(), bytes.begin());
}

bool allZero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// The one line of a file that is no image at all, or nothing for an image.
std::optional<std::string> notAnImageLine(const Bytes& front, std::uint64_t length) {
  if (length >= FileSystemMagic.size() && !holdsText(front, FileSystemMagic))
    return std::string(NotAnImage) + "it does not start with " + std::string(FileSystemMagic);
  if (length < static_cast<std::uint64_t>(DataStart))
    return std::string(NotAnImage) + "it is " + bytesText(static_cast<std::int64_t>(length)) +
           ", too short for a directory (" + console::groupedDigits(DataStart) + ")";
  return std::nullopt;
}

void checkHeader(const Bytes& front, std::uint64_t length, Faults& faults) {
  if (length != static_cast<std::uint64_t>(rules::ImageSize))
    faults.push_back("the file is " + bytesText(static_cast<std::int64_t>(length)) + "; an image is " +
                     console::groupedDigits(rules::ImageSize));
  if (front[SlotCountOffset] != SlotCountByte)
    faults.push_back("the header's slot count is " + std::to_string(front[SlotCountOffset]) + ", not " +
                     std::to_string(SlotCountByte));
}

std::string nameOf(std::span<const std::uint8_t> codes) {
  std::string name;
  for (const std::uint8_t code : codes) name += asciiOfScreenCode(code).value_or('?');
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// The facts of a record as they stand, however they disagree.
void decodeRecord(std::span<const std::uint8_t> record, StoredTrack& track) {
  const std::uint8_t flags = record[FlagsOffset];
  track.name = nameOf(record.first(TrackNameLength));
  track.standard = (flags & NtscFlag) != 0 ? wav::VideoStandard::Ntsc : wav::VideoStandard::Pal;
  track.stereo = (flags & StereoFlag) != 0;
  track.bits = record[BitsOffset] == FourBits ? FourBits : EightBits;
  track.sampleRate = rateOfCode(record[RateCodeOffset], track.standard);
  track.format = chipFormatOfCode(flags & FormatCodeMask).value_or(wav::ChipFormat::None);
}

// The format code and the bits byte: each says whether the track is 4-bit.
void checkDepth(std::span<const std::uint8_t> record, int number, Faults& faults) {
  const auto code = static_cast<std::uint8_t>(record[FlagsOffset] & FormatCodeMask);
  const std::uint8_t bits = record[BitsOffset];
  const std::string track = trackText(number);
  if (code != FourBitFormat && !chipFormatOfCode(code))
    faults.push_back(track + " has the unknown format code " + std::to_string(code));
  if (bits != FourBits && bits != EightBits)
    faults.push_back(track + " has " + std::to_string(bits) + " in its bits byte, not 4 or 8");
  else if (bits == FourBits && code != FourBitFormat)
    faults.push_back(track + " has 4 bits but the format code " + std::to_string(code) +
                     " of an 8-bit track");
  else if (bits == EightBits && code == FourBitFormat)
    faults.push_back(track + " has 8 bits but the format code of a 4-bit track");
}

// The rate code, the standard and the channels of a track that has a record.
void checkPlaying(std::span<const std::uint8_t> record, const StoredTrack& track,
                  wav::VideoStandard imageStandard, Faults& faults) {
  const std::string name = trackText(track.number);
  if (track.standard != imageStandard)
    faults.push_back(name + " is " + rules::standardName(track.standard) + ", but track 1 " +
                     rules::standardName(imageStandard));
  if (track.sampleRate == 0)
    faults.push_back(name + " has the rate code " + hexByte(record[RateCodeOffset]) + ", which names no " +
                     rules::standardName(track.standard) + " rate");
  if (!track.stereo) return;
  if (track.sampleRate != 0 && !rules::allowsStereo(track.standard, track.sampleRate))
    faults.push_back(name + " is stereo at " + std::to_string(track.sampleRate) + " Hz, where " +
                     rules::standardName(track.standard) + " has no stereo");
  // An odd length is no fault: a WAV file may end in half a frame, and the
  // converter stores it as it is, with an alignment byte behind it when a
  // stereo track follows (placedAsWritten).
  if (track.bits == FourBits) faults.push_back(name + " is stereo at 4 bits, which the player cannot play");
}

enum class SlotKind { Empty, Track, Broken };

SlotKind kindOf(std::span<const std::uint8_t> entry, int slot) {
  if (holdsText(entry, ReservedEntry)) return SlotKind::Empty;
  if (holdsText(entry, trackEntryName(slot))) return SlotKind::Track;
  return SlotKind::Broken;
}

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The tracks whose entries could be read, in slot order, with the faults of the
// entries and of the records of slots without a track.
std::vector<StoredTrack> readDirectory(const Bytes& front, Faults& faults) {
  std::vector<StoredTrack> tracks;
  int emptySlot = 0;  // the last slot without a track that no track has followed yet
  for (int slot = 1; slot <= wav::MaxTracks; ++slot) {
    const std::span<const std::uint8_t> entry = entryOf(front, slot);
    const std::string slotName = "directory slot " + std::to_string(slot);
    switch (kindOf(entry, slot)) {
      case SlotKind::Empty:
        if (!allZero(recordOf(front, slot)))
          faults.push_back(slotName + " holds no track, but its information record is not empty");
        emptySlot = slot;
        break;
      case SlotKind::Broken:
        faults.push_back(slotName + " is neither " + quoted(trimmed(std::string(ReservedEntry))) + " nor " +
                         quoted(trimmed(trackEntryName(slot))));
        break;
      case SlotKind::Track:
        if (emptySlot != 0)
          faults.push_back(trackText(slot) + " follows the empty slot " + std::to_string(emptySlot));
        emptySlot = 0;
        tracks.emplace_back();
        tracks.back().number = slot;
        tracks.back().address = fieldAt(entry, EntryAddressOffset);
        tracks.back().length = fieldAt(entry, EntryLengthOffset);
        break;
    }
  }
  if (!std::ranges::equal(entryOf(front, InfoAreaSlot), infoAreaEntry()))
    faults.push_back("directory slot " + std::to_string(InfoAreaSlot) + " is not " + quoted(InfoAreaName) +
                     " at " + console::groupedDigits(InfoAreaStart) + ", " + bytesText(InfoAreaSize));
  return tracks;
}

// Fills in each track from its record; track 1's record names the standard of
// the whole image, which is returned (nothing when no track has a record).
std::optional<wav::VideoStandard> readRecords(const Bytes& front, std::vector<StoredTrack>& tracks,
                                              Faults& faults) {
  std::optional<wav::VideoStandard> imageStandard;
  for (StoredTrack& track : tracks) {
    const std::span<const std::uint8_t> record = recordOf(front, track.number);
    decodeRecord(record, track);
    if (allZero(record)) {
      faults.push_back(trackText(track.number) + " has an entry but an empty information record");
      continue;
    }
    if (!imageStandard) imageStandard = track.standard;
    checkDepth(record, track.number, faults);
    checkPlaying(record, track, *imageStandard, faults);
  }
  return imageStandard;
}

// Where a track may start after the end of the one before: right there, or one
// alignment byte later when it is stereo, whose frames start at even addresses.
bool placedAsWritten(const StoredTrack& track, std::int64_t previousEnd) {
  const std::int64_t gap = track.address - previousEnd;
  return gap == 0 || (gap == 1 && track.stereo && previousEnd % rules::StereoChannels != 0);
}

void checkOrder(const StoredTrack& track, const StoredTrack* previous, Faults& faults) {
  const std::string name = trackText(track.number);
  if (track.address < DataStart) {
    faults.push_back(name + " starts at " + console::groupedDigits(track.address) +
                     ", before the track data at " + console::groupedDigits(DataStart));
  } else if (previous == nullptr) {
    if (!placedAsWritten(track, DataStart))
      faults.push_back(name + " starts at " + console::groupedDigits(track.address) + ", not at " +
                       console::groupedDigits(DataStart));
  } else if (track.address < previous->address) {
    faults.push_back(name + " starts before " + trackText(previous->number));
  } else if (track.address < previous->address + previous->length) {
    faults.push_back(name + " overlaps " + trackText(previous->number));
  } else if (!placedAsWritten(track, previous->address + previous->length)) {
    faults.push_back(name + " starts " + bytesText(track.address - previous->address - previous->length) +
                     " after the end of " + trackText(previous->number));
  }
}

void checkPlacement(const std::vector<StoredTrack>& tracks, Faults& faults) {
  const StoredTrack* previous = nullptr;
  for (const StoredTrack& track : tracks) {
    const std::string name = trackText(track.number);
    if (track.address + track.length > rules::ImageSize)
      faults.push_back(name + " reaches past the end of the image (" + bytesText(track.length) + " from " +
                       console::groupedDigits(track.address) + ")");
    checkOrder(track, previous, faults);
    if (track.stereo && track.bits == EightBits && track.address % rules::StereoChannels != 0)
      faults.push_back(name + " is stereo but starts at the odd address " +
                       console::groupedDigits(track.address));
    previous = &track;
  }
}

// The end of the data the directory claims, inside the data area.
std::int64_t endOfTracks(const std::vector<StoredTrack>& tracks) {
  std::int64_t end = DataStart;
  for (const StoredTrack& track : tracks) end = std::max(end, track.address + track.length);
  return std::min(end, rules::ImageSize);
}

struct TailScan {
  std::int64_t first = 0;  // the first byte that is not zero
  std::int64_t count = 0;  // how many are not zero
};

// The bytes in [from, to) that are not zero, in blocks; a hole of a sparse file
// is zeros without reading. nullopt when a read fails.
std::optional<TailScan> scanTail(fileio::ReadableFile& file, std::int64_t from, std::int64_t to) {
  static const std::array<std::uint8_t, ReadBlockSize> zeros{};
  Bytes block(ReadBlockSize);
  TailScan scan;
  auto offset = static_cast<std::uint64_t>(from);
  const auto end = static_cast<std::uint64_t>(to);
  while ((offset = std::max(offset, file.nextDataAt(offset))) < end) {
    const std::size_t count = std::min<std::uint64_t>(ReadBlockSize, end - offset);
    const std::span<std::uint8_t> piece = std::span(block).first(count);
    if (!readExactly(file, offset, piece)) return std::nullopt;
    // A sound image is all zeros here: one comparison a block decides it.
    if (std::memcmp(piece.data(), zeros.data(), count) != 0) {
      const auto nonZero = [](std::uint8_t b) { return b != 0; };
      if (scan.count == 0)
        scan.first = static_cast<std::int64_t>(offset) +
                     (std::find_if(piece.begin(), piece.end(), nonZero) - piece.begin());
      scan.count += std::count_if(piece.begin(), piece.end(), nonZero);
    }
    offset += count;
  }
  return scan;
}

std::string tailLine(const TailScan& scan) {
  return bytesText(scan.count) + " after the last track " + (scan.count == 1 ? "is" : "are") +
         " not zero, the first at " + console::groupedDigits(scan.first);
}

ImageReading unreadable() {
  ImageReading reading;
  reading.faults.emplace_back(ReadFailure);
  reading.readFailed = true;
  return reading;
}

}  // namespace

std::optional<bool> isImageFile(fileio::ReadableFile& file) {
  const std::uint64_t length = file.length();
  Bytes front(static_cast<std::size_t>(std::min<std::uint64_t>(length, DataStart)));
  if (!readExactly(file, 0, front)) return std::nullopt;
  return !notAnImageLine(front, length);
}

ImageReading readImage(fileio::ReadableFile& file) {
  const std::uint64_t length = file.length();
  Bytes front(static_cast<std::size_t>(std::min<std::uint64_t>(length, DataStart)));
  if (!readExactly(file, 0, front)) return unreadable();
  ImageReading reading;
  if (std::optional<std::string> line = notAnImageLine(front, length)) {
    reading.faults.push_back(std::move(*line));
    return reading;
  }
  reading.isImage = true;
  checkHeader(front, length, reading.faults);
  reading.tracks = readDirectory(front, reading.faults);
  reading.standard = readRecords(front, reading.tracks, reading.faults).value_or(wav::VideoStandard::Pal);
  checkPlacement(reading.tracks, reading.faults);
  const std::int64_t usedEnd = endOfTracks(reading.tracks);
  reading.usedBytes = usedEnd - DataStart;
  reading.freeBytes = rules::SampleAreaSize - reading.usedBytes;
  const std::optional<TailScan> tail =
      scanTail(file, usedEnd, std::min(static_cast<std::int64_t>(length), rules::ImageSize));
  if (!tail) return unreadable();
  if (tail->count > 0) reading.faults.push_back(tailLine(*tail));
  return reading;
}

std::optional<std::vector<std::uint8_t>> readTrackData(fileio::ReadableFile& file,
                                                       const StoredTrack& track) {
  if (track.address < 0 || track.length < 0 ||
      static_cast<std::uint64_t>(track.address + track.length) > file.length())
    return std::nullopt;
  Bytes data(static_cast<std::size_t>(track.length));
  if (!readExactly(file, static_cast<std::uint64_t>(track.address), data)) return std::nullopt;
  return data;
}

}  // namespace reu
