// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/drop_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr std::string_view Linux = "/";
constexpr std::string_view Windows = "\\/:";

struct ExpectedTrack {
  std::string folder;
  std::string fileName;
  std::string extension;
  std::string displayName;     // without its padding
  int displayCharacters = -1;  // the padding counts characters; -1: as many as bytes
};

struct DropCase {
  std::string_view name;  // of the test case
  std::string_view separators;
  std::vector<std::string> arguments;
  std::vector<ExpectedTrack> tracks;
};

std::string padded(const ExpectedTrack& track) {
  if (track.displayName.empty()) return std::string(28, ' ');
  const int characters =
      track.displayCharacters >= 0 ? track.displayCharacters : static_cast<int>(track.displayName.size());
  return track.displayName + std::string(static_cast<std::size_t>(29 - characters), ' ');
}

// A failure and the test list show the case by its name, not as raw bytes.
void PrintTo(const DropCase& drop, std::ostream* out) {
  *out << drop.name;
}

std::string caseName(const ::testing::TestParamInfo<DropCase>& info) {
  return std::string(info.param.name);
}

class DropListCases : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropListCases, TakesEachArgumentAsOnePath) {
  const DropCase& drop = GetParam();
  wav::TrackTable tracks;
  tracks.trackCount = 3;
  const std::string sourceFolder = run::buildDropList(drop.arguments, drop.separators, tracks);
  ASSERT_EQ(tracks.trackCount, static_cast<int>(drop.tracks.size()));
  EXPECT_EQ(sourceFolder, drop.tracks.empty() ? "" : drop.tracks.front().folder);

  std::vector<std::string> dropped;
  for (const std::string& argument : drop.arguments) {
    if (!argument.empty()) dropped.push_back(argument);
  }
  for (int t = 1; t <= tracks.trackCount; ++t) {
    const ExpectedTrack& expected = drop.tracks[static_cast<std::size_t>(t - 1)];
    const wav::TrackRecord& track = tracks[t];
    SCOPED_TRACE("track " + std::to_string(t));
    EXPECT_EQ(track.folder, expected.folder);
    EXPECT_EQ(track.fileName, expected.fileName);
    EXPECT_EQ(track.extension, expected.extension);
    EXPECT_EQ(track.displayName, padded(expected));
    // The file opened is the path exactly as dropped.
    EXPECT_EQ(track.folder + track.fileName + track.extension, dropped[static_cast<std::size_t>(t - 1)]);
  }
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::vector<std::string> sixteenPaths(const std::string& folder) {
  std::vector<std::string> paths;
  for (int i = 1; i <= 16; ++i)
    paths.push_back(folder + "t" + (i < 10 ? "0" : "") + std::to_string(i) + ".wav");
  return paths;
}

std::vector<ExpectedTrack> fourteenTracks(const std::string& folder) {
  std::vector<ExpectedTrack> tracks;
  for (int i = 1; i <= 14; ++i) {
    const std::string name = std::string("t") + (i < 10 ? "0" : "") + std::to_string(i);
    tracks.push_back({folder, name, ".wav", name});
  }
  return tracks;
}

// The table of the drop list on Windows paths. Several rows differ from cutting a
// joined command line at its first dot: every path is read from its own folder, a
// dotted folder is part of the folder, a path without a dot is all file name, and
// the extension is what follows the name's last dot.
INSTANTIATE_TEST_SUITE_P(
    WindowsPaths, DropListCases,
    ::testing::Values(
        DropCase{"TwoDrives",
                 Windows,
                 {"C:\\a\\x.wav", "D:\\b\\y.wav"},
                 {{"C:\\a\\", "x", ".wav", "x"}, {"D:\\b\\", "y", ".wav", "y"}}},
        DropCase{"BlankInFolderAndName",
                 Windows,
                 {"C:\\My Music\\01 Song.wav"},
                 {{"C:\\My Music\\", "01 Song", ".wav", "Song"}}},
        DropCase{"NumberedTracks",
                 Windows,
                 {"C:\\x\\12 Intro.wav", "C:\\x\\13 Outro.wav"},
                 {{"C:\\x\\", "12 Intro", ".wav", "Intro"}, {"C:\\x\\", "13 Outro", ".wav", "Outro"}}},
        DropCase{"SingleDigitKept", Windows, {"C:\\x\\1 A.wav"}, {{"C:\\x\\", "1 A", ".wav", "1 A"}}},
        DropCase{"NumberWithoutName", Windows, {"C:\\a\\01 .wav"}, {{"C:\\a\\", "01 ", ".wav", ""}}},
        DropCase{"ExtensionOnly", Windows, {"C:\\a\\.wav"}, {{"C:\\a\\", "", ".wav", ""}}},
        DropCase{"DotInName", Windows, {"C:\\x\\a.b.wav"}, {{"C:\\x\\", "a.b", ".wav", "a.b"}}},
        DropCase{"DotInFolder",
                 Windows,
                 {"C:\\my.folder\\song one.wav"},
                 {{"C:\\my.folder\\", "song one", ".wav", "song one"}}},
        DropCase{"NoExtension", Windows, {"C:\\Music"}, {{"C:\\", "Music", "", "Music"}}},
        DropCase{"NoExtensionBesideWav",
                 Windows,
                 {"C:\\a\\file", "D:\\b\\y.wav"},
                 {{"C:\\a\\", "file", "", "file"}, {"D:\\b\\", "y", ".wav", "y"}}},
        DropCase{"TrailingBlankInExtension", Windows, {"C:\\x\\a.wav "}, {{"C:\\x\\", "a", ".wav ", "a"}}},
        DropCase{"SixteenPathsGiveFourteenTracks", Windows, sixteenPaths("C:\\x\\"),
                 fourteenTracks("C:\\x\\")},
        DropCase{"LongNameCut",
                 Windows,
                 {"C:\\x\\A name of more than twenty-nine characters.wav"},
                 {{"C:\\x\\", "A name of more than twenty-nine characters", ".wav",
                   "A name of more than twenty-ni"}}},
        // Explorer's forward slashes, and a drive's current folder.
        DropCase{
            "ForwardSlashes", Windows, {"C:/Samples/kick.wav"}, {{"C:/Samples/", "kick", ".wav", "kick"}}},
        DropCase{"DriveCurrentFolder", Windows, {"C:a.wav"}, {{"C:", "a", ".wav", "a"}}}),
    caseName);

INSTANTIATE_TEST_SUITE_P(
    LinuxPaths, DropListCases,
    ::testing::Values(
        // What tab completion gives, from inside the folder and beside it.
        DropCase{"CurrentFolder",
                 Linux,
                 {"./a.wav", "./b.wav"},
                 {{"./", "a", ".wav", "a"}, {"./", "b", ".wav", "b"}}},
        DropCase{"ParentFolder",
                 Linux,
                 {"../a.wav", "../b.wav"},
                 {{"../", "a", ".wav", "a"}, {"../", "b", ".wav", "b"}}},
        DropCase{"CurrentFolderOneFile", Linux, {"./a.wav"}, {{"./", "a", ".wav", "a"}}},
        // Dots in folders, hidden folders included, belong to the folder.
        DropCase{"DotInFolder",
                 Linux,
                 {"/home/k/x/my.samples/c.wav"},
                 {{"/home/k/x/my.samples/", "c", ".wav", "c"}}},
        DropCase{"HiddenFolder",
                 Linux,
                 {"/home/k/.samples/a.wav", "/home/k/.samples/b.wav"},
                 {{"/home/k/.samples/", "a", ".wav", "a"}, {"/home/k/.samples/", "b", ".wav", "b"}}},
        // Files from two folders, each read where it lies.
        DropCase{"TwoFolders",
                 Linux,
                 {"x/a.wav", "y/b.wav"},
                 {{"x/", "a", ".wav", "a"}, {"y/", "b", ".wav", "b"}}},
        DropCase{"FolderAndBareName",
                 Linux,
                 {"good/a.wav", "b.wav"},
                 {{"good/", "a", ".wav", "a"}, {"", "b", ".wav", "b"}}},
        // Bare names: no folder, the current folder is meant.
        DropCase{"BareName", Linux, {"03 Lead.wav"}, {{"", "03 Lead", ".wav", "Lead"}}},
        // Blanks and several dots in names: the extension follows the last dot.
        DropCase{"DotAndBlankInName", Linux, {"Mr. Bean.wav"}, {{"", "Mr. Bean", ".wav", "Mr. Bean"}}},
        DropCase{
            "SeveralDots", Linux, {"/m/take.2.final.wav"}, {{"/m/", "take.2.final", ".wav", "take.2.final"}}},
        DropCase{"NumberedNamesWithDots",
                 Linux,
                 {"/m/01 Song Nr.01.wav", "/m/02 Song Nr.02.wav", "/m/04 Drums.Loop.v2.ogg"},
                 {{"/m/", "01 Song Nr.01", ".wav", "Song Nr.01"},
                  {"/m/", "02 Song Nr.02", ".wav", "Song Nr.02"},
                  {"/m/", "04 Drums.Loop.v2", ".ogg", "Drums.Loop.v2"}}},
        DropCase{
            "DotAtEnds", Linux, {"/m/a.", "/m/..wav"}, {{"/m/", "a", ".", "a"}, {"/m/", ".", ".wav", "."}}},
        // Hidden files: a dot that leads a name with a later dot belongs to the name.
        DropCase{"HiddenFiles",
                 Linux,
                 {"/home/k/.hidden.wav", "/home/k/.samples/.wav", "/home/k/.samples/kick"},
                 {{"/home/k/", ".hidden", ".wav", ".hidden"},
                  {"/home/k/.samples/", "", ".wav", ""},
                  {"/home/k/.samples/", "kick", "", "kick"}}},
        DropCase{"BlanksInFolder",
                 Linux,
                 {"/home/k/My Samples/01 Bass line.wav", "/home/k/My Samples/02 Drums.wav"},
                 {{"/home/k/My Samples/", "01 Bass line", ".wav", "Bass line"},
                  {"/home/k/My Samples/", "02 Drums", ".wav", "Drums"}}},
        // A backslash is an ordinary character of a Linux name.
        DropCase{"Backslash", Linux, {"/m/a\\b.wav"}, {{"/m/", "a\\b", ".wav", "a\\b"}}},
        // Empty arguments are no paths; none left is no track.
        DropCase{"EmptyArgumentsSkipped", Linux, {"", "/m/a.wav", ""}, {{"/m/", "a", ".wav", "a"}}},
        DropCase{"OnlyEmptyArguments", Linux, {"", ""}, {}},
        DropCase{"SixteenPathsGiveFourteenTracks", Linux, sixteenPaths("/srv/audio/"),
                 fourteenTracks("/srv/audio/")}),
    caseName);

// Names that are not ASCII: the display name counts characters, so that the
// screen's one cell per character keeps the list's columns.
INSTANTIATE_TEST_SUITE_P(
    Utf8Names, DropListCases,
    ::testing::Values(
        // Äpfel Übung
        DropCase{"Umlauts",
                 Linux,
                 {"/m/\xC3\x84pfel \xC3\x9C"
                  "bung.wav"},
                 {{"/m/",
                   "\xC3\x84pfel \xC3\x9C"
                   "bung",
                   ".wav",
                   "\xC3\x84pfel \xC3\x9C"
                   "bung",
                   11}}},
        // Ωmega, and 日本 that code page 437 does not have
        DropCase{"GreekAndCjk",
                 Linux,
                 {"/m/\xCE\xA9mega.wav", "/m/12 \xE6\x97\xA5\xE6\x9C\xAC.wav"},
                 {{"/m/", "\xCE\xA9mega", ".wav", "\xCE\xA9mega", 5},
                  {"/m/", "12 \xE6\x97\xA5\xE6\x9C\xAC", ".wav", "\xE6\x97\xA5\xE6\x9C\xAC", 2}}},
        // 29 of 30 umlauts: the cut falls between characters, not inside one.
        DropCase{"CutBetweenCharacters",
                 Linux,
                 {"/m/" + repeated("\xC3\xBC", 30) + ".wav"},
                 {{"/m/", repeated("\xC3\xBC", 30), ".wav", repeated("\xC3\xBC", 29), 29}}},
        // A Latin-1 name is not UTF-8: each byte is one character.
        DropCase{"Latin1Bytes", Linux, {"/m/\xE4pfel.wav"}, {{"/m/", "\xE4pfel", ".wav", "\xE4pfel", 5}}},
        // A sequence cut short in the folder does not matter; in the name it is bytes.
        DropCase{"CutSequence",
                 Linux,
                 {"/m\xC3/a\xE2\x82.wav"},
                 {{"/m\xC3/", "a\xE2\x82", ".wav", "a\xE2\x82", 3}}}),
    caseName);

// Ä, Ö, Ü, ü, ß and the capital ẞ in UTF-8.
const std::string Ae = "\xC3\x84";
const std::string Oe = "\xC3\x96";
const std::string Ue = "\xC3\x9C";
const std::string ue = "\xC3\xBC";
const std::string sz = "\xC3\x9F";
const std::string SZ = "\xE1\xBA\x9E";

struct SortCase {
  std::string_view separators;
  std::vector<std::string> given;
  std::vector<std::string> sorted;
};

// `--sort`: numbers by value, letters without case, umlauts as their base
// letters, and a fixed order for whatever is still equal.
TEST(SortedByName, OrdersAsAGermanListingDoes) {
  const SortCase cases[] = {
      // Numbers by value, at the start, in the middle and at the end; leading
      // zeros do not count, and only between equal names: fewer first.
      {Linux,
       {"/m/10 Outro.wav", "/m/2 Bass.wav", "/m/010 Coda.wav", "/m/1 Intro.wav", "/m/01 Intro.wav",
        "/m/010 Outro.wav"},
       {"/m/1 Intro.wav", "/m/01 Intro.wav", "/m/2 Bass.wav", "/m/010 Coda.wav", "/m/10 Outro.wav",
        "/m/010 Outro.wav"}},
      {Linux, {"7 b1.wav", "07 b2.wav", "07 b1.wav"}, {"7 b1.wav", "07 b1.wav", "07 b2.wav"}},
      {Linux,
       {"take10.wav", "take9.wav", "take1.wav", "a10b1.wav", "a2b10.wav", "a2b9.wav"},
       {"a2b9.wav", "a2b10.wav", "a10b1.wav", "take1.wav", "take9.wav", "take10.wav"}},
      // Past any machine number, and zero alone.
      {Linux,
       {"x123456789012345678901234567890.wav", "x99.wav", "x0.wav", "x000.wav"},
       {"x0.wav", "x000.wav", "x99.wav", "x123456789012345678901234567890.wav"}},
      // A number stands where the digit 0 would; the name before its extension first.
      {Linux,
       {"a_1.wav", "a1.wav", "a-1.wav", "a 1.wav", "a.wav", "a.flac", "a"},
       {"a", "a.flac", "a.wav", "a 1.wav", "a-1.wav", "a1.wav", "a_1.wav"}},
      {Linux, {"Track 2.wav", "Track.wav", "Track 10.wav"}, {"Track.wav", "Track 2.wav", "Track 10.wav"}},
      // Umlauts as their base letters: "Ähre" is "Ahre", after "Affe".
      {Linux,
       {"Zebra.wav", Oe + "l.wav", "Birne.wav", Ae + "pfel.wav", "Apfel.wav", Ae + "hre.wav", "Affe.wav"},
       {"Affe.wav", Ae + "hre.wav", "Apfel.wav", Ae + "pfel.wav", "Birne.wav", Oe + "l.wav", "Zebra.wav"}},
      {Linux,
       {"Strasze.wav", "Stra" + sz + "e.wav", "Strasse.wav", "STRA" + SZ + "E.wav", "Strase.wav"},
       {"Strase.wav", "STRA" + SZ + "E.wav", "Strasse.wav", "Stra" + sz + "e.wav", "Strasze.wav"}},
      {Linux,
       {"Ufer.wav", ue + "ber.wav", "Uber.wav", Ue + "bung.wav", "uber.wav"},
       {"Uber.wav", "uber.wav", ue + "ber.wav", Ue + "bung.wav", "Ufer.wav"}},
      // Other accented letters of Latin-1 too (Café); other characters by their code point (Ω).
      {Linux,
       {"\xCE\xA9.wav", "Cafe 2.wav", "Caf\xC3\xA9.wav", "Cafes.wav", "Zoo.wav"},
       {"Caf\xC3\xA9.wav", "Cafe 2.wav", "Cafes.wav", "Zoo.wav", "\xCE\xA9.wav"}},
      // Case does not count; the bytes put capitals first.
      {Linux,
       {"bass.wav", "Drums.wav", "BASS.wav", "Bassline.wav", "Bass.wav", "ambient.wav"},
       {"ambient.wav", "BASS.wav", "Bass.wav", "bass.wav", "Bassline.wav", "Drums.wav"}},
      {Linux, {"kick.wav", "Snare.wav", "hat.wav"}, {"hat.wav", "kick.wav", "Snare.wav"}},
      // The name decides; the folder, read the same way, only between equal names.
      {Linux,
       {"/m/b/Intro.wav", "/m/a/Outro.wav", "/m/a/Intro.wav", "Intro.wav"},
       {"Intro.wav", "/m/a/Intro.wav", "/m/b/Intro.wav", "/m/a/Outro.wav"}},
      {Linux,
       {"CD 10/01.wav", "CD 2/01.wav", "CD 1/02.wav", "CD/01.wav"},
       {"CD/01.wav", "CD 2/01.wav", "CD 10/01.wav", "CD 1/02.wav"}},
      {Linux, {"y/a.wav", "x/A.wav", "x/a.wav"}, {"x/A.wav", "x/a.wav", "y/a.wav"}},
      // Windows: "\", "/" and the drive's ":" end a folder; on Linux "\" is part of the name.
      {Windows,
       {"C:\\x\\10.wav", "D:/y/9.wav", "C:\\x\\2.wav", "C:a\\1.wav"},
       {"C:a\\1.wav", "C:\\x\\2.wav", "D:/y/9.wav", "C:\\x\\10.wav"}},
      {Windows, {"C:\\b\\a.wav", "C:/a/a.wav"}, {"C:/a/a.wav", "C:\\b\\a.wav"}},
      {Linux, {"z\\a.wav", "b.wav"}, {"b.wav", "z\\a.wav"}},
      // Not UTF-8: a Latin-1 "äpfel", a sequence cut short, an overlong "/"; each
      // such byte after every character, by its value. Empty arguments stay, first.
      {Linux,
       {"\xE4pfel.wav", "Zebra.wav", "a\xC3.wav", "apfel.wav", "", "a.wav", "a\xC0\xAF.wav", "\xCE\xA9.wav"},
       {"", "a.wav", "apfel.wav", "a\xC0\xAF.wav", "a\xC3.wav", "Zebra.wav", "\xCE\xA9.wav", "\xE4pfel.wav"}},
  };
  for (const SortCase& c : cases) {
    for (const std::vector<std::string>& given :
         {c.given, std::vector<std::string>(c.given.rbegin(), c.given.rend()), c.sorted}) {
      SCOPED_TRACE(::testing::PrintToString(given));
      EXPECT_EQ(run::sortedByName(given, c.separators), c.sorted);
    }
  }
}

// Any bytes at all: every path sorts, none is lost, and the order does not
// depend on the order given, as only a total order can manage.
TEST(SortedByName, AnyBytesSortTheSameWayWhateverTheOrderGiven) {
  const std::string bytes = "09./aA\xC3\x84\xE2\x82\xFF\x80";
  std::vector<std::string> paths;
  for (const char first : bytes) {
    for (const char second : bytes) {
      for (const char third : bytes) paths.push_back(std::string{first, second, third});
      paths.push_back(std::string{first, second});
    }
  }
  const std::vector<std::string> sorted = run::sortedByName(paths, Linux);
  std::vector<std::string> reversed(paths.rbegin(), paths.rend());
  EXPECT_EQ(run::sortedByName(reversed, Linux), sorted);
  EXPECT_EQ(run::sortedByName(sorted, Linux), sorted);
  std::sort(reversed.begin(), reversed.end());
  std::vector<std::string> sortedBytes = sorted;
  std::sort(sortedBytes.begin(), sortedBytes.end());
  EXPECT_EQ(sortedBytes, reversed);
}

}  // namespace
