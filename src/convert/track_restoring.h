// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The way back from a track's bytes in the image to 8-bit samples that can be
// heard on a PC, through the tables the conversion used (convert/track_conversion.h).
// A table gives many inputs one value, so what comes back is the best estimate
// of each input, not the input itself; only the linear table gives it exactly.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/sample_tables.h"
#include "wav/track_table.h"

namespace convert {

// For each of the 256 bytes a table can give, the unsigned 8-bit sample it is
// read back as.
using RestoringTable = std::array<std::uint8_t, SampleTableEntries>;

// The middle of the inputs that `kind` maps to each value: of the n inputs
// a..b that share a value, the one at position n / 2, which is (a + b + 1) / 2,
// rounded up when the middle falls between two inputs. So the linear table
// comes back exactly, and the 16 inputs of a nibble n come back as 16 * n + 8,
// just above the middle of its step. A value the table never gives is read as
// the zero line, 128.
RestoringTable restoringTable(SampleTableKind kind);

// A track as the image records it, as far as its samples are concerned.
struct StoredLayout {
  int bits = 8;  // 8, or 4 for two samples in each byte
  bool stereo = false;
  // The tables of an 8-bit track; a 4-bit track needs none.
  wav::ChipFormat format = wav::ChipFormat::None;
};

// The Mahoney resolution an 8-bit track was most likely converted at, judged
// from its stored bytes (even positions through the first channel's table, odd
// ones through the second's, as the conversion sent them): the first of 256,
// 128 and 64 levels whose tables give every byte the track holds; 256 when none
// do. A format whose tables do not depend on the resolution gets 256.
wav::MahoneyResolution likelyResolution(std::span<const std::uint8_t> stored, const StoredLayout& layout);

// The track's samples as unsigned 8 bits, channels interleaved. 8 bits: one
// sample per byte, each read back through its channel's table at the likely
// resolution. 4 bits: two samples per byte, the earlier in the high nibble; a
// last byte that held one lone sample cannot be told apart, so it gives two.
std::vector<std::uint8_t> restoreTrack(std::span<const std::uint8_t> stored, const StoredLayout& layout);

}  // namespace convert
