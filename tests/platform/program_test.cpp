#include "platform/program.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/keys.h"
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
  std::optional<std::vector<std::string>> keys;  // none: starting the terminal is a fault

  platform::SystemServices services() {
    return {{"tunekite-packwerk", "See tunekite-packwerk(1).", false},
            [this]() -> std::unique_ptr<console::Terminal> {
              if (keys) return std::make_unique<test_support::FakeTerminal>(*keys);
              ADD_FAILURE() << "the terminal was started";
              throw std::runtime_error("the terminal was started");
            },
            [this] { return std::make_unique<ForwardingFiles>(files); },
            [this](const std::string& text) {
              written += text;
              return true;
            },
            [this] {
              ++audioLoads;
              return platform::LoadedAudio{{}, loadFailure};
            }};
  }

  // The program makes its file systems as it needs them; all of them are this one.
  struct ForwardingFiles : console::FileSystem {
    explicit ForwardingFiles(MemoryFileSystem& files) : files(files) {}
    console::Opened<console::ReadableFile> openForReading(const std::string& path) override {
      return files.openForReading(path);
    }
    console::Opened<console::NewFile> createFile(const std::string& path) override {
      return files.createFile(path);
    }
    console::FolderState folderState(const std::string& path) override { return files.folderState(path); }
    MemoryFileSystem& files;
  };
};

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
      {"/m/notes.wav", ""},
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

}  // namespace
