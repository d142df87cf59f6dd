// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/prepare_options.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <thread>

#include "wav/wav_check.h"

namespace prepare {

std::vector<int> ratesOf(wav::VideoStandard standard) {
  if (standard == wav::VideoStandard::Ntsc) return {wav::NtscRate15734, wav::NtscRate7867};
  return {wav::PalRate15638, wav::PalRate11728, wav::PalRate7819, wav::PalRate5864};
}

bool allowsStereo(int rate) {
  return rate != wav::PalRate15638 && rate != wav::NtscRate15734;
}

}  // namespace prepare

namespace prepare {

int workerCount(const char* setting) {
  if (setting != nullptr) {
    const char* end = setting + std::strlen(setting);
    int count = 0;
    const auto [stop, error] = std::from_chars(setting, end, count);
    if (error == std::errc() && stop == end && count >= 1 && count <= wav::MaxTracks) return count;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, wav::MaxTracks);
}

}  // namespace prepare
