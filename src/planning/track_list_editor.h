// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The track list in which the person switches adjustable tracks between 8 and
// 4 bits before the image is planned for good.

#include <optional>
#include <vector>

#include "console/console.h"
#include "wav/track_table.h"

namespace planning {

// Draws the list from row 3 down (rows 1 and 2 keep the header) and, when
// `adjustableCount` is above 0, lets the person move over the adjustable tracks
// and toggle their bits until Enter is pressed with a total that fits into
// rules::SampleAreaSize. With no adjustable track the list is drawn once and no key
// is read.
//
// Returns true once the list is done: every track then holds its final bits,
// dataBytes and reservedBytes, and the console cursor stands at column 1 of the
// row under the last printed line. Returns false at once when key input ends
// while the list waits (the run is to end), leaving the fields as of the last
// drawing.
//
// With `packedTracks` (the answer of `--4bit`) the adjustable tracks named there
// are at 4 bits and the others at 8, and the list is drawn as it stands when the
// person has set those bits and moved the cursor back to the first adjustable
// track: when the total fits, the answer stands for the Enter and no key is
// read. Tracks named there that are not adjustable are left alone.
[[nodiscard]] bool runTrackListEditor(wav::TrackTable& tracks, int adjustableCount, console::Console& console,
                                      const std::optional<std::vector<int>>& packedTracks = std::nullopt);

}  // namespace planning
