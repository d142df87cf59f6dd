// SPDX-License-Identifier: GPL-3.0-or-later
#include "planning/track_bytes.h"

#include "rules/c64_rules.h"

namespace planning {
namespace {

// Walks the tracks in order, placing each one behind the previous; `bitsOf`
// gives the depth of a track and `store` receives its counts.
template <typename BitsOf, typename Store>
std::int64_t placeTracks(const wav::TrackTable& tracks, BitsOf bitsOf, Store store) {
  std::int64_t total = 0;
  for (int track = 1; track <= tracks.trackCount; ++track) {
    const std::int64_t data = convertedBytes(tracks[track].dataSize, bitsOf(track));
    // Track data starts at an even image offset, so an even running total puts
    // the next track on an even offset. The last track never gets the byte:
    // channelsOf reads 0 past it.
    const bool alignNext = tracks.channelsOf(track + 1) == rules::StereoChannels && (total + data) % 2 != 0;
    const std::int64_t reserved = data + (alignNext ? 1 : 0);
    store(track, data, reserved);
    total += reserved;
  }
  return total;
}

}  // namespace

std::int64_t convertedBytes(std::int64_t dataSize, int bits) {
  return bits == rules::PackedBits ? (dataSize + 1) / 2 : dataSize;
}

std::int64_t planTrackBytes(wav::TrackTable& tracks) {
  return placeTracks(
      tracks, [&](int track) { return tracks[track].bits; },
      [&](int track, std::int64_t data, std::int64_t reserved) {
        tracks[track].dataBytes = static_cast<std::int32_t>(data);
        tracks[track].reservedBytes = static_cast<std::int32_t>(reserved);
      });
}

std::int64_t compactPlanBytes(const wav::TrackTable& tracks) {
  return placeTracks(
      tracks, [&](int track) { return tracks[track].adjustable ? rules::PackedBits : rules::FullBits; },
      [](int, std::int64_t, std::int64_t) {});
}

}  // namespace planning
