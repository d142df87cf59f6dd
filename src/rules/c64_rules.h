// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the C64 side allows, written down once: the television standards and
// their sample rates, which rates play stereo and which may be packed to 4
// bits, and the size of the image and of its sample area. The WAV check, the
// planner, `--prepare`, the image writer and reader and the options all ask
// here, so that a rule cannot drift apart between them.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace rules {

enum class VideoStandard : int { Pal = 0, Ntsc = 1 };

// As every message names it, on screen, in the listing and on standard error.
constexpr const char* standardName(VideoStandard standard) {
  return standard == VideoStandard::Ntsc ? "NTSC" : "PAL";
}

inline constexpr int MonoChannels = 1;
inline constexpr int StereoChannels = 2;

// The sample depths of the image: 8 bits as read, or two 4-bit samples in a byte.
inline constexpr int FullBits = 8;
inline constexpr int PackedBits = 4;

struct RateRule {
  int rate;
  VideoStandard standard;
  bool stereo;      // the player plays two channels at this rate
  bool packedBits;  // a mono track at this rate may be packed to 4 bits
};

// Every rate the player knows, each standard's highest first: the order in
// which the messages list them.
inline constexpr std::array<RateRule, 6> RateRules{{
    {15638, VideoStandard::Pal, false, false},
    {11728, VideoStandard::Pal, true, false},
    {7819, VideoStandard::Pal, true, true},
    {5864, VideoStandard::Pal, true, true},
    {15734, VideoStandard::Ntsc, false, false},
    {7867, VideoStandard::Ntsc, true, true},
}};

// The rule of `rate` in any standard; null for a rate the player does not know.
// No two standards share a rate.
constexpr const RateRule* ruleOf(int rate) {
  for (const RateRule& rule : RateRules) {
    if (rule.rate == rate) return &rule;
  }
  return nullptr;
}

constexpr std::optional<VideoStandard> standardOfRate(int rate) {
  const RateRule* rule = ruleOf(rate);
  return rule ? std::optional(rule->standard) : std::nullopt;
}

constexpr bool isRateOf(VideoStandard standard, int rate) {
  const RateRule* rule = ruleOf(rate);
  return rule && rule->standard == standard;
}

// Whether `standard` plays stereo at `rate`; false for a rate it does not have.
constexpr bool allowsStereo(VideoStandard standard, int rate) {
  return isRateOf(standard, rate) && ruleOf(rate)->stereo;
}

// Whether a track of `channels` at `rate` may be switched between 8 and 4 bits:
// mono at one of the lower rates, whatever the run's standard.
constexpr bool allowsPackedBits(int channels, int rate) {
  const RateRule* rule = ruleOf(rate);
  return channels == MonoChannels && rule && rule->packedBits;
}

namespace detail {
inline std::vector<int> ratesWhere(VideoStandard standard, bool stereoOnly) {
  std::vector<int> rates;
  for (const RateRule& rule : RateRules) {
    if (rule.standard == standard && (rule.stereo || !stereoOnly)) rates.push_back(rule.rate);
  }
  return rates;
}
}  // namespace detail

// The rates of `standard` in message order, and those of them that play stereo.
inline std::vector<int> ratesOf(VideoStandard standard) {
  return detail::ratesWhere(standard, false);
}
inline std::vector<int> stereoRatesOf(VideoStandard standard) {
  return detail::ratesWhere(standard, true);
}

// The 16 MiB image; its first 704 bytes hold the header, the directory and the
// information records (reu/image_layout.h lays them out), the rest the samples.
inline constexpr std::int64_t ImageSize = 16'777'216;
inline constexpr std::int64_t SampleAreaStart = 704;
inline constexpr std::int64_t SampleAreaSize = ImageSize - SampleAreaStart;  // 16,776,512

}  // namespace rules
