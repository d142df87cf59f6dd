// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Track tables and a screen-recording terminal for the planning dialogue tests.

#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"
#include "support/fake_terminal.h"
#include "wav/track_table.h"

namespace planning_test {

struct TrackShape {
  float channels = 1;
  float sampleRate = 7819;
  std::int64_t dataSize = 0;
  float bits = 8;
  bool adjustable = false;
  std::string name = "Track";
  std::string duration = "00:01";
};

inline wav::TrackTable makeTracks(const std::vector<TrackShape>& shapes) {
  wav::TrackTable tracks;
  tracks.trackCount = static_cast<int>(shapes.size());
  for (int t = 1; t <= tracks.trackCount; ++t) {
    const TrackShape& shape = shapes[static_cast<std::size_t>(t - 1)];
    wav::TrackRecord& track = tracks[t];
    track.displayName =
        (shape.name + std::string(wav::DisplayNameLength, ' ')).substr(0, wav::DisplayNameLength);
    track.durationText = shape.duration;
    track.channels = shape.channels;
    track.sampleRate = shape.sampleRate;
    track.bits = shape.bits;
    track.dataSize = shape.dataSize;
    track.adjustable = shape.adjustable;
  }
  return tracks;
}

// Keeps every screen the dialogue showed before waiting for a key, so that a
// test can look at each drawing, not only the last.
class RecordingTerminal : public test_support::FakeTerminal {
 public:
  using FakeTerminal::FakeTerminal;
  std::vector<console::Screen> forcedScreens;

  void show(const console::Screen& screen, bool force) override {
    FakeTerminal::show(screen, force);
    if (force) forcedScreens.push_back(screen);
  }
};

}  // namespace planning_test
