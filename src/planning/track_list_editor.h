// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The track list in which the person switches adjustable tracks between 8 and
// 4 bits before the image is planned for good.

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
[[nodiscard]] bool runTrackListEditor(wav::TrackTable& tracks, int adjustableCount,
                                      console::Console& console);

}  // namespace planning
