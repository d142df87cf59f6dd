// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The 32-byte information record the player reads for every track: the name in
// Commodore 64 screen codes, then how to play the track (flags, bits, rate code).

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "reu/image_layout.h"
#include "wav/track_table.h"

namespace reu {

using TrackInfoRecord = std::array<std::uint8_t, TrackInfoRecordSize>;

// Exactly n bytes (none for n <= 0): the first n characters of the name `text`
// (console/cp437.h) in the screen codes of the lower/upper-case character set,
// blanks (32) past the end of the text. A Latin letter with an accent, umlaut or
// other mark becomes its base letter (Ä gives A, ß gives s); characters without a
// glyph there (control codes, the backtick, 123 and above, every other character
// outside ASCII, and every byte above 127 that is not UTF-8) become blanks.
std::vector<std::uint8_t> toScreenCodes(std::string_view text, int n);

// The record of one track: its display name as 29 screen codes, the flag byte
// (128 for NTSC + 64 for stereo + the format code of its bits and chipFormat),
// 4 or 8 for the bits, and the rate code (whole kHz in the high nibble, the
// hundreds digit in the low nibble).
TrackInfoRecord buildTrackInfoRecord(const wav::TrackRecord& track, wav::VideoStandard standard);

}  // namespace reu
