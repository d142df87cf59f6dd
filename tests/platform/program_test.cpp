// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/keys.h"
#include "reu/reu_image.h"
#include "run/exit_status.h"
#include "support/fake_terminal.h"
#include "support/memory_files.h"
#include "support/wav_files.h"

namespace {

using testing_support::MemoryFileSystem;

// Counts what the program asked of the system. The terminal may be started only
// where a test hands out keys for it.
struct CountingSystem {
  MemoryFileSystem files;
  int audioLoads = 0;
  std::string written;
  std::string loadFailure;
  int loudnessLoads = 0;
  std::string loudnessFailure;  // empty: the real meter is opened
  std::optional<std::vector<std::string>> keys;     // none: starting the terminal is a fault
  std::size_t keysLeft = 0;                         // of `keys`, those no prompt read
  std::function<void(const std::string&)> opening;  // runs at every opening of a file; may throw

  platform::SystemServices services() {
    platform::SystemServices given{{"tunekite-packwerk", "See tunekite-packwerk(1).", false},
            [this]() -> std::unique_ptr<console::Terminal> {
              if (keys) return std::make_unique<KeyCountingTerminal>(*keys, keysLeft);
              ADD_FAILURE() << "the terminal was started";
              throw std::runtime_error("the terminal was started");
            },
            [this] { return std::make_unique<ForwardingFiles>(files, opening); },
            [this](const std::string& text) {
              written += text;
              return true;
            },
            [this] {
              ++audioLoads;
              return platform::LoadedAudio{{}, loadFailure};
            },
            {},
            {},
            {}};
    given.loadLoudness = [this] {
      ++loudnessLoads;
      if (!loudnessFailure.empty()) return platform::LoadedLoudness{{}, loudnessFailure};
      return platform::loadLoudnessLibrary();
    };
    return given;
  }

  // The same in a window that the program owns: standard error and the waits
  // are recorded, in their order, instead of reaching the test's own.
  std::string errors;
  std::vector<std::string> events;  // each text written to standard error, and "<wait>"
  int waits = 0;
  platform::SystemServices ownedServices(bool ownsWindow) {
    platform::SystemServices owned = services();
    owned.writeError = [this](const std::string& text) {
      errors += text;
      events.push_back(text);
    };
    owned.ownsWindow = [ownsWindow] { return ownsWindow; };
    owned.waitForKey = [this] {
      ++waits;
      events.emplace_back("<wait>");
    };
    return owned;
  }

  // Tells, once the program has given it back, how many keys it did not hand out.
  struct KeyCountingTerminal : test_support::FakeTerminal {
    KeyCountingTerminal(std::vector<std::string> scripted, std::size_t& left)
        : FakeTerminal(std::move(scripted)), left(left) {}
    ~KeyCountingTerminal() override { left = keys.size(); }
    std::size_t& left;
  };

  // The program makes its file systems as it needs them; all of them are this one.
  struct ForwardingFiles : fileio::FileSystem {
    ForwardingFiles(MemoryFileSystem& files, const std::function<void(const std::string&)>& opening)
        : files(files), opening(opening) {}
    fileio::Opened<fileio::ReadableFile> openForReading(const std::string& path) override {
      if (opening) opening(path);
      return files.openForReading(path);
    }
    fileio::Opened<fileio::NewFile> createFile(const std::string& path) override {
      return files.createFile(path);
    }
    fileio::Opened<fileio::NewFile> createNewFile(const std::string& path) override {
      return files.createNewFile(path);
    }
    fileio::PathLookup lookUp(const std::string& path) override { return files.lookUp(path); }
    fileio::FolderState folderState(const std::string& path) override { return files.folderState(path); }
    bool makeFolder(const std::string& path) override { return files.makeFolder(path); }
    std::optional<std::uint64_t> freeSpace(const std::string& folder) override {
      return files.freeSpace(folder);
    }
    std::string fullPath(const std::string& path) override { return files.fullPath(path); }
    std::string lastFailureReason() const override { return files.lastFailureReason(); }
    MemoryFileSystem& files;
    const std::function<void(const std::string&)>& opening;
  };
};

// An image of one mono track, "Intro", written as the run writes it.
void writeImage(MemoryFileSystem& files, const std::string& path) {
  wav::TrackTable table;
  table.trackCount = 1;
  wav::TrackRecord& track = table[1];
  track.displayName = "Intro" + std::string(wav::DisplayNameLength - 5, ' ');
  track.channels = 1;
  track.sampleRate = 7819;
  track.bits = 8;
  track.dataBytes = track.reservedBytes = 7819;
  track.chipFormat = wav::ChipFormat::Sid6581;
  reu::ReuImage image;
  ASSERT_FALSE(image.create(std::move(files.createFile(path).file)));
  ASSERT_FALSE(image.writeDirectory(table, wav::VideoStandard::Pal));
  ASSERT_FALSE(image.writeTrackData(0, std::vector<std::uint8_t>(7819, 0x80), track.reservedBytes));
  ASSERT_FALSE(image.endTrack(track.reservedBytes));
  ASSERT_FALSE(image.finish());
  files.files[path] = files.images.at(path).bytes;
  files.images.erase(path);
}

// `--list` and `--extract` answer on standard output and standard error alone:
// no terminal (a fault of CountingSystem), no signal handlers, no decoder;
// `--list` opens the loudness meter alone.
TEST(Program, ImagesAreListedAndExtractedWithoutTheTerminal) {
  CountingSystem system;
  writeImage(system.files, "/m/TUNEKITE_6581.reu");
  system.files.files["/m/notes.txt"] = {'h', 'i'};
  system.files.folders["/out"] = fileio::FolderState::Writable;
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // its start
    std::string err;
  };
  const Case cases[] = {
      {{"--list", "/m/TUNEKITE_6581.reu"},
       0,
       "/m/TUNEKITE_6581.reu: TUNEKITE REU image, 1 track\n # Name",
       ""},
      {{"--list", "--json", "/m/TUNEKITE_6581.reu"}, 0, "[\n{\"file\":\"/m/TUNEKITE_6581.reu\",", ""},
      {{"--list", "/m/missing.reu", "/m/TUNEKITE_6581.reu"},
       1,
       "/m/TUNEKITE_6581.reu: TUNEKITE REU image, 1 track\n",
       "tunekite-packwerk: /m/missing.reu: File not found\n"},
      {{"--list", "/m/notes.txt"}, 1, "/m/notes.txt: not a TUNEKITE REU image", ""},
      {{"--extract", "/m/TUNEKITE_6581.reu", "/out"}, 0, "/out/01 Intro.wav\n", ""},
      {{"--extract", "/m/missing.reu", "/out"}, 1, "", "tunekite-packwerk: /m/missing.reu: File not found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments[1]);
    system.written.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::runProgram(c.arguments, "1.0", system.services()), c.status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_TRUE(system.written.starts_with(c.out)) << system.written;
    EXPECT_EQ(system.written.empty(), c.out.empty()) << system.written;
  }
  EXPECT_TRUE(system.files.images.at("/out/01 Intro.wav").committed);
  EXPECT_EQ(system.audioLoads, 0);
  EXPECT_EQ(system.loudnessLoads, 4);
}

// Without the meter, `--list` lists all the rest and says once why the loudness
// is missing; `--normalize loudness` stops before anything is read or shown,
// whether or not a file needs the decoder.
TEST(Program, TheLoudnessMeterMissingIsToldAndStopsOnlyLoudnessMatching) {
  CountingSystem system;
  writeImage(system.files, "/m/TUNEKITE_6581.reu");
  system.files.files["/m/ready.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(100));
  system.files.files["/m/deep.wav"] = test_support::wavFile({7819, 1, 16}, test_support::rampSamples(200));
  system.loudnessFailure = "libebur128.so.1 (not here); on Debian: apt-get install libebur128-1";

  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::runProgram({"--list", "/m/TUNEKITE_6581.reu", "/m/TUNEKITE_6581.reu"}, "1.0",
                                 system.services()),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tunekite-packwerk: the loudness of the tracks is not shown: it needs libebur128.so.1 (not here); on "
            "Debian: apt-get install libebur128-1\n");
  EXPECT_EQ(system.written.find("Loudness:"), std::string::npos) << system.written;
  EXPECT_TRUE(system.written.starts_with("/m/TUNEKITE_6581.reu: TUNEKITE REU image, 1 track\n"));

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--prepare", "--normalize", "loudness", "/m/ready.wav"},
        std::vector<std::string>{"--prepare", "--normalize=loudness", "/m/deep.wav"}}) {
    SCOPED_TRACE(arguments.back());
    system.written.clear();
    system.files.opened.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::runProgram(arguments, "1.0", system.services()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tunekite-packwerk: --normalize loudness needs libebur128.so.1 (not here); on Debian: apt-get "
              "install libebur128-1\n");
    EXPECT_EQ(system.written, "");
    EXPECT_FALSE(system.files.images.contains("/m/TUNEKITE_6581.reu"));
  }
  EXPECT_EQ(system.loudnessLoads, 3);
}

TEST(Program, AnswersAndRefusalsNeitherLoadTheAudioLibrariesNorStartTheDialogue) {
  CountingSystem system;
  system.files.files["/m/a.flac"] = {'f', 'L', 'a', 'C'};
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  const Case cases[] = {
      {{"--version"}, 0},
      {{"--help"}, 0},
      {{"--prepare", "--version"}, 1},
      {{"--prepare", "--keep", "/missing", "/m/a.flac"}, 1},
      {{"--prepare", "--rate", "7867", "/m/a.flac"}, 1},
      {{"--list"}, 1},
      {{"--list", "--prepare", "/m/a.flac"}, 1},
      {{"--extract", "/m/a.flac", "/missing"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::runProgram(c.arguments, "1.0", system.services()), c.status);
    testing::internal::GetCapturedStderr();
  }
  EXPECT_EQ(system.audioLoads, 0);
  // Not one input was opened: a bad folder after --keep is found before any
  // reading (only the options were looked up, as names a file might have).
  for (const std::string& path : system.files.opened) EXPECT_TRUE(path.starts_with('-')) << path;
}

TEST(Program, OnlyAFileThatNeedsDecodingLoadsTheLibrariesAndOneMissingEndsTheRunBeforeTheDialogue) {
  CountingSystem system;
  system.files.files["/m/ready.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(100));
  system.files.files["/m/deep.wav"] = test_support::wavFile({7819, 1, 16}, test_support::rampSamples(200));
  system.loadFailure = "--prepare needs libsndfile.so.1 (not here); on Debian: apt-get install libsndfile1";

  system.keys = std::vector<std::string>{std::string(console::KeyEnter), "1", "x"};
  EXPECT_EQ(platform::runProgram({"--prepare", "/m/ready.wav"}, "1.0", system.services()), 0);
  EXPECT_EQ(system.audioLoads, 0);
  EXPECT_TRUE(system.files.images["/m/TUNEKITE_6581.reu"].committed);

  system.keys.reset();
  system.written.clear();
  testing::internal::CaptureStderr();
  const int status =
      platform::runProgram({"--prepare", "/m/ready.wav", "/m/deep.wav"}, "1.0", system.services());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tunekite-packwerk: --prepare needs libsndfile.so.1 (not here); on Debian: apt-get install "
            "libsndfile1\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(system.audioLoads, 1);
  EXPECT_EQ(system.written, "");
}

TEST(Program, RefusalsThatPrepareWouldTakeSayHowAfterTheRun) {
  CountingSystem system;
  system.files.files["/m/deep.wav"] = test_support::wavFile({44100, 1, 16}, test_support::rampSamples(200));
  system.files.files["/m/notes.wav"] = {'h', 'e', 'l', 'l', 'o'};
  system.keys = std::vector<std::string>{"x"};
  struct Case {
    std::string path;
    std::string advice;
  };
  const Case cases[] = {
      {"/m/deep.wav",
       "tunekite-packwerk: deep.wav is not an 8-bit WAV file at a C64 rate; --prepare converts it: give "
       "--prepare before the files\n"},
      {"/m/notes.wav", "tunekite-packwerk: notes.wav was refused: it is not a standard WAV file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::runProgram({c.path}, "1.0", system.services()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.advice);
  }
}

TEST(Program, NamingNoFileGivesTheUsageLineOnStandardErrorAlsoWithPrepare) {
  CountingSystem system;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"--prepare"}, {"--prepare", "--"}, {"--prepare", "--rate=7819"}}) {
    SCOPED_TRACE(arguments.size());
    system.keys = std::vector<std::string>{"x"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::runProgram(arguments, "1.0", system.services()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Usage: tunekite-packwerk [--prepare [OPTION]...] [--] FILE... (see --help)\n");
  }
  EXPECT_EQ(system.audioLoads, 0);
}

TEST(Program, WhatEscapesACommandIsToldInOneLine) {
  struct Case {
    const char* what;
    std::function<void()> opening;
    std::string line;
  };
  const Case cases[] = {
      {"memory", [] { throw std::bad_alloc(); },
       "tunekite-packwerk: out of memory; close other programs and try again\n"},
      {"an error with words", [] { throw std::runtime_error("the disk caught fire"); },
       "tunekite-packwerk: the disk caught fire\n"},
      {"anything else", [] { throw 42; },
       "tunekite-packwerk: internal error; please report it with the files and keys that led to it\n"},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--list", "/m/a.reu"}, {"--extract", "/m/a.reu", "/m"}, {"/m/a.wav"}}) {
      SCOPED_TRACE(std::string(c.what) + ", " + arguments.front());
      CountingSystem system;
      system.files.folders["/m"] = fileio::FolderState::Writable;
      system.keys = std::vector<std::string>{"x"};
      // The files throw, not the look at the options.
      system.opening = [&c](const std::string& path) {
        if (path.starts_with("/m/")) c.opening();
      };
      testing::internal::CaptureStderr();
      EXPECT_EQ(platform::runProgram(arguments, "1.0", system.services()),
                static_cast<int>(run::ExitStatus::UnexpectedFailure));
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
  }
}

// Standard output that takes nothing (`> /dev/full`): one line on standard error,
// and status 4 unless the run already ends with a status of its own. An image
// written before its final screen was lost stays.
TEST(Program, TextThatDoesNotReachStandardOutputIsToldAndEndsWithStatusFour) {
  const std::string line =
      "tunekite-packwerk: cannot write to standard output: " + std::string(std::strerror(ENOSPC)) + "\n";
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> keys;
    int status;
  };
  const Case cases[] = {
      {{"--help"}, {}, 4},
      {{"--version"}, {}, 4},
      {{"--list", "/m/TUNEKITE_6581.reu"}, {}, 4},
      {{"--list", "/m/notes.txt"}, {}, 1},
      {{"--extract", "/m/TUNEKITE_6581.reu", "/out"}, {}, 4},
      {{"/m/ready.wav"}, {std::string(console::KeyEnter), "1", "x"}, 4},
      {{"/m/deep.wav"}, {"x"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    CountingSystem system;
    writeImage(system.files, "/m/TUNEKITE_6581.reu");
    system.files.files["/m/notes.txt"] = {'h', 'i'};
    system.files.files["/m/ready.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(100));
    system.files.files["/m/deep.wav"] = test_support::wavFile({44100, 1, 16}, test_support::rampSamples(200));
    system.files.folders["/out"] = fileio::FolderState::Writable;
    system.keys = c.keys;
    platform::SystemServices services = system.services();
    int writes = 0;
    services.writeOut = [&writes](const std::string&) {
      ++writes;
      errno = ENOSPC;
      return false;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::runProgram(c.arguments, "1.0", services), c.status);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(err.starts_with(line)) << err;
  }
}

// The image of a run whose final screen was lost is written all the same.
TEST(Program, AnImageStaysWhenOnlyItsFinalScreenIsLost) {
  CountingSystem system;
  system.files.files["/m/ready.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(100));
  system.keys = std::vector<std::string>{std::string(console::KeyEnter), "1", "x"};
  platform::SystemServices services = system.services();
  services.writeOut = [](const std::string&) {
    errno = 0;  // a system that gives no words
    return false;
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::runProgram({"/m/ready.wav"}, "1.0", services), 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tunekite-packwerk: cannot write to standard output\n"
            "tunekite-packwerk: the image is /m/TUNEKITE_6581.reu\n");
  EXPECT_TRUE(system.files.images.at("/m/TUNEKITE_6581.reu").committed);
}

constexpr std::string_view PressAnyKey = "Press any key to close this window.\n";

// The disk of the owned-window tests: a ready track, one that needs the decoder,
// a file the intake refuses, an image, a read-only folder and a full one.
void fillDisk(MemoryFileSystem& files) {
  files.files["/m/ready.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(100));
  files.files["/m/deep.wav"] = test_support::wavFile({44100, 1, 16}, test_support::rampSamples(200));
  files.files["/m/notes.wav"] = {'h', 'e', 'l', 'l', 'o'};
  writeImage(files, "/m/TUNEKITE_6581.reu");
  files.folders["/ro"] = fileio::FolderState::NotWritable;
  files.files["/ro/a.wav"] = files.files["/m/ready.wav"];
}

// Every way a run can end says all it has to say, then asks for a key once and
// waits once, when the window is the program's own (by --pause, or because the
// system says so); elsewhere it never waits and never asks.
TEST(Program, EveryEndInAnOwnedWindowAsksForAKeyOnceEverythingIsSaid) {
  const std::string enter(console::KeyEnter);
  struct Case {
    std::vector<std::string> arguments;  // without --pause
    std::vector<std::string> keys;
    int status;
    std::string said;  // a part of what standard error must hold before the question
  };
  const Case cases[] = {
      {{"--help"}, {}, 0, ""},
      {{"--stero", "/m/ready.wav"}, {}, 1, "unknown option '--stero'"},
      {{"--prepare", "--rate", "8000", "/m/deep.wav"}, {}, 1, "--rate 8000: the rates of PAL"},
      {{"--prepare", "--keep", "/nowhere/k", "/m/deep.wav"}, {}, 1, "--keep /nowhere/k: no such folder"},
      {{"/ro/a.wav"}, {}, 1, "cannot write the image into /ro/"},
      {{"--prepare", "/m/deep.wav"}, {}, 1, "--prepare needs libsndfile"},
      {{"--list", "/m/TUNEKITE_6581.reu"}, {}, 0, ""},
      {{"--list", "/m/none.reu"}, {}, 1, "/m/none.reu: File not found"},
      {{}, {"x"}, 1, "Usage: tunekite-packwerk"},
      {{"/m/deep.wav"}, {"x"}, 1, "deep.wav is not an 8-bit WAV file at a C64 rate; "},
      {{"/m/notes.wav"}, {"x"}, 1, "notes.wav was refused: it is not a standard WAV file"},
      {{"/m/ready.wav"}, {enter, "1", "x"}, 0, "the image is /m/TUNEKITE_6581.reu"},
  };
  enum class Window { Paused, OwnedBySystem, NotOwned };
  for (const Case& c : cases) {
    for (const Window window : {Window::Paused, Window::OwnedBySystem, Window::NotOwned}) {
      SCOPED_TRACE((c.arguments.empty() ? std::string("(none)") : c.arguments.front()) + " " +
                   std::to_string(static_cast<int>(window)));
      CountingSystem system;
      fillDisk(system.files);
      system.loadFailure = "--prepare needs libsndfile.so.1 (not here)";
      if (!c.keys.empty()) system.keys = c.keys;
      std::vector<std::string> arguments = c.arguments;
      if (window == Window::Paused) arguments.insert(arguments.begin(), "--pause");
      testing::internal::CaptureStderr();
      EXPECT_EQ(platform::runProgram(arguments, "1.0", system.ownedServices(window == Window::OwnedBySystem)),
                c.status);
      // Every line went through the system's door, none past it.
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      EXPECT_NE(system.errors.find(c.said), std::string::npos) << system.errors;
      if (window == Window::NotOwned) {
        EXPECT_EQ(system.waits, 0);
        EXPECT_EQ(system.errors.find(PressAnyKey), std::string::npos) << system.errors;
        continue;
      }
      EXPECT_EQ(system.waits, 1);
      ASSERT_GE(system.events.size(), 2u);
      EXPECT_EQ(system.events.back(), "<wait>");
      EXPECT_EQ(system.events[system.events.size() - 2], PressAnyKey);
      EXPECT_TRUE(system.errors.ends_with(PressAnyKey)) << system.errors;
    }
  }
}

// In a window of the program's own the one key a person presses is the one that
// closes it, after the notes: the end prompt is drawn, takes no key, and stays
// out of the final screen's text, where it would ask for a key above the notes.
// Keys from a pipe still answer the prompt, which then stays in the text, as do
// the prompt and its key in any other window.
TEST(Program, InAnOwnedWindowOnlyTheLastQuestionTakesAKey) {
  const std::string enter(console::KeyEnter);
  constexpr std::string_view EndPrompt = "Press any key to continue";
  enum class Window { Paused, OwnedBySystem, NotOwned };
  for (const Window window : {Window::Paused, Window::OwnedBySystem, Window::NotOwned}) {
    for (const bool person : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(window)) + (person ? " keys typed" : " keys piped"));
      CountingSystem system;
      fillDisk(system.files);
      system.keys = std::vector<std::string>{enter, "1", "x"};
      platform::SystemServices services = system.ownedServices(window == Window::OwnedBySystem);
      services.inputIsTerminal = [person] { return person; };
      std::vector<std::string> arguments = {"/m/ready.wav"};
      if (window == Window::Paused) arguments.insert(arguments.begin(), "--pause");
      EXPECT_EQ(platform::runProgram(arguments, "1.0", services), 0) << system.errors;
      const bool promptTakesAKey = window == Window::NotOwned || !person;
      EXPECT_EQ(system.keysLeft, promptTakesAKey ? 0u : 1u);
      EXPECT_EQ(system.written.find(EndPrompt) != std::string::npos, promptTakesAKey) << system.written;
      EXPECT_NE(system.written.find("kann nun mit TUNEKITE v03 oder hoeher abgespielt werden."), std::string::npos)
          << system.written;
      EXPECT_EQ(system.waits, window == Window::NotOwned ? 0 : 1);
    }
  }
}

// A file dropped onto the launcher's exact action cannot be given --prepare by
// the person: the advice points to the entry that prepares it instead.
TEST(Program, ThePrepareAdviceFitsTheWindow) {
  enum class Window { Paused, OwnedBySystem, NotOwned };
  for (const Window window : {Window::Paused, Window::OwnedBySystem, Window::NotOwned}) {
    SCOPED_TRACE(static_cast<int>(window));
    CountingSystem system;
    fillDisk(system.files);
    system.keys = std::vector<std::string>{"x"};
    std::vector<std::string> arguments = {"/m/deep.wav"};
    if (window == Window::Paused) arguments.insert(arguments.begin(), "--pause");
    EXPECT_EQ(platform::runProgram(arguments, "1.0", system.ownedServices(window == Window::OwnedBySystem)), 1);
    const std::string line =
        "tunekite-packwerk: deep.wav is not an 8-bit WAV file at a C64 rate; " +
        std::string(window == Window::NotOwned
                        ? "--prepare converts it: give --prepare before the files\n"
                        : "drop it onto TUNEKITE Packwerk (the launcher's main action, or Send To \"TUNEKITE "
                          "Packwerk\"), which prepares it\n");
    EXPECT_TRUE(system.errors.starts_with(line)) << system.errors;
  }
}

// Status 3 says why on standard error, whichever question the input ended at;
// the German screen says only "Abbruch".
TEST(Program, EndedKeyInputIsToldOnStandardError) {
  const std::string ended =
      "tunekite-packwerk: key input ended while the dialogue waited for a key; give the answers as options "
      "(--4bit, --format) or run it in a terminal\n";
  struct Case {
    std::vector<std::string> keys;
    int status;
  };
  const Case cases[] = {
      {{}, 3},                                   // at the track list
      {{std::string(console::KeyEnter)}, 3},     // at the format menu
      {{std::string(console::KeyEnter), "1"}, 0},  // at the end prompt: the image is written
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    CountingSystem system;
    fillDisk(system.files);
    system.keys = c.keys;
    EXPECT_EQ(platform::runProgram({"--prepare", "/m/ready.wav"}, "1.0", system.ownedServices(false)), c.status);
    EXPECT_EQ(system.errors.find(ended) != std::string::npos, c.status == 3) << system.errors;
    if (c.status == 3) {
      EXPECT_NE(system.written.find("Tastatureingabe beendet - Abbruch."), std::string::npos);
    }
  }
}

// The image's folder is looked at before any decoding, before the libraries and
// before the terminal (which CountingSystem refuses to start): with and without
// --prepare, one line with the system's reason and status 1.
TEST(Program, AFolderThatCannotTakeTheImageIsRefusedBeforeTheDialogue) {
  struct Case {
    std::string path;
    std::string line;
  };
  const Case cases[] = {
      {"/ro/deep.wav", "cannot write the image into /ro/: no file can be made in it"},
      {"/gone/deep.wav", "cannot write the image into /gone/: no such folder"},
      {"/full/deep.wav",
       "cannot write the image into /full/: too little room: 15.9 MiB free, the image needs 16 MiB"},
      {"/odd/deep.wav",
       "cannot write the image /odd/TUNEKITE_8580.reu: a folder has that name; rename or remove it first"},
  };
  for (const Case& c : cases) {
    for (const bool prepare : {false, true}) {
      SCOPED_TRACE(c.path + (prepare ? " --prepare" : ""));
      CountingSystem system;
      const testing_support::Bytes deep =
          test_support::wavFile({44100, 1, 16}, test_support::rampSamples(200));
      system.files.folders["/ro"] = fileio::FolderState::NotWritable;
      system.files.folders["/odd/TUNEKITE_8580.reu"] = fileio::FolderState::Writable;
      for (const char* folder : {"/ro/", "/full/", "/odd/"})
        system.files.files[std::string(folder) + "deep.wav"] = deep;
      if (c.path.starts_with("/full/")) system.files.freeBytes = (std::uint64_t{16} << 20) - 1;
      std::vector<std::string> arguments = {c.path};
      if (prepare) arguments.insert(arguments.begin(), "--prepare");
      testing::internal::CaptureStderr();
      EXPECT_EQ(platform::runProgram(arguments, "1.0", system.services()), 1);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "tunekite-packwerk: " + c.line + "\n");
      EXPECT_EQ(system.audioLoads, 0);
      for (const std::string& opened : system.files.opened) EXPECT_NE(opened, c.path);
    }
  }
  // Room the system cannot tell is no reason to refuse.
  CountingSystem system;
  system.files.files["/m/ready.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(100));
  system.files.freeBytes.reset();
  system.keys = std::vector<std::string>{std::string(console::KeyEnter), "1", "x"};
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::runProgram({"/m/ready.wav"}, "1.0", system.services()), 0);
  testing::internal::GetCapturedStderr();
}

// The end screen names the image without its folder; the line after the run
// gives it whole, from the root, wherever the first file was named from.
TEST(Program, TheImageIsNamedByItsFullPathAfterEveryRunThatWroteOne) {
  CountingSystem system;
  system.files.files["music/ready.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(100));
  system.files.currentFolder = "/home/jo/";
  system.keys = std::vector<std::string>{std::string(console::KeyEnter), "1", "x"};
  EXPECT_EQ(platform::runProgram({"music/ready.wav"}, "1.0", system.ownedServices(false)), 0);
  EXPECT_EQ(system.errors, "tunekite-packwerk: the image is /home/jo/music/TUNEKITE_6581.reu\n");
  // A run that wrote none says nothing of an image.
  system.errors.clear();
  system.keys = std::vector<std::string>{"x"};
  EXPECT_NE(platform::runProgram({"music/ready.wav"}, "1.0", system.ownedServices(false)), 0);
  EXPECT_EQ(system.errors.find("the image is"), std::string::npos) << system.errors;
}

// `--sort` orders the files before anything looks at them: the image goes
// beside the first file in that order, and its tracks follow it.
TEST(Program, SortOrdersTheFilesBeforeTheImageFolderIsChosen) {
  struct Case {
    std::vector<std::string> options;
    std::string image;
    std::vector<std::string> tracks;  // as the listing shows them, in its order
  };
  const Case cases[] = {
      {{}, "/m/TUNEKITE_6581.reu", {"Outro", "apfel", "2 Bass"}},
      {{"--sort"}, "/n/TUNEKITE_6581.reu", {"2 Bass", "Outro", "apfel"}},
      {{"--sort", "--prepare"}, "/n/TUNEKITE_6581.reu", {"2 Bass", "Outro", "apfel"}},
      {{"--prepare"}, "/m/TUNEKITE_6581.reu", {"Outro", "apfel", "2 Bass"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    CountingSystem system;
    std::vector<std::string> arguments = c.options;
    for (const char* path : {"/m/10 Outro.wav", "/m/apfel.wav", "/n/2 Bass.wav"}) {
      system.files.files[path] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(100));
      arguments.emplace_back(path);
    }
    system.keys = std::vector<std::string>{std::string(console::KeyEnter), "1", "x"};
    ASSERT_EQ(platform::runProgram(arguments, "1.0", system.ownedServices(false)), 0) << system.errors;
    EXPECT_EQ(system.errors, "tunekite-packwerk: the image is " + c.image + "\n");
    ASSERT_TRUE(system.files.images.contains(c.image));
    system.files.files[c.image] = system.files.images.at(c.image).bytes;
    system.written.clear();
    ASSERT_EQ(platform::runProgram({"--list", c.image}, "1.0", system.services()), 0);
    std::size_t after = 0;
    for (const std::string& track : c.tracks) {
      const std::size_t at = system.written.find(" " + track + " ", after);
      ASSERT_NE(at, std::string::npos) << track << " after " << after << " in\n" << system.written;
      after = at;
    }
  }
}

// With answers given and no terminal, no key is read: piped keys that would
// answer otherwise change nothing, and what is missing is refused by name.
// Without answers, or in a terminal, the keys answer as before.
TEST(Program, AnswersWithoutATerminalReadNoKeyAndNameWhatIsMissing) {
  struct Case {
    std::vector<std::string> options;
    bool terminal;
    int status;
    std::string image;  // empty: none is written
    std::string error;  // the first line on standard error
  };
  const Case cases[] = {
      {{"--4bit", "none", "--format", "8580"}, false, 0, "/m/TUNEKITE_8580.reu",
       "tunekite-packwerk: the image is /m/TUNEKITE_8580.reu"},
      // Every track packed: no format is asked, and the image has no suffix.
      {{"--4bit=1", "--format=fpga", "-o", "/out"}, false, 0, "/out/TUNEKITE.reu",
       "tunekite-packwerk: the image is /out/TUNEKITE.reu"},
      {{"--4bit", "none"}, false, 1, "",
       "tunekite-packwerk: missing answer: the format of the 8-bit tracks: give --format FORMAT"},
      {{"--format", "8580"}, false, 1, "",
       "tunekite-packwerk: missing answer: which tracks are packed to 4 bits: give --4bit TRACKS or --4bit none"},
      // The keys answer what the options leave open, in a terminal.
      {{"--format", "8580"}, true, 0, "/m/TUNEKITE_8580.reu", "tunekite-packwerk: the image is /m/TUNEKITE_8580.reu"},
      // No answers: piped keys as ever, also with only the image's path given.
      {{}, false, 0, "/m/TUNEKITE_6581.reu", "tunekite-packwerk: the image is /m/TUNEKITE_6581.reu"},
      {{"-o", "/out/set.reu"}, false, 0, "/out/set.reu", "tunekite-packwerk: the image is /out/set.reu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options) + (c.terminal ? " in a terminal" : ""));
    CountingSystem system;
    system.files.folders["/out"] = fileio::FolderState::Writable;
    system.files.files["/m/a.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(100));
    system.keys = std::vector<std::string>{std::string(console::KeyEnter), "1", "x"};
    platform::SystemServices services = system.ownedServices(false);
    services.inputIsTerminal = [&c] { return c.terminal; };
    std::vector<std::string> arguments = c.options;
    arguments.emplace_back("/m/a.wav");
    EXPECT_EQ(platform::runProgram(arguments, "1.0", services), c.status) << system.errors;
    EXPECT_EQ(system.errors.substr(0, system.errors.find('\n')), c.error);
    EXPECT_EQ(system.written.find("Tastatureingabe"), std::string::npos) << system.written;
    if (c.image.empty()) {
      EXPECT_TRUE(system.files.images.empty());
    } else {
      EXPECT_TRUE(system.files.images.contains(c.image));
      EXPECT_EQ(system.files.images.size(), 1u);
    }
  }
}

}  // namespace
