// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How many bytes each track takes in the image at its chosen bit depth. Stereo
// tracks must start at an even image offset, so the track before one may carry
// one alignment byte behind its data.

#include <cstdint>

#include "wav/track_table.h"

namespace planning {

// Converted data bytes of a data chunk at `bits`: the full size at 8 bits, half
// of it rounded up at 4 bits (two samples per byte, a lone last sample still
// takes a byte).
std::int64_t convertedBytes(std::int64_t dataSize, int bits);

// Sets dataBytes and reservedBytes of tracks 1 to trackCount from their current
// bits and returns the sum of the reserved bytes. The fields are 32-bit, so every
// track must fit the image's budget first (the capacity decision ensures it); the
// returned sum is exact in any case.
std::int64_t planTrackBytes(wav::TrackTable& tracks);

// The sum planTrackBytes would give with every adjustable track at 4 bits and
// every other at 8, without touching the table.
std::int64_t compactPlanBytes(const wav::TrackTable& tracks);

}  // namespace planning
