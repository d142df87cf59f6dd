// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How often a terminal draws. Nobody sees more than about 60 frames a second; a
// long phase that shows its progress after every step must not spend its time
// drawing. A dropped frame is not even copied; the dialogue shows with force
// before it waits, so the last of the dropped frames is never what stays on screen.

#include <chrono>

namespace console {

inline constexpr std::chrono::milliseconds FrameInterval{16};

class FramePacing {
 public:
  using Clock = std::chrono::steady_clock;

  // Whether a frame offered at `now` is drawn.
  bool wants(Clock::time_point now, bool force) const { return force || now - lastDraw_ >= FrameInterval; }
  void drawn(Clock::time_point now) { lastDraw_ = now; }

 private:
  Clock::time_point lastDraw_{};
};

}  // namespace console
