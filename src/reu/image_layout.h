// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The image's layout, the one place the writer (reu_image, track_info) and the
// reader (image_reading) take it from: the header, the 16-byte directory
// entries, the 32-byte information records, and the codes inside them.
// A file offset and the REU address of the same byte are the same number.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rules/c64_rules.h"
#include "wav/track_table.h"

namespace reu {

// ---- Where things are ----
// The image's size and its sample area: rules/c64_rules.h.

inline constexpr std::int64_t DirectoryEntrySize = 16;
inline constexpr int DirectorySlots = 15;  // 14 tracks and the information area
inline constexpr int InfoAreaSlot = 15;
inline constexpr std::int64_t HeaderSize = DirectoryEntrySize;  // the directory's slot 0
inline constexpr std::int64_t InfoAreaStart = 256;
inline constexpr int TrackInfoRecordSize = 32;
inline constexpr std::int64_t InfoAreaSize = std::int64_t{wav::MaxTracks} * TrackInfoRecordSize;  // 448
inline constexpr std::int64_t DataStart = rules::SampleAreaStart;

static_assert(InfoAreaStart == HeaderSize + DirectoryEntrySize * DirectorySlots,
              "the directory ends where the records begin");
static_assert(DataStart == InfoAreaStart + InfoAreaSize, "the data follows the records");

// The entry of directory slot 1 to 15; slot 0 is the header.
constexpr std::int64_t entryOffset(int slot) {
  return HeaderSize + DirectoryEntrySize * (slot - 1);
}

// The information record of track 1 to 14.
constexpr std::int64_t recordOffset(int track) {
  return InfoAreaStart + std::int64_t{TrackInfoRecordSize} * (track - 1);
}

// ---- The header ----

inline constexpr std::string_view FileSystemMagic = "TUNEKITE03REUFS";
// The byte after the magic: how many directory slots follow.
inline constexpr std::size_t SlotCountOffset = FileSystemMagic.size();
inline constexpr std::uint8_t SlotCountByte = DirectorySlots;
static_assert(SlotCountOffset + 1 == HeaderSize, "the magic and the slot count fill the header");

// ---- Directory entries: a ten-byte name, then the address and the length ----

// The whole entry of a slot without a track.
inline constexpr std::string_view ReservedEntry = "reserved entry  ";
inline constexpr std::string_view TrackEntryPrefix = "TRACK ";
inline constexpr std::string_view TrackEntrySuffix = "  ";
inline constexpr std::string_view InfoAreaName = "TRACKINFOS";

inline constexpr std::size_t EntryNameLength = 10;
inline constexpr std::size_t EntryAddressOffset = 10;
inline constexpr std::size_t EntryLengthOffset = 13;
inline constexpr int FieldBytes = 3;
inline constexpr std::int64_t FieldLimit = std::int64_t{1} << (8 * FieldBytes);
static_assert(FieldLimit == rules::ImageSize, "every address of the image fits a three-byte field");
static_assert(ReservedEntry.size() == DirectoryEntrySize, "the reserved text fills its entry");
static_assert(TrackEntryPrefix.size() + 2 + TrackEntrySuffix.size() == EntryNameLength &&
                  InfoAreaName.size() == EntryNameLength && EntryNameLength == EntryAddressOffset,
              "entry names fill the ten bytes before the address");
static_assert(EntryLengthOffset + FieldBytes == DirectoryEntrySize, "the length ends the entry");

// "TRACK 07  ": the entry name of track 1 to 14.
std::string trackEntryName(int track);

// Image fields are most significant byte first: bank, then the offset in the bank.
void putField(std::span<std::uint8_t> out, std::size_t offset, std::int64_t value);
std::int64_t fieldAt(std::span<const std::uint8_t> bytes, std::size_t offset);
// The names and the magic are plain ASCII bytes.
void putText(std::span<std::uint8_t> out, std::size_t offset, std::string_view text);

using DirectoryEntry = std::array<std::uint8_t, DirectoryEntrySize>;
DirectoryEntry trackEntry(int track, std::int64_t address, std::int64_t dataBytes);
// Slot 15: the information records, InfoAreaStart and InfoAreaSize.
DirectoryEntry infoAreaEntry();

// ---- Information records: 29 screen codes of the name, flags, bits, rate code ----

inline constexpr int TrackNameLength = wav::DisplayNameLength;  // 29 screen codes
inline constexpr int FlagsOffset = 29;
inline constexpr int BitsOffset = 30;
inline constexpr int RateCodeOffset = 31;
static_assert(RateCodeOffset + 1 == TrackInfoRecordSize, "the rate code ends the record");

// The flag byte: these two bits, and the format code below them.
inline constexpr std::uint8_t NtscFlag = 128;
inline constexpr std::uint8_t StereoFlag = 64;
inline constexpr std::uint8_t FormatCodeMask = StereoFlag - 1;

inline constexpr std::uint8_t FourBitFormat = 2;
// The bits byte: the depth itself.
inline constexpr std::uint8_t FourBits = rules::PackedBits;
inline constexpr std::uint8_t EightBits = rules::FullBits;

// The player's code for the tables of an 8-bit track (1 for a track without a
// format, which never reaches the image once the format menus have run).
std::uint8_t chipFormatCode(wav::ChipFormat format);
// The tables an 8-bit format code names; nullopt for FourBitFormat and for a
// code the player does not know.
std::optional<wav::ChipFormat> chipFormatOfCode(std::uint8_t code);

// Whole kHz in the high nibble, the hundreds digit in the low nibble.
std::uint8_t rateCode(int sampleRate);
// The standard rate of `standard` (rules/c64_rules.h) whose code is `code`; 0 when
// none has it. The standard decides: 7819 Hz (PAL) and 7867 Hz (NTSC) share a code.
int rateOfCode(std::uint8_t code, wav::VideoStandard standard);

// The screen code of an ASCII byte in the lower/upper-case character set: blank
// for the bytes without a glyph, a comma for the backslash the player cannot show.
std::uint8_t screenCodeOf(std::uint8_t ascii);
// The ASCII byte a screen code shows, the inverse of screenCodeOf; nullopt for a
// code that screenCodeOf never gives.
std::optional<char> asciiOfScreenCode(std::uint8_t code);

}  // namespace reu
