// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The answers of the planning dialogue given up front (`--4bit`, `--format`):
// what the track list and the format menus take instead of a key. An answer
// left out is asked as before.

#include <optional>
#include <string>
#include <vector>

#include "wav/track_table.h"

namespace planning {

// One track's answer to the questions of global choice 6.
struct TrackFormatAnswer {
  int track = 0;
  wav::ChipFormat format = wav::ChipFormat::None;
  // None with FpgaSid, which has a single table; otherwise the resolution given,
  // Levels256 when none was.
  wav::MahoneyResolution resolution = wav::MahoneyResolution::None;
};

struct PlanAnswers {
  // The tracks packed to 4 bits, the answer of the track list; empty: none.
  std::optional<std::vector<int>> packedTracks;
  // Choices 1 to 5 of the global menu: the format of every track.
  std::optional<wav::ChipFormat> formatForAll;
  // Choice 6 of the global menu, with the answers of the tracks named; the
  // tracks left out are asked.
  std::vector<TrackFormatAnswer> formatByTrack;

  bool formatGiven() const { return formatForAll.has_value() || !formatByTrack.empty(); }
  bool anyGiven() const { return packedTracks.has_value() || formatGiven(); }
};

// How the options spell the answers, for the lines that name them:
// "6581+8580", "--format 2=8580/128", "--4bit 3,5", "--4bit none".
std::string formatName(wav::ChipFormat format);
std::string trackFormatOption(const TrackFormatAnswer& answer);
std::string packedTracksOption(const std::vector<int>& packed);

// A file named for the image, by its path, and whether `--prepare` left it out.
struct NamedFile {
  std::string path;
  bool leftOut = false;
};

// The numbers of the answers are those of the tracks as made, which the screen,
// the image and `--list` show; a person who counted the files named would mean
// another track once a file before it is left out. `files`: the files named, in
// their order, as far as they were looked at. The first answer that names a
// track at or after the first file left out, as one English line naming the
// files left out and the track the number would take; empty when there is none.
std::string leftOutShift(const PlanAnswers& answers, const std::vector<NamedFile>& files);

// Why the answers do not fit the tracks taken in (their channels, rates and
// adjustability known), as one English line naming the option; empty when they
// fit. Each answer is judged as the dialogue would take it: bits only for
// tracks the list lets be switched, a stereo format only where the menu offers
// it, formats per track only where choice 6 is offered and only for 8-bit
// tracks. `bitsChosen`: the tracks hold their final bits (after the track
// list); before it, the bits come from `packedTracks`, and without that answer
// what depends on the bits waits until they are chosen.
std::string answersProblem(const wav::TrackTable& tracks, const PlanAnswers& answers, bool bitsChosen);

// With the bits of `packedTracks`, a plan over the capacity, as one line that
// names the tracks to pack as well; empty when it fits or the bits are not given.
// Only after the capacity decision, which makes sure that packing every
// adjustable track fits.
std::string capacityProblem(const wav::TrackTable& tracks, const PlanAnswers& answers);

// The first answer the run needs that was not given, as one English line; empty
// when every needed answer is there. The bits are needed when a track is
// adjustable, a format when an 8-bit track is left.
std::string missingAnswer(const wav::TrackTable& tracks, const PlanAnswers& answers);

}  // namespace planning
