// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The track table: one record per dropped file, shared by every phase of the run.
// Phases fill it in run order (names, header fields, sizes, formats); from the
// image layout on it is only read.

#include <array>
#include <cstdint>
#include <string>

#include "rules/c64_rules.h"

namespace wav {

inline constexpr int MaxTracks = 14;
inline constexpr int DisplayNameLength = 29;

using VideoStandard = rules::VideoStandard;

// The volume tables an 8-bit track is converted with, as chosen in the format
// menus; None until then. The two mixed formats send the first sample of a stereo
// frame to the first chip named and the second to the other; a mono track plays
// only the first.
enum class ChipFormat {
  None,
  Sid6581,         // Mahoney tables for the SID 6581
  Sid8580,         // Mahoney tables for the SID 8580
  FpgaSid,         // the linear table for the FPGASID
  Sid6581And8580,  // Mahoney tables, 6581 first
  Sid8580And6581,  // Mahoney tables, 8580 first
};

// How many of the 256 linear levels a Mahoney table uses; None until chosen, and
// for the FpgaSid format, whose table has a single resolution.
enum class MahoneyResolution { None, Levels256, Levels128, Levels64 };

struct TrackRecord {
  // folder + fileName + extension is the dropped path, the file that is read.
  std::string folder;     // up to and including the last folder separator
  std::string fileName;   // from there to the first dot
  std::string extension;  // from that dot to the end of the path
  // 29 characters (28 blanks when the name is empty), as dropped: UTF-8 where the
  // name decodes, single bytes where not (console/cp437.h).
  std::string displayName;
  // The header's values as read. The playing time is reckoned from them in
  // single precision (wav/track_summary.h), and only there.
  int channels = 0;
  int sampleRate = 0;
  int bits = 0;
  std::int64_t dataOffset = 0;  // 0-based file offset of the first sample byte
  int seconds = 0;              // whole seconds of playing time
  std::string durationText;     // "mm:ss"
  std::int64_t dataSize = 0;    // data chunk size, read as unsigned so 2 GiB and more never turn negative
  bool adjustable = false;      // may be switched between 8 and 4 bits
  std::int32_t reservedBytes = 0;
  std::int32_t dataBytes = 0;
  ChipFormat chipFormat = ChipFormat::None;
  MahoneyResolution mahoneyResolution = MahoneyResolution::None;
};

struct TrackTable {
  int trackCount = 0;

  // Track numbers count from 1, as on screen and in the image directory.
  TrackRecord& operator[](int track) { return records_[track - 1]; }
  const TrackRecord& operator[](int track) const { return records_[track - 1]; }

  // The channel count of any track number, 0 for a track after the last one: the
  // track list looks one track past the current one when it places alignment bytes.
  int channelsOf(int track) const {
    return track >= 1 && track <= trackCount ? records_[track - 1].channels : 0;
  }

 private:
  std::array<TrackRecord, MaxTracks> records_{};
};

}  // namespace wav
