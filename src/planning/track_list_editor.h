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
// On return every track holds its final bits, dataBytes and reservedBytes, and
// the console cursor stands at column 1 of the row under the last printed line.
// Input that ends while the list waits ends the run through the console
// (console::RunEnded), leaving the fields as of the last drawing.
void runTrackListEditor(wav::TrackTable& tracks, int adjustableCount, console::Console& console);

}  // namespace planning
