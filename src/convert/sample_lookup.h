// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Maps a chunk of 8-bit input samples through the channel tables, in the fastest
// way the processor offers. Every way gives the same bytes.

#include <cstdint>
#include <memory>
#include <span>

#include "convert/sample_tables.h"

namespace convert {

enum class LookupMethod {
  // Two samples at a time, through a 64 Ki-entry table of every input pair.
  Pairs,
  // 64 samples at a time with the byte permutes of AVX-512 VBMI.
  BytePermutes,
};

// BytePermutes where this processor has them, else Pairs.
LookupMethod fastestLookup();
bool lookupAvailable(LookupMethod method);

// Frames of one or two channels: even positions of the input go through `first`,
// odd ones through `second` (the same table for mono). An odd last sample is
// the first of a frame, so it goes through `first`.
class FrameLookup {
 public:
  FrameLookup(const ChannelTable& first, const ChannelTable& second, LookupMethod method);
  // `in` starts at the first sample of a frame; writes in.size() bytes to `out`.
  void convert(std::span<const std::uint8_t> in, std::uint8_t* out) const;

 private:
  ChannelTable first_;
  ChannelTable second_;
  LookupMethod method_;
  std::unique_ptr<std::uint8_t[]> pairs_;
};

// 4-bit pairs: the earlier sample of each pair through `channel` becomes the
// high nibble, the later one the low nibble. A last odd sample is left out.
class NibbleLookup {
 public:
  NibbleLookup(const ChannelTable& channel, LookupMethod method);
  // Writes in.size() / 2 bytes to `out`.
  void convert(std::span<const std::uint8_t> in, std::uint8_t* out) const;

 private:
  ChannelTable channel_;
  LookupMethod method_;
  std::unique_ptr<std::uint8_t[]> pairs_;
};

}  // namespace convert
