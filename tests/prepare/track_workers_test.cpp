// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/track_workers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "prepare/linked_audio_library.h"
#include "prepare/prepare_options.h"
#include "support/audio_files.h"
#include "support/memory_files.h"
#include "support/wav_files.h"

namespace {

using testing_support::Bytes;
using testing_support::MemoryReadableFile;

struct Input {
  Bytes bytes;
  bool ready = false;
  std::optional<std::uint64_t> failReadsFrom = {};
};

struct Taken {
  std::size_t index;
  prepare::Outcome outcome;
  Bytes wav;
};

struct JobsRun {
  std::vector<Taken> taken;
  std::vector<std::vector<int>> percents;
};

JobsRun runJobs(const std::vector<Input>& inputs, int workers, const prepare::Target& target) {
  const prepare::AudioLibrary audio = prepare::linkedAudioLibrary();
  std::vector<prepare::TrackJob> jobs;
  for (const Input& input : inputs)
    jobs.push_back({std::make_unique<MemoryReadableFile>(input.bytes, input.failReadsFrom), input.ready});
  JobsRun run;
  run.percents.resize(inputs.size());
  const std::thread::id caller = std::this_thread::get_id();
  prepare::runTrackJobs(
      &audio, target, jobs, workers,
      [&](std::size_t index, int percent) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        run.percents[index].push_back(percent);
      },
      [&](std::size_t index, prepare::PreparedTrack& track) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        run.taken.push_back({index, track.outcome, std::move(track.wav)});
        return true;
      });
  return run;
}

const prepare::Target At7819{wav::VideoStandard::Pal, 7819, false, true};

Bytes tone(int format, int rate, int channels, double seconds, double frequency) {
  std::vector<test_support::Tone> tones(static_cast<std::size_t>(channels), {frequency, 0.5});
  return test_support::encodeAudio(format, rate, channels, test_support::toneFrames(rate, seconds, tones));
}

const Bytes Garbage = {'n', 'o', ' ', 'a', 'u', 'd', 'i', 'o'};

// Tracks of several formats, a ready one among them: each comes out as it does
// on one worker, in order, its progress rising to 100 on the caller's thread.
TEST(TrackWorkers, EveryTrackComesOutTheSameOnAnyNumberOfWorkers) {
  const std::vector<Input> inputs = {
      {tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2.0, 440)},
      {tone(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, 1.5, 1000)},
      {test_support::wavFile({7819, 1, 8}, test_support::rampSamples(3000)), true},
      {tone(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 2, 1.0, 2500)},
      {tone(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 1, 1.0, 300)},
      {tone(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, 1.0, 700)},
  };
  const JobsRun one = runJobs(inputs, 1, At7819);
  ASSERT_EQ(one.taken.size(), inputs.size());
  for (std::size_t index = 0; index < inputs.size(); ++index) {
    EXPECT_EQ(one.taken[index].outcome, prepare::Outcome::Prepared);
    EXPECT_FALSE(one.taken[index].wav.empty());
  }
  EXPECT_EQ(one.taken[2].wav, inputs[2].bytes);  // the ready one as it stands
  for (int workers : {2, 3, 6, 14}) {
    SCOPED_TRACE(workers);
    const JobsRun several = runJobs(inputs, workers, At7819);
    ASSERT_EQ(several.taken.size(), inputs.size());
    for (std::size_t index = 0; index < inputs.size(); ++index) {
      SCOPED_TRACE(index);
      EXPECT_EQ(several.taken[index].index, index);
      EXPECT_EQ(several.taken[index].outcome, prepare::Outcome::Prepared);
      EXPECT_EQ(several.taken[index].wav, one.taken[index].wav);
      const std::vector<int>& percents = several.percents[index];
      ASSERT_FALSE(percents.empty());
      EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
      EXPECT_EQ(percents.back(), 100);
    }
  }
}

// Whatever finishes first, the tracks before the first one too long are all made
// and it is the last one taken: what one worker finds, going in order.
TEST(TrackWorkers, TheFirstTrackTooLongIsTheLastTakenAndTheOnesBeforeItAreMade) {
  // At most 4 s at 7819 Hz: 5 s of input is too long.
  const prepare::Target upToFourSeconds{wav::VideoStandard::Pal, 7819, false, true, 4 * 7819};
  const Bytes longest = tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3.5, 440);
  const Bytes shorter = tone(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 0.5, 440);
  const Bytes tooLong = tone(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 5.0, 440);
  struct Case {
    std::set<std::size_t> failing;
    std::size_t taken;
  };
  const Case cases[] = {{{}, 5}, {{0}, 1}, {{1}, 2}, {{4}, 5}, {{1, 4}, 2}, {{3, 4}, 4}};
  for (const Case& c : cases) {
    std::vector<Input> inputs;
    // The first track takes longest, so that later ones end first on several workers.
    for (std::size_t index = 0; index < 5; ++index)
      inputs.push_back({c.failing.contains(index) ? tooLong : index == 0 ? longest : shorter});
    for (int workers : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "taken " << c.taken << ", workers " << workers);
      const JobsRun run = runJobs(inputs, workers, upToFourSeconds);
      ASSERT_EQ(run.taken.size(), c.taken);
      for (std::size_t index = 0; index < c.taken; ++index) {
        EXPECT_EQ(run.taken[index].index, index);
        EXPECT_EQ(run.taken[index].outcome,
                  c.failing.contains(index) ? prepare::Outcome::TooLong : prepare::Outcome::Prepared);
      }
    }
  }
}

// A file that cannot be read is the caller's to report, and one that cannot be
// decoded the caller's to leave out; the rest go on.
TEST(TrackWorkers, AFailedReadOrDecodeStopsNoOtherTrack) {
  const Bytes track = tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1.0, 440);
  const Bytes ready = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(3000));
  const std::vector<Input> inputs = {{track}, {track, false, 20000}, {ready, true, 100}, {Garbage}, {track}};
  for (int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    const JobsRun run = runJobs(inputs, workers, At7819);
    ASSERT_EQ(run.taken.size(), inputs.size());
    const prepare::Outcome outcomes[] = {prepare::Outcome::Prepared, prepare::Outcome::ReadFailed,
                                         prepare::Outcome::ReadFailed, prepare::Outcome::Undecodable,
                                         prepare::Outcome::Prepared};
    for (std::size_t index = 0; index < inputs.size(); ++index)
      EXPECT_EQ(run.taken[index].outcome, outcomes[index]);
  }
}

// A run that ends while tracks are taken (the person ends it at a failure
// report) stops the workers and waits for them before going on: no track after
// it is taken, and the files are the workers' no longer once the run returns.
TEST(TrackWorkers, TakingThatSaysStopEndsTheJobsThere) {
  const prepare::AudioLibrary audio = prepare::linkedAudioLibrary();
  const Bytes track = tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3.0, 440);
  for (int workers : {1, 3}) {
    SCOPED_TRACE(workers);
    std::vector<prepare::TrackJob> jobs;
    for (int job = 0; job < 6; ++job) jobs.push_back({std::make_unique<MemoryReadableFile>(track), false});
    std::vector<std::size_t> taken;
    prepare::runTrackJobs(
        &audio, At7819, jobs, workers, [](std::size_t, int) {},
        [&](std::size_t index, prepare::PreparedTrack&) {
          taken.push_back(index);
          return index < 1;
        });
    EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1}));
    jobs.clear();
  }
}

// Should taking a track throw, the workers stop and are waited for all the same.
TEST(TrackWorkers, ARunEndedWhileTakingStopsAndWaitsForEveryWorker) {
  const prepare::AudioLibrary audio = prepare::linkedAudioLibrary();
  const Bytes track = tone(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3.0, 440);
  std::vector<prepare::TrackJob> jobs;
  for (int job = 0; job < 6; ++job) jobs.push_back({std::make_unique<MemoryReadableFile>(track), false});
  auto ended = [] { throw std::runtime_error("ended"); };
  EXPECT_THROW(prepare::runTrackJobs(
                   &audio, At7819, jobs, 3, [](std::size_t, int) {},
                   [&](std::size_t, prepare::PreparedTrack&) {
                     ended();
                     return true;
                   }),
               std::runtime_error);
  // The files are the workers' no longer.
  jobs.clear();
}

TEST(WorkerCount, OnePerCoreUnlessTheSettingIsACountFromOneToFourteen) {
  const int cores = std::max(1, std::min(14, static_cast<int>(std::thread::hardware_concurrency())));
  struct Case {
    const char* setting;
    int count;
  };
  const Case cases[] = {{nullptr, cores},      {"1", 1},      {"3", 3},    {"14", 14},    {"0", cores},
                        {"15", cores},         {"-2", cores}, {"", cores}, {"2x", cores}, {" 2", cores},
                        {"99999999999", cores}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
    EXPECT_EQ(prepare::workerCount(c.setting), c.count);
  }
}

}  // namespace
