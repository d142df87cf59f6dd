// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dropped files as tracks. Every argument is one path, taken whole, as the
// system hands it over: the named file is the file read, whatever blanks, dots
// or folders the path holds.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "wav/track_table.h"

namespace run {

// One record per file named in `arguments` (without the program name), in their
// order, empty arguments skipped; a folder ends at any of `folderSeparators`
// (fileio::FileSystem::folderSeparators). A record's folder is its path up to
// and including the last separator ("" for a bare name), the extension runs
// from the last dot of the name on ("" when the name has none), and the file
// name lies between, so folder + fileName + extension is the path as named;
// the display name is the one the image gets.
std::vector<wav::TrackRecord> namedFiles(const std::vector<std::string>& arguments,
                                         std::string_view folderSeparators);

// Sets trackCount and the records of the first MaxTracks of namedFiles; the rest
// is ignored. Returns the first track's folder: the image is written there.
std::string buildDropList(const std::vector<std::string>& arguments, std::string_view folderSeparators,
                          wav::TrackTable& tracks);

// The English line naming the files of `named` from `firstNotTaken` on, which
// make no track as the image already holds MaxTracks; empty when there are none.
std::string notTakenNote(const std::vector<wav::TrackRecord>& named, std::size_t firstNotTaken);

// One English line for each name that several tracks share in the image once
// their display names are cut ("tracks 3 and 4 have the same name in the
// image: ..."), in track order: the player could not tell them apart.
std::vector<std::string> sameNameNotes(const wav::TrackTable& tracks);

// `paths` in the order a person expects of a listing sorted by name (`--sort`),
// the same on every system. The file name (after the last of `folderSeparators`)
// decides, read step by step:
// - a run of digits counts by its value: "2 Bass" before "10 Outro", "010"
//   equals "10"; it stands where the digit "0" would among the other characters;
// - the letters of ASCII and Latin-1 count without their case, umlauts and the
//   other accented letters as their base letters (DIN 5007, variant 1: "Äpfel" sits with
//   "Apfel", "Öl" between "Birne" and "Zebra"; "ß" is "ss");
// - the name before its extension comes first: "Track.wav" before "Track 2.wav";
// - every other character counts by its code point, and a byte that is not
//   part of valid UTF-8 after all characters, by its value.
// Of names equal in this, the one whose first differing number has fewer
// leading zeros comes first ("1" before "01" before "001"). What is still equal
// is ordered by the folders, read the same way (a folder separator before every
// character), and last by the bytes of the whole path: "A.wav" before "a.wav"
// before "ä.wav" in one folder.
std::vector<std::string> sortedByName(const std::vector<std::string>& paths,
                                      std::string_view folderSeparators);

}  // namespace run
