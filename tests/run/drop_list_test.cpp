#include "run/drop_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ExpectedTrack {
  std::string fileName;
  std::string extension;
  std::string displayName;  // without its padding
};

struct DropCase {
  std::string commandLine;
  std::string sourceFolder;
  std::vector<ExpectedTrack> tracks;
};

std::string padded(const std::string& name) {
  return name.empty() ? std::string(28, ' ') : (name + std::string(29, ' ')).substr(0, 29);
}

class DropListCases : public ::testing::TestWithParam<DropCase> {};

TEST_P(DropListCases, CutsTracksAndFolder) {
  const DropCase& drop = GetParam();
  wav::TrackTable tracks;
  EXPECT_EQ(run::splitDropList(drop.commandLine, tracks), drop.sourceFolder);
  ASSERT_EQ(tracks.trackCount, static_cast<int>(drop.tracks.size()));
  for (int t = 1; t <= tracks.trackCount; ++t) {
    const ExpectedTrack& expected = drop.tracks[static_cast<std::size_t>(t - 1)];
    SCOPED_TRACE("track " + std::to_string(t));
    EXPECT_EQ(tracks[t].fileName, expected.fileName);
    EXPECT_EQ(tracks[t].extension, expected.extension);
    EXPECT_EQ(tracks[t].displayName, padded(expected.displayName));
  }
}

std::string sixteenPaths(const std::string& folder) {
  std::string line;
  for (int i = 1; i <= 16; ++i) {
    if (i > 1) line += ' ';
    line += folder + "t" + (i < 10 ? "0" : "") + std::to_string(i) + ".wav";
  }
  return line;
}

std::vector<ExpectedTrack> fourteenTracks() {
  std::vector<ExpectedTrack> tracks;
  for (int i = 1; i <= 14; ++i) {
    const std::string name = std::string("t") + (i < 10 ? "0" : "") + std::to_string(i);
    tracks.push_back({name, ".wav", name});
  }
  return tracks;
}

INSTANTIATE_TEST_SUITE_P(
    WindowsPaths, DropListCases,
    ::testing::Values(
        DropCase{"C:\\a\\x.wav D:\\b\\y.wav", "C:\\a\\", {{"x", ".wav", "x"}, {"y", ".wav", "y"}}},
        DropCase{"C:\\My Music\\01 Song.wav", "C:\\My Music\\", {{"01 Song", ".wav", "Song"}}},
        DropCase{"C:\\x\\12 Intro.wav C:\\x\\13 Outro.wav",
                 "C:\\x\\",
                 {{"12 Intro", ".wav", "Intro"}, {"13 Outro", ".wav", "Outro"}}},
        DropCase{"C:\\x\\1 A.wav", "C:\\x\\", {{"1 A", ".wav", "1 A"}}},
        DropCase{"C:\\a\\01 .wav", "C:\\a\\", {{"01 ", ".wav", ""}}},
        DropCase{"C:\\a\\.wav", "C:\\a\\", {{"", ".wav", ""}}},
        DropCase{"C:\\x\\a.b.wav", "C:\\x\\", {{"a", ".b.wav", "a"}}},
        DropCase{"C:\\my.folder\\song one.wav",
                 "C:\\",
                 {{"my", ".folder\\song", "my"}, {"song one", ".wav", "song one"}}},
        DropCase{"C:\\Music", "C:\\", {{"Musi", "c", "Musi"}}},
        DropCase{"C:\\a\\file D:\\b\\y.wav", "C:\\a\\", {{"fil", "e", "fil"}, {"y", ".wav", "y"}}},
        DropCase{"C:\\x\\a.wav ", "C:\\x\\", {{"a", ".wav", "a"}}},
        DropCase{sixteenPaths("C:\\x\\"), "C:\\x\\", fourteenTracks()},
        DropCase{"C:\\x\\A name of more than twenty-nine characters.wav",
                 "C:\\x\\",
                 {{"A name of more than twenty-nine characters", ".wav",
                   "A name of more than twenty-ni"}}}));

INSTANTIATE_TEST_SUITE_P(
    LinuxPaths, DropListCases,
    ::testing::Values(
        DropCase{"/home/k/x.wav /tmp/y.wav", "/home/k/", {{"x", ".wav", "x"}, {"y", ".wav", "y"}}},
        DropCase{"/home/k/My Samples/01 Bass line.wav /home/k/My Samples/02 Drums.wav",
                 "/home/k/My Samples/",
                 {{"01 Bass line", ".wav", "Bass line"}, {"02 Drums", ".wav", "Drums"}}},
        DropCase{"/m/take.2.final.wav", "/m/", {{"take", ".2.final.wav", "take"}}},
        DropCase{sixteenPaths("/srv/audio/"), "/srv/audio/", fourteenTracks()},
        // Bare names: no folder, the current folder is meant.
        DropCase{"a.wav b.wav", "", {{"a", ".wav", "a"}, {"b", ".wav", "b"}}},
        DropCase{"03 Lead.wav", "", {{"03 Lead", ".wav", "Lead"}}},
        // A bare name after a path with a folder starts after that folder end, as on Windows.
        DropCase{"dir/a.wav b.wav", "dir/", {{"a", ".wav", "a"}, {"a.wav b", ".wav", "a.wav b"}}},
        // A relative folder is kept as it stands.
        DropCase{"samples/kick.wav", "samples/", {{"kick", ".wav", "kick"}}}));

}  // namespace
