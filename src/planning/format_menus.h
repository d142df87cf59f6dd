// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The menus that choose the volume table of every 8-bit track and, with it, the
// suffix of the image file name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "planning/plan_answers.h"
#include "wav/track_table.h"

namespace planning {

// Asks for the output format of the 8-bit tracks below the track list, as plain
// lines that scroll with the console; keys are not echoed. Reads bits and
// channels of tracks 1..trackCount and sets their chipFormat and mahoneyResolution:
// - no 8-bit track: nothing is printed, no key is read, both fields are None;
// - global choice "1".."5" (Sid6581, Sid8580, FpgaSid, Sid6581And8580,
//   Sid8580And6581): every track, 4-bit tracks included, gets that chipFormat
//   and mahoneyResolution Levels256;
// - global choice "6": every 8-bit track gets the chipFormat chosen for it and
//   the mahoneyResolution chosen for it (None with FpgaSid); 4-bit tracks keep
//   both fields None.
// Returns the file name suffix: "_6581", "_8580", "_FPGA", "_6581+8580",
// "_8580+6581" for choices 1 to 5, empty otherwise; nullopt at once when key
// input ends while a menu waits (the run is to end).
//
// The format answers of `answers` are taken where a menu would wait for its
// key, after the menu is printed as always: `formatForAll` as choices 1 to 5,
// `formatByTrack` as choice 6 and the questions of the tracks named there. An
// answer the menu does not offer (a stereo format where it has none) is not
// taken: that menu is asked.
[[nodiscard]] std::optional<std::string> runFormatMenus(wav::TrackTable& tracks, console::Console& console,
                                                        const PlanAnswers& answers = {});

// Every suffix runFormatMenus may return, the empty one included.
std::vector<std::string_view> fileNameSuffixes();

}  // namespace planning
