// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/track_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>

namespace prepare {
namespace {

constexpr int PercentDone = 100;
// How often the calling thread looks at the workers' progress while it waits
// for the next track: often enough for the percentages to move smoothly.
constexpr std::chrono::milliseconds ProgressTick{30};

// A file that cannot be decoded is only left out; tracks too long end the run.
bool endsTheRun(Outcome outcome) {
  return outcome == Outcome::TooLong;
}

PreparedTrack runJob(const AudioLibrary* audio, const Target& target, TrackJob& job, const Progress& progress,
                     std::stop_token stop) {
  PreparedTrack track;
  if (job.ready) {
    std::optional<std::vector<std::uint8_t>> bytes = readWholeFile(*job.file);
    if (!bytes) {
      track.outcome = Outcome::ReadFailed;
      return track;
    }
    track.wav = std::move(*bytes);
    progress(PercentDone);
    return track;
  }
  if (audio == nullptr) {
    track.outcome = Outcome::Undecodable;
    track.reason = "The decoder was not loaded; start the program again.";
    return track;
  }
  return prepareTrack(*audio, *job.file, target, progress, std::move(stop));
}

void runInOrder(const AudioLibrary* audio, const Target& target, std::vector<TrackJob>& jobs,
                const ShowProgress& showProgress, const TakeTrack& takeTrack) {
  for (std::size_t index = 0; index < jobs.size(); ++index) {
    PreparedTrack track =
        runJob(audio, target, jobs[index], [&](int percent) { showProgress(index, percent); }, {});
    const Outcome outcome = track.outcome;
    if (!takeTrack(index, track) || endsTheRun(outcome)) return;
  }
}

class Workers {
 public:
  Workers(const AudioLibrary* audio, const Target& target, std::vector<TrackJob>& jobs, int workers)
      : audio_(audio), target_(target), jobs_(jobs), slots_(jobs.size()) {
    const std::size_t count = std::min(static_cast<std::size_t>(workers), jobs.size());
    threads_.reserve(count);
    for (std::size_t worker = 0; worker < count; ++worker) {
      // A system that gives fewer threads than asked gets its jobs done by fewer.
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  // Stops what still runs; the threads are then waited for as they go.
  ~Workers() {
    for (Slot& slot : slots_) slot.stop.request_stop();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  bool started() const { return !threads_.empty(); }

  void run(const ShowProgress& showProgress, const TakeTrack& takeTrack) {
    std::vector<int> shown(slots_.size(), -1);
    auto showChanges = [&] {
      for (std::size_t index = 0; index < slots_.size(); ++index) {
        const int percent = slots_[index].percent.load(std::memory_order_relaxed);
        if (percent != shown[index]) showProgress(index, shown[index] = percent);
      }
    };
    for (std::size_t index = 0; index < slots_.size(); ++index) {
      Slot& slot = slots_[index];
      bool done = false;
      while (!done) {
        {
          std::unique_lock lock(mutex_);
          done = finished_.wait_for(lock, ProgressTick, [&] { return slot.done; });
        }
        showChanges();
      }
      // A slot that is done is no worker's any more.
      if (slot.thrown) std::rethrow_exception(slot.thrown);
      const Outcome outcome = slot.track.outcome;
      const bool goOn = takeTrack(index, slot.track);
      slot.track = {};
      if (!goOn || endsTheRun(outcome)) return;
    }
  }

 private:
  struct Slot {
    std::atomic<int> percent{-1};
    std::stop_source stop;
    // Written by the worker before `done`, under the lock; read by the calling
    // thread once it saw `done`.
    bool done = false;
    PreparedTrack track;
    std::exception_ptr thrown;
  };

  void work() {
    while (true) {
      const std::size_t index = next_.fetch_add(1);
      if (index >= slots_.size()) return;
      Slot& slot = slots_[index];
      PreparedTrack track;
      std::exception_ptr thrown;
      if (slot.stop.stop_requested()) {
        track.outcome = Outcome::Stopped;
      } else {
        try {
          track = runJob(
              audio_, target_, jobs_[index],
              [&slot](int percent) { slot.percent.store(percent, std::memory_order_relaxed); },
              slot.stop.get_token());
        } catch (...) {
          thrown = std::current_exception();
        }
      }
      if (thrown || endsTheRun(track.outcome)) {
        for (std::size_t later = index + 1; later < slots_.size(); ++later) slots_[later].stop.request_stop();
      }
      {
        const std::lock_guard lock(mutex_);
        slot.track = std::move(track);
        slot.thrown = thrown;
        slot.done = true;
      }
      finished_.notify_all();
    }
  }

  const AudioLibrary* audio_;
  const Target& target_;
  std::vector<TrackJob>& jobs_;
  std::vector<Slot> slots_;
  std::atomic<std::size_t> next_{0};
  std::mutex mutex_;
  std::condition_variable finished_;
  // Last, so that the threads are joined before anything they use goes.
  std::vector<std::jthread> threads_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> readWholeFile(fileio::ReadableFile& file) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.length()));
  const std::optional<std::size_t> got = file.readAt(0, bytes);
  if (!got) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

void runTrackJobs(const AudioLibrary* audio, const Target& target, std::vector<TrackJob>& jobs, int workers,
                  const ShowProgress& showProgress, const TakeTrack& takeTrack) {
  if (workers > 1 && jobs.size() > 1) {
    Workers running(audio, target, jobs, workers);
    if (running.started()) {
      running.run(showProgress, takeTrack);
      return;
    }
  }
  runInOrder(audio, target, jobs, showProgress, takeTrack);
}

}  // namespace prepare
