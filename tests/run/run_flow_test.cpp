// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/run_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reu/reu_image.h"
#include "support/fake_terminal.h"
#include "support/memory_files.h"
#include "support/wav_files.h"

namespace {

using test_support::FakeTerminal;
using test_support::rampSamples;
using test_support::trimmedRow;
using test_support::wavFile;
using testing_support::MemoryFileSystem;

const std::string Down(console::KeyDown);
const std::string Left(console::KeyLeft);
const std::string Enter(console::KeyEnter);

constexpr int ImageSize = 16'777'216;

// The image of an earlier run without tracks: what the image may replace.
std::vector<std::uint8_t> earlierImage() {
  MemoryFileSystem scratch;
  reu::ReuImage image;
  EXPECT_EQ(image.create(scratch.createFile("/e.reu").file), std::nullopt);
  EXPECT_EQ(image.writeDirectory(wav::TrackTable{}, wav::VideoStandard::Pal), std::nullopt);
  EXPECT_EQ(image.finish(), std::nullopt);
  return scratch.images["/e.reu"].bytes;
}

// Answers each failure report as `answer` says; it may change the files first,
// as a person who moves a file away before saying Yes.
struct AnsweringTerminal : FakeTerminal {
  using FakeTerminal::FakeTerminal;
  bool askToContinue(const console::FailureReport& report, const console::Screen& screen) override {
    FakeTerminal::askToContinue(report, screen);
    return answer(static_cast<int>(failures.size()));
  }
  std::optional<std::string> readKey(std::chrono::milliseconds wait) override {
    if (onKey) onKey();
    return FakeTerminal::readKey(wait);
  }
  std::function<bool(int)> answer;  // by the number of the report, from 1
  std::function<void()> onKey;      // before every key is read
};

std::vector<std::string> rowsOf(const console::Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= console::ScreenRows; ++row) rows.push_back(trimmedRow(screen, row));
  return rows;
}

bool shows(const console::Screen& screen, const std::string& text) {
  const std::vector<std::string> rows = rowsOf(screen);
  return std::find(rows.begin(), rows.end(), text) != rows.end();
}

struct Outcome {
  run::ExitStatus status;
  console::Screen screen;
  std::vector<console::FailureReport> failures;
  std::vector<std::string> advice;
};

class RunFlow : public ::testing::Test {
 protected:
  Outcome runWith(const std::vector<std::string>& arguments, std::vector<std::string> keys) {
    FakeTerminal terminal(std::move(keys));
    terminal.continueAfterFailure = continueAfterFailure;
    console::Console console(terminal);
    run::RunOutcome outcome = run::runConverter(arguments, console, files);
    title = terminal.title;
    return {outcome.status, console.screen(), terminal.failures, std::move(outcome.advice)};
  }

  // Two short tracks whose image cannot be created, or fails to take writes
  // from the byte `failWritesFrom` on.
  Outcome runWithImageFault(std::optional<fileio::FailureCode> creation,
                            std::optional<std::uint64_t> failWritesFrom) {
    files = MemoryFileSystem();
    files.files["/m/a.wav"] = wavFile({15638, 1, 8}, rampSamples(1000));
    files.files["/m/b.wav"] = wavFile({15638, 1, 8}, rampSamples(1000));
    if (creation) files.openFailures["/m/TUNEKITE_6581.reu"] = *creation;
    files.failWritesFrom = failWritesFrom;
    return runWith({"/m/a.wav", "/m/b.wav"}, {"1", "x"});
  }

  MemoryFileSystem files;
  bool continueAfterFailure = true;
  std::string title;
};

TEST_F(RunFlow, WithoutFilesShowsHeaderAndUsageAndOpensNothing) {
  const Outcome outcome = runWith({}, {"x"});
  EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
  EXPECT_EQ(title, "TUNEKITE v03-v04 Packwerk - erstellt von ostwindKR (2020)");
  EXPECT_EQ(trimmedRow(outcome.screen, 1), "            TUNEKITE v03_v04 Packwerk - erstellt von ostwindKR");
  EXPECT_EQ(trimmedRow(outcome.screen, 2),
            "-+--------------------------------------------------------------------------+-");
  EXPECT_EQ(trimmedRow(outcome.screen, 3), "Bitte die zu konvertierende(n) wav-Datei(en)");
  EXPECT_EQ(trimmedRow(outcome.screen, 4), "auf die TUNEKITE_v03_v04_Packwerk.exe per Drag & Drop ziehen !");
  EXPECT_EQ(trimmedRow(outcome.screen, 5), "");
  EXPECT_EQ(trimmedRow(outcome.screen, 25), "Press any key to continue");
  EXPECT_TRUE(files.opened.empty());
}

TEST_F(RunFlow, TypicalRunWritesTheImageWithOneTrackPackedToFourBits) {
  files.files["/m/01 Intro.wav"] = wavFile({7819, 1, 8}, rampSamples(7819 * 2));
  files.files["/m/Outro.wav"] = wavFile({7819, 1, 8}, rampSamples(7819 * 3 + 1, 7));
  const Outcome outcome = runWith({"/m/01 Intro.wav", "/m/Outro.wav"}, {Down, Left, Enter, "1", "x"});

  ASSERT_EQ(outcome.status, run::ExitStatus::Success);
  EXPECT_TRUE(outcome.failures.empty());
  ASSERT_EQ(files.images.count("/m/TUNEKITE_6581.reu"), 1u);
  const MemoryFileSystem::Image& image = files.images["/m/TUNEKITE_6581.reu"];
  EXPECT_TRUE(image.committed);
  ASSERT_EQ(image.bytes.size(), static_cast<std::size_t>(ImageSize));
  // Track 2 at 4 bits: half its 23,458 bytes rounded up, right after track 1.
  const std::vector<std::uint8_t> entry2(image.bytes.begin() + 32, image.bytes.begin() + 48);
  const std::vector<std::uint8_t> expected2 = {'T', 'R', 'A',  'C',  'K',  ' ',  '0',  '2',
                                               ' ', ' ', 0x00, 0x3F, 0xD6, 0x00, 0x2D, 0xD1};
  EXPECT_EQ(entry2, expected2);
  EXPECT_EQ(image.bytes[256 + 32 + 30], 4) << "track 2 recorded as 4 bits";

  int row = 1;
  while (row < 25 && trimmedRow(outcome.screen, row) != "Konvertieren beendet.") ++row;
  ASSERT_LT(row, 24);
  EXPECT_EQ(trimmedRow(outcome.screen, row + 1), "Die Datei TUNEKITE_6581.reu");
  EXPECT_EQ(trimmedRow(outcome.screen, row + 2), "kann nun mit TUNEKITE v03 oder hoeher abgespielt werden.");
  EXPECT_EQ(trimmedRow(outcome.screen, row - 2), "konvertiere Track 2 ...  11729 Bytes konvertiert");
  EXPECT_EQ(trimmedRow(outcome.screen, 25), "Press any key to continue");
}

TEST_F(RunFlow, ARefusedRateClearsTheScreenAndEndsBeforeAnyImage) {
  files.files["/m/a.wav"] = wavFile({7819, 1, 8}, rampSamples(100));
  files.files["/m/b.wav"] = wavFile({8000, 1, 8}, rampSamples(100));
  files.files["/m/c.wav"] = wavFile({7819, 1, 8}, rampSamples(100));
  const Outcome outcome = runWith({"/m/a.wav", "/m/b.wav", "/m/c.wav"}, {"x"});

  EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
  EXPECT_EQ(trimmedRow(outcome.screen, 1), "Es werden nur folgende Sampleraten fuer PAL unterstuetzt:");
  EXPECT_EQ(outcome.screen.rowBytes(2).substr(0, 30), " 15638 , 11728 , 7819 , 5864  ");
  EXPECT_EQ(trimmedRow(outcome.screen, 3), "");
  EXPECT_EQ(trimmedRow(outcome.screen, 4), "Es ist ein Fehler beim Lesen der Wave-Datei aufgetreten !");
  EXPECT_TRUE(files.images.empty());
  EXPECT_EQ(files.opened, (std::vector<std::string>{"/m/a.wav", "/m/b.wav"}));
}

// Every argument is a path of its own: each file is read from where it was
// named, and the image goes beside the first one.
TEST_F(RunFlow, EveryTrackIsReadFromItsOwnPathAndTheImageGoesBesideTheFirst) {
  const std::string apfel = "x.1/\xC3\x84pfel.wav";  // Äpfel, as Linux names hand it over
  files.files[apfel] = wavFile({7819, 1, 8}, rampSamples(1000));
  files.files["y/b.wav"] = wavFile({7819, 1, 8}, rampSamples(2000, 5));
  files.files["x.1/b.wav"] = wavFile({15638, 1, 8}, rampSamples(10));  // the wrong b.wav
  const Outcome outcome = runWith({"", apfel, "y/b.wav"}, {Enter, "1", "x"});

  ASSERT_EQ(outcome.status, run::ExitStatus::Success);
  EXPECT_EQ(files.opened, (std::vector<std::string>{apfel, "y/b.wav", apfel, "y/b.wav"}));
  ASSERT_EQ(files.images.count("x.1/TUNEKITE_6581.reu"), 1u);
  const std::vector<std::uint8_t>& image = files.images["x.1/TUNEKITE_6581.reu"].bytes;
  // Track 2 holds the 2000 samples of y/b.wav.
  EXPECT_EQ(image[32 + 13], 0x00);
  EXPECT_EQ(image[32 + 14], 0x07);
  EXPECT_EQ(image[32 + 15], 0xD0);
  // The name reaches the player with its base letter: A p f e l.
  EXPECT_EQ(std::vector<std::uint8_t>(image.begin() + 256, image.begin() + 262),
            (std::vector<std::uint8_t>{0x41, 0x10, 0x06, 0x05, 0x0C, 0x20}));
  // On screen the umlaut is one cell, the code page 437 byte of Ä.
  bool listed = false;
  for (int row = 1; row <= 24; ++row)
    listed |= trimmedRow(outcome.screen, row).starts_with(">01 \x8Epfel    ");
  EXPECT_TRUE(listed);
}

TEST_F(RunFlow, AMissingDataChunkKeepsTheEarlierSummaryLines) {
  files.files["/m/a.wav"] = wavFile({15638, 1, 8}, rampSamples(8 * 15638 + 8));
  std::vector<std::uint8_t> noData = wavFile({7819, 1, 8}, {});
  noData[36] = 'L';  // the data tag becomes "Lata": no data chunk anywhere
  files.files["/m/b.wav"] = noData;
  const Outcome outcome = runWith({"/m/a.wav", "/m/b.wav"}, {"x"});

  EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
  EXPECT_EQ(trimmedRow(outcome.screen, 1), "            TUNEKITE v03_v04 Packwerk - erstellt von ostwindKR");
  EXPECT_EQ(trimmedRow(outcome.screen, 3), "Groesse:  125112 Bytes, Mono, 15638 Hz, 8 Bit, 8 Sek.");
  EXPECT_EQ(trimmedRow(outcome.screen, 4), "Fehler: data-Feld nicht gefunden in der Datei");
  EXPECT_EQ(trimmedRow(outcome.screen, 5), "b.wav");
  EXPECT_EQ(trimmedRow(outcome.screen, 6), "");
  EXPECT_EQ(trimmedRow(outcome.screen, 7), "Es ist ein Fehler beim Lesen der Wave-Datei aufgetreten !");
}

TEST_F(RunFlow, TracksTooLongAreRefusedOnAClearedScreen) {
  // A header claiming 16,776,513 bytes of 11728 Hz mono data: not adjustable, one byte too many.
  std::vector<std::uint8_t> big = wavFile({11728, 1, 8}, rampSamples(16));
  const std::uint32_t claimed = 16'776'513;
  for (int i = 0; i < 4; ++i) big[40 + i] = static_cast<std::uint8_t>(claimed >> (8 * i));
  files.files["/m/big.wav"] = big;
  const Outcome outcome = runWith({"/m/big.wav"}, {"x"});

  EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
  EXPECT_EQ(trimmedRow(outcome.screen, 1),
            "Gewaehlte wav-Datei(en) sind zu lang, Konvertierung nicht moeglich.");
  EXPECT_EQ(trimmedRow(outcome.screen, 2), "Bitte weniger bzw. kuerzere wav-Datei(en) waehlen.");
  // The reason stays readable after the screen has gone.
  EXPECT_EQ(outcome.advice,
            std::vector<std::string>{"the tracks do not fit the image, even with every track "
                                     "that can be packed at 4 bits: choose fewer or shorter files"});
  EXPECT_TRUE(files.images.empty());
}

TEST_F(RunFlow, AMissingFileGoesToTheFailureReport) {
  continueAfterFailure = false;
  const Outcome refused = runWith({"/m/gone.wav"}, {"x"});
  EXPECT_EQ(refused.status, run::ExitStatus::FailureNotContinued);
  ASSERT_EQ(refused.failures.size(), 1u);
  EXPECT_EQ(refused.failures[0].code, 53);
  EXPECT_EQ(refused.failures[0].description, "File not found");

  // Going on without the file cannot make it a WAV file: the run ends as for one.
  continueAfterFailure = true;
  const Outcome continued = runWith({"/m/gone.wav"}, {"x"});
  EXPECT_EQ(continued.status, run::ExitStatus::Refused);
  EXPECT_EQ(trimmedRow(continued.screen, 1), "Eingabedatei ist keine Standard-Wave-Datei !");
  EXPECT_TRUE(files.images.empty());
}

// A fault of the image is reported once. After Yes nothing more is tried on the
// image: the tracks after the fault are not converted, and the run ends with the
// note that the image could not be written.
TEST_F(RunFlow, AnImageFaultIsReportedOnceAndTheRunEndsWithoutAnImage) {
  struct Case {
    const char* name;
    std::optional<fileio::FailureCode> creation;
    std::optional<std::uint64_t> failWritesFrom;
    int code;
    bool track1Shown;  // "konvertiere Track 1 ..."
  };
  const Case cases[] = {
      {"the image cannot be created", fileio::FailureCode::PermissionDenied, {}, 70, false},
      {"its header cannot be written", {}, 0, 75, false},
      {"track 1 cannot be written", {}, 704 + 500, 75, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = runWithImageFault(c.creation, c.failWritesFrom);

    EXPECT_EQ(outcome.status, run::ExitStatus::FailureNotContinued);
    ASSERT_EQ(outcome.failures.size(), 1u);
    EXPECT_EQ(outcome.failures[0].code, c.code);
    EXPECT_FALSE(files.images["/m/TUNEKITE_6581.reu"].committed);
    std::vector<std::string> rows;
    for (int row = 1; row <= 24; ++row) rows.push_back(trimmedRow(outcome.screen, row));
    auto shown = [&](const std::string& text) {
      return std::find(rows.begin(), rows.end(), text) != rows.end();
    };
    auto converting = [&](const std::string& start) {
      return std::any_of(rows.begin(), rows.end(),
                         [&](const std::string& row) { return row.starts_with(start); });
    };
    EXPECT_EQ(converting("konvertiere Track 1 ..."), c.track1Shown);
    EXPECT_FALSE(converting("konvertiere Track 2 ..."));
    const auto name = std::find(rows.begin(), rows.end(), "Die Datei TUNEKITE_6581.reu");
    ASSERT_NE(name, rows.end());
    ASSERT_NE(name + 1, rows.end());
    EXPECT_EQ(*(name + 1), "konnte nicht geschrieben werden.");
    EXPECT_FALSE(shown("Konvertieren beendet."));
  }
}

// A No ends the run at the report: nothing more is converted or printed, no
// prompt waits for a key, and no image stands.
TEST_F(RunFlow, ANoAtAnImageFaultEndsTheRunThere) {
  struct Case {
    const char* name;
    std::optional<fileio::FailureCode> creation;
    std::optional<std::uint64_t> failWritesFrom;
  };
  const Case cases[] = {
      {"the image cannot be created", fileio::FailureCode::PermissionDenied, {}},
      {"its header cannot be written", {}, 0},
      {"track 1 cannot be written", {}, 704 + 500},
      {"track 2 cannot be written", {}, 704 + 1500},
  };
  continueAfterFailure = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = runWithImageFault(c.creation, c.failWritesFrom);

    EXPECT_EQ(outcome.status, run::ExitStatus::FailureNotContinued);
    EXPECT_EQ(outcome.failures.size(), 1u);
    EXPECT_FALSE(files.images["/m/TUNEKITE_6581.reu"].committed);
    EXPECT_EQ(trimmedRow(outcome.screen, 25), "") << "no prompt";
    for (int row = 1; row <= 24; ++row) {
      const std::string text = trimmedRow(outcome.screen, row);
      EXPECT_NE(text, "konnte nicht geschrieben werden.") << "row " << row;
      EXPECT_NE(text, "Konvertieren beendet.") << "row " << row;
    }
  }
}

// A file gone after its check, the report answered Yes: the image is written
// with that track silent, and the status and a line say so.
TEST_F(RunFlow, AnImageWithASilentTrackEndsWithAStatusOfItsOwn) {
  struct DeletingTerminal : FakeTerminal {
    using FakeTerminal::FakeTerminal;
    std::optional<std::string> readKey(std::chrono::milliseconds wait) override {
      files->files.erase("/m/b.wav");
      return FakeTerminal::readKey(wait);
    }
    MemoryFileSystem* files = nullptr;
  };
  files.files["/m/a.wav"] = wavFile({15638, 1, 8}, rampSamples(1000));
  files.files["/m/b.wav"] = wavFile({15638, 1, 8}, rampSamples(1000, 7));
  DeletingTerminal terminal(std::vector<std::string>{"1", "x"});
  terminal.files = &files;
  console::Console console(terminal);
  const run::RunOutcome outcome = run::runConverter({"/m/a.wav", "/m/b.wav"}, console, files);

  EXPECT_EQ(outcome.status, run::ExitStatus::ImageWrittenAfterFailure);
  EXPECT_EQ(outcome.advice, std::vector<std::string>{"track 2 is silent: /m/b.wav could not be opened"});
  ASSERT_EQ(terminal.failures.size(), 1u);
  EXPECT_EQ(terminal.failures[0].code, 53);
  EXPECT_TRUE(files.images["/m/TUNEKITE_6581.reu"].committed);
}

TEST_F(RunFlow, KeyInputEndingInTheTrackListEndsTheRunWithoutAnImage) {
  files.files["/m/a.wav"] = wavFile({7819, 1, 8}, rampSamples(1000));
  const Outcome outcome = runWith({"/m/a.wav"}, {Left});

  EXPECT_EQ(outcome.status, run::ExitStatus::KeyInputEnded);
  EXPECT_TRUE(files.images.empty());
  bool found = false;
  for (int row = 1; row <= 24; ++row)
    found |= trimmedRow(outcome.screen, row) == "Tastatureingabe beendet - Abbruch.";
  EXPECT_TRUE(found);
}

// An image holds 14 tracks: the files past them make none, and the run says
// which, whatever else it ends with; a refused file is named with the reason
// that its German screen gives without the name.
TEST_F(RunFlow, FilesNotTakenAndARefusedFileAreNamedForAfterTheRun) {
  std::vector<std::string> fifteen;
  for (char letter = 'a'; letter <= 'o'; ++letter) {
    const std::string path = std::string("/m/") + letter + ".wav";
    files.files[path] = wavFile({7819, 1, 8}, rampSamples(100));
    fifteen.push_back(path);
  }
  fifteen.push_back("");
  fifteen.push_back("/n/p.wav");
  const std::string notTaken = "16 files were named; an image holds 14 tracks: not taken: o.wav, p.wav";
  struct Case {
    std::string second;  // the second file, replacing /m/b.wav
    std::vector<std::string> advice;
  };
  files.openFailures["/m/locked.wav"] = fileio::FailureCode::PermissionDenied;
  files.files["/m/text.wav"] = {'h', 'i'};
  const Case cases[] = {
      {"/m/b.wav", {notTaken}},
      {"/m/text.wav", {notTaken, "text.wav was refused: it is not a standard WAV file"}},
      // Gone on without it after the failure report: its screen speaks of no WAV file.
      {"/m/locked.wav", {notTaken, "locked.wav was refused: it could not be opened"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    std::vector<std::string> arguments = fifteen;
    arguments[1] = c.second;
    FakeTerminal terminal({Enter, "1", "x"});
    terminal.continueAfterFailure = true;
    console::Console console(terminal);
    const run::RunOutcome outcome = run::runConverter(arguments, console, files);
    EXPECT_EQ(outcome.advice, c.advice);
    EXPECT_EQ(outcome.imagePath.empty(), c.advice.size() > 1);
  }
  // Not one file too many: no note.
  fifteen.resize(14);
  FakeTerminal terminal({Enter, "1", "x"});
  console::Console console(terminal);
  const run::RunOutcome outcome = run::runConverter(fifteen, console, files);
  EXPECT_EQ(outcome.status, run::ExitStatus::Success);
  EXPECT_TRUE(outcome.advice.empty());
  EXPECT_EQ(outcome.imagePath, "/m/TUNEKITE_6581.reu");
}

// A commit the system refuses (an emulator holds the older image open) keeps the
// finished image: each Yes tries again, as often as it is given, and No ends the
// run as any No does. The older image stays as it was until the new one takes
// its place. An answer given up front would only ask again: the image is given up.
TEST_F(RunFlow, ARefusedCommitIsTriedAgainAtEveryYes) {
  const std::vector<std::uint8_t> older = earlierImage();
  const std::string image = "/m/TUNEKITE_6581.reu";
  struct Case {
    const char* name;
    int refusals;
    std::vector<bool> answers;
    bool answeredUpFront;
    run::ExitStatus status;
  };
  const Case cases[] = {
      {"Yes once", 1, {true}, false, run::ExitStatus::Success},
      {"Yes three times", 3, {true, true, true}, false, run::ExitStatus::Success},
      {"No", 1, {false}, false, run::ExitStatus::FailureNotContinued},
      {"Yes, then No", 5, {true, false}, false, run::ExitStatus::FailureNotContinued},
      {"Yes given up front", 1, {true}, true, run::ExitStatus::FailureNotContinued},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files = MemoryFileSystem();
    files.files["/m/a.wav"] = wavFile({15638, 1, 8}, rampSamples(1000));
    files.images[image] = {older, true};
    files.refusedCommits[image] = c.refusals;
    AnsweringTerminal terminal({"1", "x"});
    terminal.answer = [&](int report) { return c.answers.at(static_cast<std::size_t>(report - 1)); };
    console::Console console(terminal);
    run::RunAnswers answers;
    answers.failureAnswered = c.answeredUpFront;
    const run::RunOutcome outcome = run::runConverter({"/m/a.wav"}, console, files, std::nullopt, answers);

    EXPECT_EQ(outcome.status, c.status);
    ASSERT_EQ(terminal.failures.size(), c.answers.size());
    for (const console::FailureReport& report : terminal.failures) {
      EXPECT_EQ(report.code, 75);
      EXPECT_EQ(report.place, "Datei schliessen: " + image);
      EXPECT_EQ(report.reason, "Permission denied");
    }
    const bool written = c.status == run::ExitStatus::Success;
    EXPECT_TRUE(files.images[image].committed);
    EXPECT_EQ(files.images[image].bytes == older, !written) << "the older image, where none was written";
    EXPECT_EQ(files.images[image].bytes.size(), static_cast<std::size_t>(ImageSize));
    EXPECT_EQ(outcome.imagePath, written ? image : "");
    EXPECT_EQ(shows(console.screen(), "Konvertieren beendet."), written);
    EXPECT_EQ(shows(console.screen(), "konnte nicht geschrieben werden."), c.answeredUpFront);
    if (c.answeredUpFront) {
      EXPECT_EQ(outcome.advice, std::vector<std::string>{image + " was not written: Permission denied"});
    }
  }
}

// The image's name is looked at again before the image takes it: a file saved
// there during the dialogue stays. Yes looks again, so the person may move it
// away first; No ends the run and leaves it.
TEST_F(RunFlow, AFileThatTookTheImagesNameDuringTheRunStays) {
  const std::vector<std::uint8_t> notes = {'E', 'i', 'n', 'k', 'a', 'u', 'f', '\n'};
  for (const bool movedAway : {false, true}) {
    SCOPED_TRACE(movedAway ? "moved away, then Yes" : "No");
    files = MemoryFileSystem();
    files.files["/m/a.wav"] = wavFile({15638, 1, 8}, rampSamples(1000));
    AnsweringTerminal terminal({"1", "x"});
    terminal.onKey = [&] {
      if (terminal.failures.empty()) files.files["/m/TUNEKITE_6581.reu"] = notes;
    };
    terminal.answer = [&](int) {
      if (movedAway) files.files.erase("/m/TUNEKITE_6581.reu");
      return movedAway;
    };
    console::Console console(terminal);
    const run::RunOutcome outcome = run::runConverter({"/m/a.wav"}, console, files);

    ASSERT_EQ(terminal.failures.size(), 1u);
    EXPECT_EQ(terminal.failures[0].place, "Datei schliessen: /m/TUNEKITE_6581.reu");
    EXPECT_EQ(terminal.failures[0].reason,
              "a file that is no image of this program has that name; rename or remove it first, or give -o "
              "another name");
    EXPECT_EQ(outcome.status, movedAway ? run::ExitStatus::Success : run::ExitStatus::FailureNotContinued);
    EXPECT_EQ(files.images["/m/TUNEKITE_6581.reu"].committed, movedAway);
    if (!movedAway) {
      EXPECT_EQ(files.files["/m/TUNEKITE_6581.reu"], notes);
    }
  }
}

// The end screen names the image as the track list names the tracks: one cell
// per character, in the screen's code page.
TEST_F(RunFlow, TheEndScreenShowsTheImagesNameInTheScreensCodePage) {
  files.files["/m/a.wav"] = wavFile({15638, 1, 8}, rampSamples(1000));
  files.folders["/m"] = fileio::FolderState::Writable;
  FakeTerminal terminal({"1", "x"});
  console::Console console(terminal);
  run::RunAnswers answers;
  answers.output =
      "/m/\xC3\x9C"
      "bung.reu";  // Übung.reu
  const run::RunOutcome outcome = run::runConverter({"/m/a.wav"}, console, files, std::nullopt, answers);
  ASSERT_EQ(outcome.status, run::ExitStatus::Success);
  EXPECT_EQ(outcome.imagePath, *answers.output);
  EXPECT_TRUE(shows(console.screen(),
                    "Die Datei \x9A"
                    "bung.reu"));
}

}  // namespace
