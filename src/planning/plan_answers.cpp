// SPDX-License-Identifier: GPL-3.0-or-later
#include "planning/plan_answers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/text_forms.h"
#include "planning/track_bytes.h"
#include "rules/c64_rules.h"

namespace planning {
namespace {

// A linear search, so a track named twice in the list counts the same as once.
bool isPacked(const std::vector<int>& packed, int track) {
  return std::ranges::find(packed, track) != packed.end();
}

bool isStereo(const wav::TrackRecord& track) {
  return track.channels == rules::StereoChannels;
}

bool isStereoFormat(wav::ChipFormat format) {
  return format == wav::ChipFormat::Sid6581And8580 || format == wav::ChipFormat::Sid8580And6581;
}

// The bits each track ends with, as far as they are known: nullopt for an
// adjustable track whose bits the person has still to choose.
std::optional<int> bitsOf(const wav::TrackTable& tracks, const PlanAnswers& answers, bool bitsChosen, int t) {
  const wav::TrackRecord& track = tracks[t];
  // Once the list has set the bits, or when the track cannot switch, the record's own bits are
  // final.
  if (bitsChosen || !track.adjustable) return track.bits;
  // An adjustable track with no `--4bit` answer has bits that nobody has chosen yet.
  if (!answers.packedTracks) return std::nullopt;
  return isPacked(*answers.packedTracks, t) ? rules::PackedBits : rules::FullBits;
}

// For example, ("--4bit 1,7", 7, 3) gives "--4bit 1,7: there is no track 7; the image gets 3
// tracks".
std::string noSuchTrack(const std::string& option, int t, int count) {
  return option + ": there is no track " + std::to_string(t) + "; the image gets " + std::to_string(count) +
         (count == 1 ? " track" : " tracks");
}

// {3, 5} becomes "3,5"; an empty list becomes an empty string.
std::string trackList(const std::vector<int>& tracks) {
  std::string list;
  for (int t : tracks) list += (list.empty() ? "" : ",") + std::to_string(t);
  return list;
}

// The tracks are judged in the order they were given, and only the first problem is reported. The
// range is checked before tracks[t] is read. Adjustable tracks pass, and a track that cannot
// switch is explained by its channels or its rate.
std::string bitsProblem(const wav::TrackTable& tracks, const std::vector<int>& packed) {
  const std::string option = packedTracksOption(packed);
  for (int t : packed) {
    if (t < 1 || t > tracks.trackCount) return noSuchTrack(option, t, tracks.trackCount);
    const wav::TrackRecord& track = tracks[t];
    if (track.adjustable) continue;
    if (isStereo(track)) return option + ": track " + std::to_string(t) + " is stereo, which stays at 8 bits";
    return option + ": track " + std::to_string(t) + " at " + std::to_string(track.sampleRate) +
           " Hz stays at 8 bits; 4 bits are for mono tracks at a lower rate";
  }
  return {};
}

// What answer `option`, naming track `number`, would come to with `files` as
// they are left out; empty when the files before that number were all taken.
std::string shiftOf(const std::string& option, int number, const std::vector<NamedFile>& files) {
  // A number outside the files named gives no line here; answersProblem reports a track that does
  // not exist.
  if (number < 1 || static_cast<std::size_t>(number) > files.size()) return {};
  const auto meant = static_cast<std::size_t>(number - 1);
  std::vector<std::string> leftOut;
  std::vector<std::size_t> taken;
  // `leftOut` gathers only the files left out at or before the meant position. `taken` gathers the
  // index of every file kept, so taken[k] is the file that becomes track k + 1.
  for (std::size_t file = 0; file < files.size(); ++file) {
    if (files[file].leftOut) {
      if (file <= meant) leftOut.push_back(files[file].path);
    } else {
      taken.push_back(file);
    }
  }
  // When no file up to the meant one was left out, the number still names the file the person
  // counted.
  if (leftOut.empty()) return {};
  const std::string track = "track " + std::to_string(number);
  const std::string& meantPath = files[meant].path;
  std::string line =
      option + ": " + console::listedInWords(leftOut) + (leftOut.size() == 1 ? " was" : " were") + " left out, so ";
  // With files a (kept), b (left out) and c (kept) and number 2, meant is 1 and taken is {0, 2},
  // so the line says that track 2 would be c, not b.
  line += meant < taken.size() ? track + " would be " + files[taken[meant]].path + ", not " + meantPath
                               : "there would be no " + track;
  line += "; number the tracks without " + std::string(leftOut.size() == 1 ? "it" : "them");
  // When the meant file was kept, its real number is its position in `taken` plus one. With a left
  // out and b kept, number 2 gives "there would be no track 2" and adds "(b is track 1)".
  if (!files[meant].leftOut) {
    const auto position = std::ranges::find(taken, meant) - taken.begin();
    line += " (" + meantPath + " is track " + std::to_string(position + 1) + ")";
  }
  return line + " or remove " + console::listedInWords(leftOut);
}

}  // namespace

std::string leftOutShift(const PlanAnswers& answers, const std::vector<NamedFile>& files) {
  // The `--4bit` numbers are checked first and then each per-track format in order; the first line
  // found is returned.
  if (answers.packedTracks) {
    for (int number : *answers.packedTracks) {
      if (std::string line = shiftOf(packedTracksOption(*answers.packedTracks), number, files); !line.empty())
        return line;
    }
  }
  for (const TrackFormatAnswer& answer : answers.formatByTrack) {
    if (std::string line = shiftOf(trackFormatOption(answer), answer.track, files); !line.empty())
      return line;
  }
  return {};
}

// These spellings are what the options take; None has no spelling.
std::string formatName(wav::ChipFormat format) {
  switch (format) {
    case wav::ChipFormat::None:
      return "";
    case wav::ChipFormat::Sid6581:
      return "6581";
    case wav::ChipFormat::Sid8580:
      return "8580";
    case wav::ChipFormat::FpgaSid:
      return "fpga";
    case wav::ChipFormat::Sid6581And8580:
      return "6581+8580";
    case wav::ChipFormat::Sid8580And6581:
      return "8580+6581";
  }
  return "";
}

std::string trackFormatOption(const TrackFormatAnswer& answer) {
  // Levels256 and None add no resolution suffix, so only the smaller tables show, as in "--format
  // 2=8580/128".
  std::string text = "--format " + std::to_string(answer.track) + "=" + formatName(answer.format);
  if (answer.resolution == wav::MahoneyResolution::Levels128) text += "/128";
  if (answer.resolution == wav::MahoneyResolution::Levels64) text += "/64";
  return text;
}

std::string packedTracksOption(const std::vector<int>& packed) {
  return "--4bit " + (packed.empty() ? std::string("none") : trackList(packed));
}

std::string answersProblem(const wav::TrackTable& tracks, const PlanAnswers& answers, bool bitsChosen) {
  // After the track list the bits are already set, so the `--4bit` answer is no longer judged
  // here.
  if (answers.packedTracks && !bitsChosen) {
    if (std::string problem = bitsProblem(tracks, *answers.packedTracks); !problem.empty()) return problem;
  }
  bool hasStereoTrack = false;
  int eightBitCount = 0;
  // This turns false as soon as an adjustable track has no `--4bit` answer.
  bool bitsKnown = true;
  for (int t = 1; t <= tracks.trackCount; ++t) {
    if (isStereo(tracks[t])) hasStereoTrack = true;
    const std::optional<int> bits = bitsOf(tracks, answers, bitsChosen, t);
    if (!bits) bitsKnown = false;
    if (bits == rules::FullBits) ++eightBitCount;
  }
  // The menu offers keys 4 and 5 only when some track is stereo, so an answer it could not offer
  // is refused.
  if (answers.formatForAll && isStereoFormat(*answers.formatForAll) && !hasStereoTrack)
    return "--format " + formatName(*answers.formatForAll) +
           ": no track is stereo; the two-chip formats are offered only with a stereo track";
  for (const TrackFormatAnswer& answer : answers.formatByTrack) {
    const std::string option = trackFormatOption(answer);
    // The range is checked before tracks[answer.track] is read.
    if (answer.track < 1 || answer.track > tracks.trackCount)
      return noSuchTrack(option, answer.track, tracks.trackCount);
    if (isStereoFormat(answer.format) && !isStereo(tracks[answer.track]))
      return option + ": track " + std::to_string(answer.track) +
             " is mono; the two-chip formats are for stereo tracks";
  }
  // These checks depend on the bits, so they wait while any track's bits are still unknown.
  if (answers.formatByTrack.empty() || !bitsKnown) return {};
  for (const TrackFormatAnswer& answer : answers.formatByTrack) {
    const std::string option = trackFormatOption(answer);
    if (bitsOf(tracks, answers, bitsChosen, answer.track) != rules::FullBits)
      return option + ": track " + std::to_string(answer.track) +
             " is packed to 4 bits, which takes neither a format nor a table";
  }
  // Choice 6 appears only with more than one 8-bit track, so the line suggests the first answer's
  // format for all tracks instead.
  if (eightBitCount < 2)
    return trackFormatOption(answers.formatByTrack.front()) +
           ": a format for each track needs two 8-bit tracks; give one format for all, as --format " +
           formatName(answers.formatByTrack.front().format);
  return {};
}

std::string capacityProblem(const wav::TrackTable& tracks, const PlanAnswers& answers) {
  // Without the `--4bit` answer there are no bits to plan with.
  if (!answers.packedTracks) return {};
  // The plan is made on a copy because planTrackBytes writes the byte counts into the table it is
  // given.
  wav::TrackTable planned = tracks;
  std::vector<int> packed;
  for (int t = 1; t <= planned.trackCount; ++t) {
    if (!planned[t].adjustable) continue;
    const bool answered = isPacked(*answers.packedTracks, t);
    // A track that cannot switch keeps the bits it was taken in with.
    planned[t].bits = answered ? rules::PackedBits : rules::FullBits;
    if (answered) packed.push_back(t);
  }
  // This total includes the alignment bytes before stereo tracks, which the budget does not count.
  const std::int64_t total = planTrackBytes(planned);
  if (total <= rules::SampleAreaSize) return {};
  // The biggest tracks first, so that the line names few of them.
  std::vector<int> candidates;
  for (int t = 1; t <= planned.trackCount; ++t) {
    // Only adjustable tracks still at 8 bits can be packed further.
    if (planned[t].adjustable && planned[t].bits == rules::FullBits) candidates.push_back(t);
  }
  // A stable sort keeps equal-sized tracks in track order, so the same input always names the same
  // tracks.
  std::ranges::stable_sort(candidates, [&](int a, int b) { return planned[a].dataSize > planned[b].dataSize; });
  std::vector<int> more;
  for (int t : candidates) {
    // The plan is worked out again before each packing, and the loop stops at the first plan that
    // fits.
    if (planTrackBytes(planned) <= rules::SampleAreaSize) break;
    planned[t].bits = rules::PackedBits;
    more.push_back(t);
  }
  // Both lists are sorted so that the suggested option reads in track order and merges the given
  // tracks with the added ones.
  std::ranges::sort(more);
  std::vector<int> all = packed;
  all.insert(all.end(), more.begin(), more.end());
  std::ranges::sort(all);
  return packedTracksOption(*answers.packedTracks) + ": the tracks take " + std::to_string(total) +
         " bytes, the image holds " + std::to_string(rules::SampleAreaSize) + "; pack track" +
         (more.size() == 1 ? " " : "s ") + trackList(more) + " to 4 bits as well: " + packedTracksOption(all);
}

std::string missingAnswer(const wav::TrackTable& tracks, const PlanAnswers& answers) {
  bool adjustable = false;
  for (int t = 1; t <= tracks.trackCount; ++t) adjustable = adjustable || tracks[t].adjustable;
  // The bits come first, because which tracks stay at 8 bits decides whether any format is needed
  // at all.
  if (adjustable && !answers.packedTracks)
    return "missing answer: which tracks are packed to 4 bits: give --4bit TRACKS or --4bit none";
  std::vector<int> eightBit;
  for (int t = 1; t <= tracks.trackCount; ++t) {
    // Past the check above, the `--4bit` answer is given or no track is adjustable, so every
    // track's bits are known here.
    if (bitsOf(tracks, answers, false, t) == rules::FullBits) eightBit.push_back(t);
  }
  // A format for all tracks, or no 8-bit track, leaves nothing more to ask.
  if (eightBit.empty() || answers.formatForAll) return {};
  if (answers.formatByTrack.empty())
    return "missing answer: the format of the 8-bit tracks: give --format FORMAT";
  // Under choice 6 every 8-bit track needs its own answer; the lowest track without one is named.
  for (int t : eightBit) {
    if (std::ranges::find(answers.formatByTrack, t, &TrackFormatAnswer::track) == answers.formatByTrack.end())
      return "missing answer: the format of track " + std::to_string(t) + ": give --format " +
             std::to_string(t) + "=FORMAT";
  }
  return {};
}

}  // namespace planning
