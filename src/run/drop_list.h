#pragma once
// Cuts the dropped paths, joined by single spaces, into tracks. The cut works on
// the joined text alone: a path ends at the first space after its extension dot,
// so folders and file names may hold spaces but extensions may not.

#include <string>
#include <string_view>

#include "wav/track_table.h"

namespace run {

// Sets trackCount (at most MaxTracks) and the file name, extension and display
// name of each track; returns the folder of the first path with its trailing
// separator, or "" when the first path names no folder (the current folder).
// Every track is later opened from that folder.
std::string splitDropList(std::string_view commandLine, wav::TrackTable& tracks);

}  // namespace run
