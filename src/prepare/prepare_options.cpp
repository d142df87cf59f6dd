// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/prepare_options.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <thread>

namespace prepare {

int workerCount(const char* setting) {
  if (setting != nullptr) {
    const char* end = setting + std::strlen(setting);
    int count = 0;
    // stop == end refuses trailing text such as "4x". Any value outside 1 to MaxTracks also falls
    // through to the core count.
    const auto [stop, error] = std::from_chars(setting, end, count);
    if (error == std::errc() && stop == end && count >= 1 && count <= wav::MaxTracks) return count;
  }
  // hardware_concurrency gives 0 when it cannot tell; the clamp turns that into 1.
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, wav::MaxTracks);
}

}  // namespace prepare
