// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/sample_lookup.h"

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PACKWERK_BYTE_PERMUTES 1
#endif

namespace convert {
namespace {

constexpr int HighNibbleFactor = 16;
constexpr std::size_t SamplesPerNibbleByte = 2;

// Looked up two at a time, by the pair of input bytes read as one 16-bit number,
// one load gives both output bytes of an 8-bit pair or the packed byte of a 4-bit
// pair, where the channel tables need two loads and a byte-by-byte assembly of
// the output (which GCC turns into stores that stall the loads after them).
// Filling the table costs about as much as converting 64 KiB of samples.
constexpr std::size_t PairCount = std::size_t{SampleTableEntries} * SampleTableEntries;
constexpr int ByteBits = 8;
using PairInput = std::uint16_t;
constexpr std::size_t FramePairBytes = 2;
static_assert(sizeof(PairInput) == FramePairBytes);

// Where a pair of input bytes lands when the two are read as one native number.
constexpr std::size_t pairIndex(std::size_t first, std::size_t second) {
  return std::endian::native == std::endian::little ? first | second << ByteBits : second | first << ByteBits;
}

PairInput pairAt(const std::uint8_t* samples) {
  PairInput pair;
  std::memcpy(&pair, samples, sizeof pair);
  return pair;
}

// Left uninitialised when made: every entry is written once, and zeroing them
// first would cost as much as filling them.
std::unique_ptr<std::uint8_t[]> framePairs(const ChannelTable& first, const ChannelTable& second) {
  auto pairs = std::make_unique_for_overwrite<std::uint8_t[]>(PairCount * FramePairBytes);
  for (std::size_t b = 0; b < SampleTableEntries; ++b) {
    std::uint8_t* entries = pairs.get() + pairIndex(0, b) * FramePairBytes;
    const std::uint8_t secondByte = second[b];
    for (std::size_t a = 0; a < SampleTableEntries; ++a) {
      std::uint8_t* entry = entries + pairIndex(a, 0) * FramePairBytes;
      entry[0] = first[a];
      entry[1] = secondByte;
    }
  }
  return pairs;
}

std::uint8_t packedNibbles(const ChannelTable& channel, std::uint8_t earlier, std::uint8_t later) {
  return static_cast<std::uint8_t>(channel[earlier] * HighNibbleFactor + channel[later]);
}

std::unique_ptr<std::uint8_t[]> nibblePairs(const ChannelTable& channel) {
  auto pairs = std::make_unique_for_overwrite<std::uint8_t[]>(PairCount);
  for (std::size_t b = 0; b < SampleTableEntries; ++b) {
    for (std::size_t a = 0; a < SampleTableEntries; ++a) {
      pairs[pairIndex(a, b)] =
          packedNibbles(channel, static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b));
    }
  }
  return pairs;
}

#ifdef PACKWERK_BYTE_PERMUTES
#define BYTE_PERMUTES [[gnu::target("avx512f,avx512bw,avx512vbmi")]]

constexpr std::size_t VectorBytes = 64;

// A 256-entry table in four registers: the low seven bits of a sample pick one
// of 128 entries from each half, the top bit picks the half.
struct PermuteTable {
  __m512i low0, low1, high0, high1;
};

BYTE_PERMUTES PermuteTable permuteTable(const ChannelTable& table) {
  constexpr std::size_t Quarter = SampleTableEntries / 4;
  return {_mm512_loadu_si512(table.data()), _mm512_loadu_si512(table.data() + Quarter),
          _mm512_loadu_si512(table.data() + 2 * Quarter), _mm512_loadu_si512(table.data() + 3 * Quarter)};
}

BYTE_PERMUTES __m512i lookUp(const PermuteTable& table, __m512i samples) {
  const __m512i low = _mm512_permutex2var_epi8(table.low0, samples, table.low1);
  const __m512i high = _mm512_permutex2var_epi8(table.high0, samples, table.high1);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(samples), low, high);
}

// Returns how many samples it converted: every whole vector of them.
BYTE_PERMUTES std::size_t permuteFrames(const ChannelTable& first, const ChannelTable& second,
                                        std::span<const std::uint8_t> in, std::uint8_t* out) {
  const PermuteTable firstTable = permuteTable(first);
  const PermuteTable secondTable = permuteTable(second);
  constexpr __mmask64 OddPositions = 0xAAAA'AAAA'AAAA'AAAAULL;
  std::size_t i = 0;
  for (; i + VectorBytes <= in.size(); i += VectorBytes) {
    const __m512i samples = _mm512_loadu_si512(in.data() + i);
    const __m512i frames =
        _mm512_mask_blend_epi8(OddPositions, lookUp(firstTable, samples), lookUp(secondTable, samples));
    _mm512_storeu_si512(out + i, frames);
  }
  return i;
}

// Returns how many pairs it converted. Multiplying by 16 and 1 and adding each
// pair gives the packed byte in a 16-bit lane (at most 4335, no saturation);
// narrowing keeps its low byte, as the byte arithmetic of the pair table does.
BYTE_PERMUTES std::size_t permuteNibbles(const ChannelTable& channel, std::span<const std::uint8_t> in,
                                         std::uint8_t* out) {
  const PermuteTable table = permuteTable(channel);
  const __m512i weights = _mm512_set1_epi16(static_cast<short>(1 << ByteBits | HighNibbleFactor));
  constexpr std::size_t PairsPerVector = VectorBytes / SamplesPerNibbleByte;
  std::size_t pair = 0;
  for (; (pair + PairsPerVector) * SamplesPerNibbleByte <= in.size(); pair += PairsPerVector) {
    const __m512i samples = _mm512_loadu_si512(in.data() + pair * SamplesPerNibbleByte);
    const __m512i packed = _mm512_maddubs_epi16(lookUp(table, samples), weights);
    constexpr __mmask32 AllLanes = 0xFFFF'FFFFU;
    _mm512_mask_cvtepi16_storeu_epi8(out + pair, AllLanes, packed);
  }
  return pair;
}
#endif

}  // namespace

bool lookupAvailable(LookupMethod method) {
  if (method == LookupMethod::Pairs) return true;
#ifdef PACKWERK_BYTE_PERMUTES
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
#else
  return false;
#endif
}

LookupMethod fastestLookup() {
  return lookupAvailable(LookupMethod::BytePermutes) ? LookupMethod::BytePermutes : LookupMethod::Pairs;
}

FrameLookup::FrameLookup(const ChannelTable& first, const ChannelTable& second, LookupMethod method)
    : first_(first),
      second_(second),
      method_(method),
      pairs_(method == LookupMethod::Pairs ? framePairs(first, second) : nullptr) {}

void FrameLookup::convert(std::span<const std::uint8_t> in, std::uint8_t* out) const {
  std::size_t done = 0;
#ifdef PACKWERK_BYTE_PERMUTES
  if (method_ == LookupMethod::BytePermutes) done = permuteFrames(first_, second_, in, out);
#endif
  // Held in locals: a store through `out` could alias the members, and the
  // compiler would load them again for every pair.
  if (const std::uint8_t* pairs = pairs_.get()) {
    const std::uint8_t* samples = in.data();
    const std::size_t pairEnd = in.size() & ~(FramePairBytes - 1);
    for (; done < pairEnd; done += FramePairBytes) {
      std::memcpy(out + done, pairs + pairAt(samples + done) * FramePairBytes, FramePairBytes);
    }
  }
  for (; done < in.size(); ++done) out[done] = (done % 2 == 0 ? first_ : second_)[in[done]];
}

NibbleLookup::NibbleLookup(const ChannelTable& channel, LookupMethod method)
    : channel_(channel),
      method_(method),
      pairs_(method == LookupMethod::Pairs ? nibblePairs(channel) : nullptr) {}

void NibbleLookup::convert(std::span<const std::uint8_t> in, std::uint8_t* out) const {
  const std::size_t pairs = in.size() / SamplesPerNibbleByte;
  std::size_t pair = 0;
#ifdef PACKWERK_BYTE_PERMUTES
  if (method_ == LookupMethod::BytePermutes) pair = permuteNibbles(channel_, in, out);
#endif
  if (const std::uint8_t* table = pairs_.get()) {
    const std::uint8_t* samples = in.data();
    for (; pair < pairs; ++pair) out[pair] = table[pairAt(samples + pair * SamplesPerNibbleByte)];
  }
  for (; pair < pairs; ++pair) {
    const std::uint8_t* samples = in.data() + pair * SamplesPerNibbleByte;
    out[pair] = packedNibbles(channel_, samples[0], samples[1]);
  }
}

}  // namespace convert
