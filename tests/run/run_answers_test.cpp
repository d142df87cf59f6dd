// SPDX-License-Identifier: GPL-3.0-or-later
// The answers given as options against the dialogue answered with keys: the
// same screen, the same image, byte for byte, and not one key read for them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "run/run_flow.h"
#include "support/fake_terminal.h"
#include "support/memory_files.h"
#include "support/wav_files.h"

namespace {

using test_support::FakeTerminal;
using test_support::rampSamples;
using test_support::trimmedRow;
using test_support::wavFile;
using testing_support::MemoryFileSystem;
using wav::ChipFormat;
using wav::MahoneyResolution;

const std::string Down(console::KeyDown);
const std::string Left(console::KeyLeft);
const std::string Enter(console::KeyEnter);

// Reads no key but the one that answers the end-of-run prompt, which the end
// of input answers at once.
class NoKeysTerminal : public FakeTerminal {
 public:
  std::optional<std::string> readKey(std::chrono::milliseconds) override {
    if (trimmedRow(lastShown, console::ScreenRows) != "Press any key to continue")
      ADD_FAILURE() << "a key was read while the dialogue asked:\n" << lastShown.rowBytes(3);
    return std::nullopt;
  }
};

struct Track {
  int rate;
  int channels;
  std::size_t samples;
};

struct Case {
  const char* name;
  std::vector<Track> tracks;
  planning::PlanAnswers answers;
  std::vector<std::string> keys;  // the same answers at the keyboard
  std::string image;
};

void PrintTo(const Case& given, std::ostream* out) {
  *out << given.name;
}

struct Finished {
  run::RunOutcome outcome;
  console::Screen screen;
  MemoryFileSystem files;
};

MemoryFileSystem filesOf(const Case& given, std::vector<std::string>& paths) {
  MemoryFileSystem files;
  for (std::size_t i = 0; i < given.tracks.size(); ++i) {
    const Track& track = given.tracks[i];
    const std::string path = "/m/" + std::to_string(i + 1) + " Take.wav";
    files.files[path] = wavFile({static_cast<std::uint32_t>(track.rate), static_cast<std::uint16_t>(track.channels), 8},
                                rampSamples(track.samples * static_cast<std::size_t>(track.channels),
                                            static_cast<std::uint8_t>(i * 17)));
    paths.push_back(path);
  }
  return files;
}

Finished runWithKeys(const Case& given) {
  Finished result;
  std::vector<std::string> paths;
  result.files = filesOf(given, paths);
  std::vector<std::string> keys = given.keys;
  keys.push_back("x");
  FakeTerminal terminal(keys);
  console::Console console(terminal);
  result.outcome = run::runConverter(paths, console, result.files);
  result.screen = console.screen();
  EXPECT_TRUE(terminal.keys.empty()) << "keys left over";
  return result;
}

Finished runWithAnswers(const Case& given) {
  Finished result;
  std::vector<std::string> paths;
  result.files = filesOf(given, paths);
  NoKeysTerminal terminal;
  console::Console console(terminal);
  result.outcome = run::runConverter(paths, console, result.files, std::nullopt, {given.answers, {}, true});
  result.screen = console.screen();
  return result;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  {
    planning::PlanAnswers answers;
    answers.packedTracks = std::vector<int>{2};
    answers.formatForAll = ChipFormat::Sid8580;
    all.push_back({"FourBits", {{7819, 1, 4000}, {7819, 1, 6001}, {15638, 1, 3000}}, answers,
                   {Down, Left, Down, Enter, "2"}, "/m/TUNEKITE_8580.reu"});
  }
  {
    planning::PlanAnswers answers;
    answers.packedTracks = std::vector<int>{};
    answers.formatForAll = ChipFormat::Sid8580And6581;
    all.push_back({"StereoFormatForAll", {{11728, 2, 3000}, {7819, 1, 2001}}, answers, {Down, Enter, "5"},
                   "/m/TUNEKITE_8580+6581.reu"});
  }
  {
    planning::PlanAnswers answers;
    answers.packedTracks = std::vector<int>{3};
    answers.formatByTrack = {{1, ChipFormat::Sid6581And8580, MahoneyResolution::Levels128},
                             {2, ChipFormat::Sid8580And6581, MahoneyResolution::Levels256}};
    all.push_back({"StereoFormatsAndResolutionsByTrack",
                   {{11728, 2, 2000}, {7819, 2, 1501}, {7819, 1, 999}},
                   answers,
                   {Left, Down, Enter, "6", "4", "2", "5", "1"},
                   "/m/TUNEKITE.reu"});
  }
  {
    planning::PlanAnswers answers;
    answers.packedTracks = std::vector<int>{};
    answers.formatByTrack = {{1, ChipFormat::Sid6581, MahoneyResolution::Levels64},
                             {2, ChipFormat::FpgaSid, MahoneyResolution::None},
                             {3, ChipFormat::Sid8580, MahoneyResolution::Levels128}};
    all.push_back({"NtscResolutionsByTrack",
                   {{7867, 1, 2500}, {15734, 1, 3000}, {7867, 2, 1200}},
                   answers,
                   {Down, Enter, "6", "1", "3", "3", "2", "2"},
                   "/m/TUNEKITE.reu"});
  }
  {
    planning::PlanAnswers answers;
    answers.packedTracks = std::vector<int>{2, 5, 14};
    answers.formatForAll = ChipFormat::FpgaSid;
    std::vector<Track> tracks;
    std::vector<std::string> keys;
    for (int t = 1; t <= 14; ++t) {
      tracks.push_back({t % 2 == 0 ? 7819 : 5864, 1, static_cast<std::size_t>(500 + 37 * t)});
      if (t == 2 || t == 5 || t == 14) keys.push_back(Left);
      keys.push_back(Down);
    }
    keys.push_back(Enter);
    keys.push_back("3");
    all.push_back({"FourteenTracks", tracks, answers, keys, "/m/TUNEKITE_FPGA.reu"});
  }
  return all;
}

class Answers : public ::testing::TestWithParam<Case> {};

TEST_P(Answers, WriteTheImageAndScreenOfTheDialogueWithoutReadingAKey) {
  const Case& given = GetParam();
  const Finished keyed = runWithKeys(given);
  const Finished answered = runWithAnswers(given);

  ASSERT_EQ(keyed.outcome.status, run::ExitStatus::Success);
  EXPECT_EQ(answered.outcome.status, run::ExitStatus::Success);
  EXPECT_EQ(answered.outcome.advice, keyed.outcome.advice);
  EXPECT_EQ(answered.outcome.imagePath, given.image);
  ASSERT_EQ(keyed.files.images.count(given.image), 1u);
  ASSERT_EQ(answered.files.images.count(given.image), 1u);
  EXPECT_TRUE(answered.files.images.at(given.image).committed);
  EXPECT_TRUE(answered.files.images.at(given.image).bytes == keyed.files.images.at(given.image).bytes)
      << "the images differ";
  for (int row = 1; row <= console::ScreenRows; ++row)
    EXPECT_EQ(answered.screen.rowBytes(row), keyed.screen.rowBytes(row)) << "row " << row;
  EXPECT_TRUE(answered.screen.cells == keyed.screen.cells) << "the colours differ";
}

INSTANTIATE_TEST_SUITE_P(Table, Answers, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
