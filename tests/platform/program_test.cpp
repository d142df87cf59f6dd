#include "platform/program.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/memory_files.h"
#include "support/wav_files.h"

namespace {

using testing_support::MemoryFileSystem;

// Counts what the program asked of the system; none of these runs may get as
// far as the terminal.
struct CountingSystem {
  MemoryFileSystem files;
  int audioLoads = 0;
  std::string written;
  std::string loadFailure;

  platform::SystemParts parts() {
    return {"tunekite-packwerk",
            []() -> std::unique_ptr<console::Terminal> {
              ADD_FAILURE() << "the terminal was started";
              throw std::runtime_error("the terminal was started");
            },
            [this] { return std::make_unique<MemoryFileSystem>(files); },
            [this](const std::string& text) {
              written += text;
              return true;
            },
            [this] {
              ++audioLoads;
              return platform::LoadedAudio{{}, loadFailure};
            }};
  }
};

TEST(Program, OnlyARunWithPrepareLoadsTheAudioLibrariesAndOneMissingEndsItBeforeTheDialogue) {
  CountingSystem system;
  system.files.files["/m/a.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(100));
  system.loadFailure = "--prepare needs libsndfile.so.1 (not here); on Debian: apt-get install libsndfile1";

  for (const std::vector<std::string>& answered :
       {std::vector<std::string>{"--version"}, {"--prepare", "--version"}, {"--prepare", "--help"}}) {
    EXPECT_EQ(platform::runProgram(answered, "1.0", system.parts()), 0) << answered.back();
  }
  EXPECT_EQ(system.audioLoads, 0);

  system.written.clear();
  testing::internal::CaptureStderr();
  const int status = platform::runProgram({"--prepare", "/m/a.wav"}, "1.0", system.parts());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "tunekite-packwerk: --prepare needs libsndfile.so.1 (not here); on Debian: apt-get install "
            "libsndfile1\n");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(system.audioLoads, 1);
  EXPECT_EQ(system.written, "");
}

}  // namespace
