// SPDX-License-Identifier: GPL-3.0-or-later
// The answers given as options against the dialogue answered with keys: the
// same screen, the same image, byte for byte, and not one key read for them.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <map>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "reu/reu_image.h"
#include "run/run_flow.h"
#include "support/fake_terminal.h"
#include "support/memory_files.h"
#include "support/wav_files.h"

namespace {

using test_support::FakeTerminal;
using test_support::rampSamples;
using test_support::trimmedRow;
using test_support::wavFile;
using testing_support::Bytes;
using testing_support::MemoryFileSystem;
using wav::ChipFormat;
using wav::MahoneyResolution;

// Down, Left and Enter are the key strings the fake terminal hands to the console. The key
// sequences below are built from them, so the dialogue receives the same keys a person would
// press.
const std::string Down(console::KeyDown);
const std::string Left(console::KeyLeft);
const std::string Enter(console::KeyEnter);

// Reads no key but the one that answers the end-of-run prompt, which the end
// of input answers at once.
class NoKeysTerminal : public FakeTerminal {
 public:
  // Any read is a failure unless the bottom row already shows the end-of-run prompt, and the
  // failure prints row 3 of the last screen. Each read returns nullopt as the end of input, and
  // that answers the prompt at once.
  std::optional<std::string> readKey(std::chrono::milliseconds) override {
    if (trimmedRow(lastShown, console::ScreenRows) != "Press any key to continue")
      ADD_FAILURE() << "a key was read while the dialogue asked:\n" << lastShown.rowBytes(3);
    return std::nullopt;
  }
};

// A WAV file to generate. It holds the rate in Hz, the channel count and the frames per channel;
// filesOf multiplies the frames by the channel count to get the ramp length.
struct Track {
  int rate;
  int channels;
  std::size_t samples;
};

// A table row giving the tracks and the answers passed as options. It also gives the keys that
// make the same choices in the dialogue, and the image path both runs must write.
struct Case {
  const char* name;
  std::vector<Track> tracks;
  planning::PlanAnswers answers;
  std::vector<std::string> keys;  // the same answers at the keyboard
  std::string image;
};

// Lets gtest print a failing parameter by its name instead of dumping its fields.
void PrintTo(const Case& given, std::ostream* out) {
  *out << given.name;
}

// What a run leaves to compare: the outcome with its status and advice, the final screen, and the
// in-memory files holding any image written.
struct Finished {
  run::RunOutcome outcome;
  console::Screen screen;
  MemoryFileSystem files;
};

// Writes each track as an 8-bit WAV at "/m/<n> Take.wav", numbered from 1, and appends the paths
// in that order. Track n in the answers is therefore given.tracks[n-1].
MemoryFileSystem filesOf(const Case& given, std::vector<std::string>& paths) {
  MemoryFileSystem files;
  for (std::size_t i = 0; i < given.tracks.size(); ++i) {
    const Track& track = given.tracks[i];
    const std::string path = "/m/" + std::to_string(i + 1) + " Take.wav";
    // The ramp length is frames times channels, so a stereo track of 3000 frames gets 6000
    // samples. The second ramp argument is i*17, which gives 0, 17, 34 for the first three tracks.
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
  // The keys are copied, and "x" is appended to answer the end-of-run prompt, which the case's own
  // keys do not cover.
  std::vector<std::string> keys = given.keys;
  keys.push_back("x");
  FakeTerminal terminal(keys);
  console::Console console(terminal);
  result.outcome = run::runConverter(paths, console, result.files);
  result.screen = console.screen();
  // A key left over means the dialogue asked fewer questions than the case's key sequence answers.
  EXPECT_TRUE(terminal.keys.empty()) << "keys left over";
  return result;
}

// Builds the same files but passes the case's answers to runConverter and uses a terminal that
// refuses keys. Any question the answers fail to settle therefore shows up as a failure.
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

// Each row pairs answers with keys that must lead to the same plan. Whenever the list or the menus
// change order, both columns must change together.
std::vector<Case> cases() {
  std::vector<Case> all;
  {
    planning::PlanAnswers answers;
    // In the list, Down moves to the next track and Left packs the track under the cursor. Here
    // Down, Left, Down, Enter packs track 2 and leaves track 3, at 15638 Hz, at 8 bits; "2" then
    // gives the one format.
    answers.packedTracks = std::vector<int>{2};
    answers.formatForAll = ChipFormat::Sid8580;
    all.push_back({"FourBits", {{7819, 1, 4000}, {7819, 1, 6001}, {15638, 1, 3000}}, answers,
                   {Down, Left, Down, Enter, "2"}, "/m/TUNEKITE_8580.reu"});
  }
  {
    planning::PlanAnswers answers;
    // The empty vector here is the answer "no track packed"; a nullopt would be a missing answer,
    // as the refusal MissingBits shows.
    answers.packedTracks = std::vector<int>{};
    answers.formatForAll = ChipFormat::Sid8580And6581;
    // One two-chip format for all tracks gives the image a suffix naming both chips, as in
    // TUNEKITE_8580+6581.
    all.push_back({"StereoFormatForAll", {{11728, 2, 3000}, {7819, 1, 2001}}, answers, {Down, Enter, "5"},
                   "/m/TUNEKITE_8580+6581.reu"});
  }
  {
    planning::PlanAnswers answers;
    // Tracks 1 and 2 are stereo, so track 3 is the only one that can be packed. When formats are
    // given per track, the image keeps the plain name TUNEKITE.reu.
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
    // The rates 7867 and 15734 stand in place of the 7819 and 15638 used elsewhere; the case name
    // calls them NTSC. Track 2 pairs FpgaSid with MahoneyResolution::None, while the others carry
    // a resolution.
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
    // Walks the list as a person would: a Left on each track to be packed (2, 5, 14), then a Down.
    // The keys start Down, Left, Down, Down. Odd tracks run at 5864 Hz and even ones at 7819 Hz,
    // with lengths from 537 to 1018 frames.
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

// Parameterized by Case, so each row of cases() becomes one test.
class Answers : public ::testing::TestWithParam<Case> {};

// The keyed run is the reference. Its status is asserted first because comparing against a failed
// keyed run would say nothing.
TEST_P(Answers, WriteTheImageAndScreenOfTheDialogueWithoutReadingAKey) {
  const Case& given = GetParam();
  const Finished keyed = runWithKeys(given);
  const Finished answered = runWithAnswers(given);

  ASSERT_EQ(keyed.outcome.status, run::ExitStatus::Success);
  EXPECT_EQ(answered.outcome.status, run::ExitStatus::Success);
  EXPECT_EQ(answered.outcome.advice, keyed.outcome.advice);
  EXPECT_EQ(answered.outcome.imagePath, given.image);
  // Both counts are checked as exactly one first, so the .at() calls below cannot throw for a
  // missing image.
  ASSERT_EQ(keyed.files.images.count(given.image), 1u);
  ASSERT_EQ(answered.files.images.count(given.image), 1u);
  // Only the answered image is checked for committed; the keyed image is judged through the byte
  // comparison.
  EXPECT_TRUE(answered.files.images.at(given.image).committed);
  EXPECT_TRUE(answered.files.images.at(given.image).bytes == keyed.files.images.at(given.image).bytes)
      << "the images differ";
  // The rows are compared one at a time so a mismatch names its row. The cells comparison then
  // also catches colour differences that the row text does not show.
  for (int row = 1; row <= console::ScreenRows; ++row)
    EXPECT_EQ(answered.screen.rowBytes(row), keyed.screen.rowBytes(row)) << "row " << row;
  EXPECT_TRUE(answered.screen.cells == keyed.screen.cells) << "the colours differ";
}

// The test names come from the Case names, so those must stay unique and use only characters gtest
// accepts in names.
INSTANTIATE_TEST_SUITE_P(Table, Answers, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Tracks and answers the run must refuse, with the single advice line expected.
struct Refusal {
  const char* name;
  std::vector<Track> tracks;
  planning::PlanAnswers answers;
  std::string line;
};

std::vector<Refusal> refusals() {
  // Fills PlanAnswers from three parts. An empty {} for packed becomes nullopt, the missing
  // --4bit, whereas the vector `none` is the answer --4bit none.
  const auto answers = [](std::optional<std::vector<int>> packed, std::optional<ChipFormat> forAll,
                          std::vector<planning::TrackFormatAnswer> byTrack = {}) {
    planning::PlanAnswers given;
    given.packedTracks = std::move(packed);
    given.formatForAll = forAll;
    given.formatByTrack = std::move(byTrack);
    return given;
  };
  const std::vector<int> none;
  const std::string fourBits = "is packed to 4 bits, which takes neither a format nor a table";
  // Worked numbers for OverTheCapacity: the tracks take 6M, 8M and 6M bytes. Packing track 1
  // halves it to 3M, giving 17000000 over the 16776512 the image holds, so the advice also packs
  // track 2, which brings the total to 13M. With none, 9M plus 9M gives 18000000.
  return {
      {"FourBitsOnAStereoTrack", {{11728, 2, 100}, {7819, 1, 100}}, answers(std::vector<int>{1}, ChipFormat::Sid6581),
       "--4bit 1: track 1 is stereo, which stays at 8 bits"},
      {"FourBitsOnARateKeptAtEightBits", {{7819, 1, 100}, {15638, 1, 100}},
       answers(std::vector<int>{1, 2}, ChipFormat::Sid6581),
       "--4bit 1,2: track 2 at 15638 Hz stays at 8 bits; 4 bits are for mono tracks at a lower rate"},
      {"FourBitsOnNoSuchTrack", {{7819, 1, 100}, {7819, 1, 100}}, answers(std::vector<int>{3}, ChipFormat::Sid6581),
       "--4bit 3: there is no track 3; the image gets 2 tracks"},
      {"FormatForNoSuchTrack", {{15638, 1, 100}, {15638, 1, 100}},
       answers({}, {}, {{1, ChipFormat::Sid6581, MahoneyResolution::Levels256},
                        {3, ChipFormat::Sid8580, MahoneyResolution::Levels128}}),
       "--format 3=8580/128: there is no track 3; the image gets 2 tracks"},
      {"FormatByTrackWithOneEightBitTrack", {{7819, 1, 100}, {7819, 1, 100}},
       answers(std::vector<int>{2}, {}, {{1, ChipFormat::Sid8580, MahoneyResolution::Levels256}}),
       "--format 1=8580: a format for each track needs two 8-bit tracks; give one format for all, as --format "
       "8580"},
      {"FormatOfAFourBitTrack", {{7819, 1, 100}, {7819, 1, 100}, {15638, 1, 100}},
       answers(std::vector<int>{2}, {}, {{1, ChipFormat::Sid8580, MahoneyResolution::Levels256},
                                         {2, ChipFormat::Sid6581, MahoneyResolution::Levels128},
                                         {3, ChipFormat::Sid6581, MahoneyResolution::Levels256}}),
       "--format 2=6581/128: track 2 " + fourBits},
      {"StereoFormatWithoutStereoTrack", {{15638, 1, 100}}, answers({}, ChipFormat::Sid6581And8580),
       "--format 6581+8580: no track is stereo; the two-chip formats are offered only with a stereo track"},
      {"StereoFormatOnAMonoTrack", {{11728, 2, 100}, {15638, 1, 100}},
       answers({}, {}, {{1, ChipFormat::Sid6581And8580, MahoneyResolution::Levels256},
                        {2, ChipFormat::Sid8580And6581, MahoneyResolution::Levels256}}),
       "--format 2=8580+6581: track 2 is mono; the two-chip formats are for stereo tracks"},
      {"OverTheCapacity", {{7819, 1, 6'000'000}, {7819, 1, 8'000'000}, {7819, 1, 6'000'000}},
       answers(std::vector<int>{1}, ChipFormat::Sid6581),
       "--4bit 1: the tracks take 17000000 bytes, the image holds 16776512; pack track 2 to 4 bits as well: "
       "--4bit 1,2"},
      {"OverTheCapacityWithNone", {{7819, 1, 9'000'000}, {7819, 1, 9'000'000}}, answers(none, ChipFormat::Sid6581),
       "--4bit none: the tracks take 18000000 bytes, the image holds 16776512; pack track 1 to 4 bits as well: "
       "--4bit 1"},
      {"MissingBits", {{7819, 1, 100}}, answers({}, ChipFormat::Sid6581),
       "missing answer: which tracks are packed to 4 bits: give --4bit TRACKS or --4bit none"},
      {"MissingFormat", {{7819, 1, 100}, {15638, 1, 100}}, answers(std::vector<int>{1}, {}),
       "missing answer: the format of the 8-bit tracks: give --format FORMAT"},
      {"MissingFormatOfATrack", {{15638, 1, 100}, {15638, 1, 100}, {15638, 1, 100}},
       answers({}, {}, {{1, ChipFormat::Sid6581, MahoneyResolution::Levels256},
                        {3, ChipFormat::Sid6581, MahoneyResolution::Levels256}}),
       "missing answer: the format of track 2: give --format 2=FORMAT"},
  };
}

// Prints a Refusal by its name for gtest messages.
void PrintTo(const Refusal& given, std::ostream* out) {
  *out << given.name;
}

class AnswersRefused : public ::testing::TestWithParam<Refusal> {};

// Runs with answers only and a terminal that fails on any read. The refusal must therefore come
// before any question, as exactly one advice line, with no image written.
TEST_P(AnswersRefused, AfterTheIntakeBeforeTheTrackListInOneLine) {
  const Refusal& given = GetParam();
  // The keys and the image path are left empty; runWithAnswers uses neither.
  Case asCase{given.name, given.tracks, given.answers, {}, {}};
  const Finished answered = runWithAnswers(asCase);
  EXPECT_EQ(answered.outcome.status, run::ExitStatus::Refused);
  EXPECT_EQ(answered.outcome.advice, std::vector<std::string>{given.line});
  EXPECT_TRUE(answered.files.images.empty());
  // The summary lines of the intake stand, and nothing after them.
  const int last = 3 + static_cast<int>(given.tracks.size()) - 1;
  EXPECT_EQ(answered.screen.rowBytes(3).substr(0, 8), "Groesse:");
  // The intake rows begin at row 3, one per track, so two tracks fill rows 3 and 4 and row 5 must
  // be blank.
  EXPECT_EQ(trimmedRow(answered.screen, last + 1), "");
}

INSTANTIATE_TEST_SUITE_P(Table, AnswersRefused, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Without `--4bit`, a format answer that hangs on the bits is judged once the
// person has chosen them in the list.
TEST(AnswersRefusedAfterTheList, AFormatForATrackThePersonPacked) {
  // packedTracks is left unset, so the list is shown and the keys answer it.
  MemoryFileSystem files;
  std::vector<std::string> paths;
  Case given{"", {{7819, 1, 100}, {7819, 1, 100}, {15638, 1, 100}}, {}, {}, {}};
  files = filesOf(given, paths);
  // Left packs track 1 and Enter closes the list. The "x" for the end prompt must stay unread,
  // which shows the refusal came right after the list.
  FakeTerminal terminal({Left, Enter, "x"});
  console::Console console(terminal);
  planning::PlanAnswers answers;
  // Track 3, at 15638 Hz, stays at 8 bits; track 1 is packed by the key above, so its format
  // answer is the one refused.
  answers.formatByTrack = {{1, ChipFormat::Sid8580, MahoneyResolution::Levels256},
                           {2, ChipFormat::Sid8580, MahoneyResolution::Levels256},
                           {3, ChipFormat::Sid8580, MahoneyResolution::Levels64}};
  // This run reads keys for the list, unlike runWithAnswers, and passes false in the third member.
  const run::RunOutcome outcome = run::runConverter(paths, console, files, std::nullopt, {answers, {}, false});
  EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
  EXPECT_EQ(outcome.advice, std::vector<std::string>{"--format 1=8580: track 1 " +
                                                     std::string("is packed to 4 bits, which takes neither a "
                                                                 "format nor a table")});
  EXPECT_TRUE(files.images.empty());
  EXPECT_EQ(terminal.keys, std::deque<std::string>{"x"});
}

// An existing folder, with or without a trailing slash, gives a folder ending in "/" and an empty
// file name. No output falls back to the input folder "/m/". Any other text is taken as the
// image's file name, split into folder and name.
TEST(ImageOutput, AnExistingFolderTakesTheUsualNameAnythingElseIsTheImage) {
  MemoryFileSystem files;
  files.folders["/out"] = fileio::FolderState::Writable;
  files.folders["/m"] = fileio::FolderState::Writable;
  struct Expected {
    std::optional<std::string> output;
    std::string folder;
    std::string fileName;
  };
  // "mix.reu" has no folder part, so the folder is left empty.
  const Expected cases[] = {
      {std::nullopt, "/m/", ""}, {"/out", "/out/", ""}, {"/out/", "/out/", ""},
      {"/out/mix.reu", "/out/", "mix.reu"}, {"mix.reu", "", "mix.reu"},
  };
  for (const Expected& c : cases) {
    const run::ImagePlace place = run::imagePlace(c.output, "/m/", files);
    EXPECT_EQ(place.folder, c.folder) << c.output.value_or("(none)");
    EXPECT_EQ(place.fileName, c.fileName) << c.output.value_or("(none)");
  }
}

// An empty problem string means the output is accepted. files.opened must stay empty for every
// case, because these checks must not open any file.
TEST(ImageOutput, AMissingOrReadOnlyFolderIsRefusedBeforeAnythingIsRead) {
  MemoryFileSystem files;
  files.folders["/m"] = fileio::FolderState::Writable;
  files.folders["/ro"] = fileio::FolderState::NotWritable;
  files.folders["/out"] = fileio::FolderState::Writable;
  files.folders["/taken"] = fileio::FolderState::Writable;
  // A folder already sits under the usual image name, so -o /taken is refused even though /taken
  // itself is writable.
  files.folders["/taken/TUNEKITE_8580.reu"] = fileio::FolderState::Writable;
  const std::vector<std::string> paths = {"/m/a.wav"};
  struct Expected {
    std::string output;
    std::string problem;
  };
  const Expected cases[] = {
      {"/out", ""},
      {"/out/mix.reu", ""},
      {"/gone/mix.reu", "cannot write the image into /gone/: no such folder"},
      {"/ro", "cannot write the image into /ro/: no file can be made in it"},
      {"/ro/mix.reu", "cannot write the image into /ro/: no file can be made in it"},
      {"/m/a.wav", "cannot write the image /m/a.wav: it is one of the files named; give -o another name"},
      {"/taken", "cannot write the image /taken/TUNEKITE_8580.reu: a folder has that name; rename or remove it "
                 "first"},
  };
  for (const Expected& c : cases) {
    EXPECT_EQ(run::imageFolderProblem(paths, files, c.output), c.problem) << c.output;
    EXPECT_TRUE(files.opened.empty());
  }
}

// The image replaces nothing but an earlier image of this program, under -o and
// under every usual name the format menu may choose: one of the files named,
// however its path is spelled, or any other file refuses the run before anything
// is read. A name that cannot be looked at is never taken as free.
TEST(ImageOutput, ANameTakenByAnythingButAnEarlierImageIsRefusedBeforeAnythingIsRead) {
  // Builds a real earlier image in a scratch file system; create, writeDirectory and finish each
  // return nullopt on success. Its bytes then serve as the earlier image in the cases below.
  MemoryFileSystem scratch;
  reu::ReuImage earlier;
  ASSERT_EQ(earlier.create(scratch.createFile("/e.reu").file), std::nullopt);
  ASSERT_EQ(earlier.writeDirectory(wav::TrackTable{}, wav::VideoStandard::Pal), std::nullopt);
  ASSERT_EQ(earlier.finish(), std::nullopt);
  const Bytes image = scratch.images["/e.reu"].bytes;
  const Bytes wavBytes = wavFile({7819, 1, 8}, rampSamples(100));
  // A short file that is neither a WAV nor an image.
  const Bytes text = {'E', 'i', 'n', 'k', 'a', 'u', 'f', '\n'};

  const std::string notAnImage = "a file that is no image of this program has that name; ";
  const std::string byOption = "give -o another name or remove it first";
  const std::string byUsualName = "rename or remove it first, or give -o another name";
  struct Expected {
    const char* what;
    std::map<std::string, Bytes> standing;  // besides /m/a.wav
    std::vector<std::string> paths;         // the files named
    std::optional<std::string> output;
    std::string problem;
  };
  // The -o cases end their advice with byOption, while usual-name cases end with byUsualName.
  // Files named among the inputs get their own advice instead.
  const Expected cases[] = {
      {"a text file under -o", {{"/m/notes.txt", text}}, {"/m/a.wav"}, "/m/notes.txt",
       "cannot write the image /m/notes.txt: " + notAnImage + byOption},
      {"a WAV file not named under -o", {{"/m/02 Bass Line.wav", wavBytes}}, {"/m/a.wav"}, "/m/02 Bass Line.wav",
       "cannot write the image /m/02 Bass Line.wav: " + notAnImage + byOption},
      {"an earlier image under -o", {{"/m/old.reu", image}}, {"/m/a.wav"}, "/m/old.reu", ""},
      {"a free name under -o", {}, {"/m/a.wav"}, "/m/new.reu", ""},
      {"the file named, spelled otherwise", {{"/m/A.WAV", wavBytes}}, {"/m/a.wav"}, "/m/A.WAV",
       "cannot write the image /m/A.WAV: it is one of the files named; give -o another name"},
      {"a WAV file named as the usual name", {{"/m/TUNEKITE_6581.reu", wavBytes}}, {"/m/TUNEKITE_6581.reu"}, {},
       "cannot write the image /m/TUNEKITE_6581.reu: it is one of the files named; rename it, or give -o "
       "another name"},
      {"a text file under a usual name", {{"/m/TUNEKITE_8580+6581.reu", text}}, {"/m/a.wav"}, {},
       "cannot write the image /m/TUNEKITE_8580+6581.reu: " + notAnImage + byUsualName},
      {"a text file under a usual name in the -o folder", {{"/out/TUNEKITE.reu", text}}, {"/m/a.wav"}, "/out",
       "cannot write the image /out/TUNEKITE.reu: " + notAnImage + byUsualName},
      {"earlier images under the usual names", {{"/m/TUNEKITE_6581.reu", image}, {"/m/TUNEKITE_FPGA.reu", image}},
       {"/m/a.wav"}, {}, ""},
      // `--prepare` leaves an earlier image out of the tracks; it is replaced as any earlier image.
      {"an earlier image named", {{"/m/TUNEKITE_6581.reu", image}}, {"/m/TUNEKITE_6581.reu", "/m/a.wav"}, {},
       ""},
      // The rename replaces a link itself, never what it points to.
      {"a link to the file named", {}, {"/m/a.wav"}, "/m/link.wav", ""},
      {"a locked file", {{"/m/locked.reu", text}}, {"/m/a.wav"}, "/m/locked.reu",
       "cannot write the image /m/locked.reu: the file under that name cannot be read to tell whether it is an "
       "earlier image: Permission denied"},
      {"a name that cannot be looked up", {}, {"/m/a.wav"}, "/m/io.reu",
       "cannot write the image /m/io.reu: Input/output error"},
  };
  // Each case starts with a fresh file system, so what one case places cannot reach the next.
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.folders["/m"] = fileio::FolderState::Writable;
    files.folders["/out"] = fileio::FolderState::Writable;
    files.files["/m/a.wav"] = wavBytes;
    // One file under two spellings, as Windows names it whatever the case.
    files.sameFiles["/m/A.WAV"] = "/m/a.wav";
    // The link both counts as a link and reaches /m/a.wav; as an output, it is accepted.
    files.links.insert("/m/link.wav");
    files.sameFiles["/m/link.wav"] = "/m/a.wav";
    // Opening /m/locked.reu fails with a permission error, and looking up /m/io.reu fails, so
    // neither name can be judged free.
    files.openFailures["/m/locked.reu"] = fileio::FailureCode::PermissionDenied;
    files.failedLookUps["/m/io.reu"] = "Input/output error";
    // Paths that are only other spellings are skipped, so /m/A.WAV stays the same file as /m/a.wav
    // and does not become a file of its own.
    for (const auto& [path, bytes] : c.standing) {
      if (!files.sameFiles.contains(path)) files.files[path] = bytes;
    }
    // Anything opened must be either the -o path itself or a .reu name; a read of any other file
    // fails the case.
    EXPECT_EQ(run::imageFolderProblem(c.paths, files, c.output), c.problem);
    // Only what stands under the image's names is read, to tell an earlier image.
    for (const std::string& path : files.opened) EXPECT_TRUE(path == c.output || path.ends_with(".reu")) << path;
  }
}

}  // namespace
