// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dropped files as tracks. Every argument is one path, taken whole, as the
// system hands it over: the named file is the file read, whatever blanks, dots
// or folders the path holds.

#include <string>
#include <string_view>
#include <vector>

#include "wav/track_table.h"

namespace run {

// Sets trackCount and the folder, file name, extension and display name of each
// track from `arguments` (without the program name), in their order; a folder
// ends at any of `folderSeparators` (fileio::FileSystem::folderSeparators). Empty
// arguments are skipped; past MaxTracks paths the rest is ignored. A track's
// folder is its path up to and including the last separator ("" for a bare
// name), the extension runs from the last dot of the name on ("" when the name
// has none), and the file name lies between, so folder + fileName + extension is
// the path as dropped. Returns the first track's folder: the image is written there.
std::string buildDropList(const std::vector<std::string>& arguments, std::string_view folderSeparators,
                          wav::TrackTable& tracks);

// The names (without their folders) of the files in `arguments` past the first
// MaxTracks, which make no track; empty arguments do not count.
std::vector<std::string> namesNotTaken(const std::vector<std::string>& arguments,
                                       std::string_view folderSeparators);

}  // namespace run
