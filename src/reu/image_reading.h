// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading an image back: its directory and information records as facts about
// each track, and every way the file departs from an image this program writes.
// The layout is the writer's own (reu/image_layout.h); nothing here repeats it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fileio/file_access.h"
#include "wav/track_table.h"

namespace reu {

// One track as the directory entry and the information record describe it.
struct StoredTrack {
  int number = 0;            // its directory slot, 1 to 14
  std::string name;          // the record's screen codes as ASCII text, trailing blanks dropped
  std::int64_t address = 0;  // where its data starts, as the directory holds it
  std::int64_t length = 0;   // its data bytes, as the directory holds it
  wav::VideoStandard standard = wav::VideoStandard::Pal;
  bool stereo = false;
  int bits = 8;        // 8, or 4 for two samples packed into each byte
  int sampleRate = 0;  // the standard rate the record's rate code names; 0 when it names none
  // The tables the samples went through; None for a 4-bit track, whose format
  // code names no table.
  wav::ChipFormat format = wav::ChipFormat::None;
};

struct ImageReading {
  // False when the file is no such image at all (too short to hold a
  // directory, or another kind of file); `faults` then holds the one line that
  // says so, and nothing else here is meaningful.
  bool isImage = false;
  std::vector<StoredTrack> tracks;  // in slot order
  // One English line per fault of an image (wrong size, a directory entry past
  // the end or overlapping another, a record that disagrees with its entry,
  // bytes that are not zero after the last track). Empty for a sound image.
  std::vector<std::string> faults;
  // A read of the file failed: isImage is false and the one fault says so; the
  // caller, who knows the system's words (FileSystem::lastFailureReason), may
  // add them.
  bool readFailed = false;
  // Of the data area, from DataStart to the end of the last track (the furthest
  // end any entry gives, within the image).
  std::int64_t usedBytes = 0;
  std::int64_t freeBytes = 0;  // the rest of the data area
  // The standard of the whole image, as the first track's record names it; PAL
  // for an image without tracks.
  wav::VideoStandard standard = wav::VideoStandard::Pal;
};

// Reads the directory and the records, and checks every byte after the last
// track, in large blocks. A read that fails gives readFailed.
ImageReading readImage(fileio::ReadableFile& file);

// Whether `file` is an image of this program at all, decided as readImage
// decides it but from the header and directory alone, so that asking costs
// one small read; nullopt when that read failed.
std::optional<bool> isImageFile(fileio::ReadableFile& file);

// The data bytes of `track` exactly as the image holds them; nullopt when the
// read failed or the track reaches past the end of the file.
std::optional<std::vector<std::uint8_t>> readTrackData(fileio::ReadableFile& file, const StoredTrack& track);

}  // namespace reu
