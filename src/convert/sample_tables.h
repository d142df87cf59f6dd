// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The volume tables every sample goes through on its way into the image: one
// 256-entry table per output channel, indexed by the unsigned 8-bit WAV sample
// (128 is the zero line), each entry the byte the player writes.

#include <array>
#include <cstdint>

namespace convert {

inline constexpr int SampleTableEntries = 256;
inline constexpr int SampleTableChannels = 2;

using ChannelTable = std::array<std::uint8_t, SampleTableEntries>;

// Mahoney kinds are mode/volume register values for one SID model at a resolution
// of 256, 128 or 64 of 256 levels; LinearFpgasid is the sample as a signed byte;
// Nibble4Bit keeps the high four bits for packing two samples into one byte.
enum class SampleTableKind : int {
  Mahoney6581_256,
  Mahoney6581_128,
  Mahoney6581_64,
  Mahoney8580_256,
  Mahoney8580_128,
  Mahoney8580_64,
  LinearFpgasid,
  Nibble4Bit,
};

// Channel 0 serves mono samples, the first sample of a stereo frame and both
// samples of a 4-bit pair; channel 1 the second sample of a stereo frame.
// Lives for the whole run; every entry is 0 until a kind is loaded.
struct SampleTable {
  std::array<ChannelTable, SampleTableChannels> channels{};
};

// Overwrites all 256 entries of `channel` (0 or 1) with the values of `kind`;
// the other channel keeps what it had.
void loadSampleTable(SampleTable& table, int channel, SampleTableKind kind);

}  // namespace convert
