// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The layout of a canonical WAV header, in one place for the check that reads it
// and for everything that writes one (the preparation, the extraction, the
// example tool, the tests): the RIFF chunk header and form tag, a 16-byte fmt
// chunk and the data chunk's header, 44 bytes in all, every number
// little-endian.
//
// Header-only, so that a tool can write a header without linking the check.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

namespace wav {

// 0-based offsets of the fields of the canonical header.
inline constexpr std::size_t RiffTagOffset = 0;
inline constexpr std::size_t RiffSizeOffset = 4;
inline constexpr std::size_t FormTagOffset = 8;  // "WAVE", followed by the fmt chunk's tag
inline constexpr std::size_t FmtSizeOffset = 16;
inline constexpr std::size_t FormatTagOffset = 20;
inline constexpr std::size_t ChannelsOffset = 22;
inline constexpr std::size_t SampleRateOffset = 24;
inline constexpr std::size_t ByteRateOffset = 28;
inline constexpr std::size_t BlockAlignOffset = 32;
inline constexpr std::size_t BitsOffset = 34;
inline constexpr std::size_t DataTagOffset = 36;
inline constexpr std::size_t DataSizeOffset = 40;
inline constexpr std::size_t CanonicalHeaderSize = 44;

// Every chunk starts with a 4-byte tag and a 4-byte size of what follows.
inline constexpr std::size_t ChunkHeaderSize = 8;
inline constexpr std::size_t ChunkSizeFieldOffset = 4;

inline constexpr std::string_view RiffTag = "RIFF";
inline constexpr std::string_view FormAndFmtTag = "WAVEfmt ";
inline constexpr std::string_view DataTag = "data";
inline constexpr std::uint32_t CanonicalFmtSize = 16;
inline constexpr std::uint16_t PcmFormatTag = 1;
inline constexpr std::uint32_t BitsPerByte = 8;

// The RIFF size counts what follows its own field: the rest of the header and
// the data, with its pad byte.
inline constexpr std::uint32_t RiffSizeWithoutData = CanonicalHeaderSize - ChunkHeaderSize;

// RIFF keeps chunks at even offsets: a chunk of odd size is followed by one pad
// byte, which its own size leaves out and the RIFF size counts. Players and
// tools that walk the chunks expect it there.
inline constexpr std::uint64_t paddedDataSize(std::uint64_t dataBytes) {
  return dataBytes + (dataBytes & 1U);
}

// The most data a canonical file holds: its RIFF size, pad byte included, must
// fit the 32-bit field.
inline constexpr std::uint32_t MaxCanonicalDataBytes =
    (std::numeric_limits<std::uint32_t>::max() - RiffSizeWithoutData) & ~std::uint32_t{1};

inline std::uint16_t readU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t readU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

inline void writeU16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void writeU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < sizeof value; ++i)
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline bool tagAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view tag) {
  return std::equal(
      tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
      [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; });
}

inline void writeTag(std::span<std::uint8_t> bytes, std::size_t offset, std::string_view tag) {
  std::transform(tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                 [](char c) { return static_cast<std::uint8_t>(c); });
}

using CanonicalHeader = std::array<std::uint8_t, CanonicalHeaderSize>;

// The header of uncompressed PCM samples of `bits` each, `channels` interleaved,
// followed by `dataBytes` of them and, when that is odd, the pad byte. The RIFF
// size wraps at 32 bits, as the field does; callers keep `dataBytes` at most
// MaxCanonicalDataBytes.
inline CanonicalHeader canonicalHeader(std::uint16_t channels, std::uint32_t sampleRate, std::uint16_t bits,
                                       std::uint32_t dataBytes) {
  CanonicalHeader header{};
  const std::uint32_t frameBytes = std::uint32_t{channels} * bits / BitsPerByte;
  writeTag(header, RiffTagOffset, RiffTag);
  writeU32(header, RiffSizeOffset,
           static_cast<std::uint32_t>(RiffSizeWithoutData + paddedDataSize(dataBytes)));
  writeTag(header, FormTagOffset, FormAndFmtTag);
  writeU32(header, FmtSizeOffset, CanonicalFmtSize);
  writeU16(header, FormatTagOffset, PcmFormatTag);
  writeU16(header, ChannelsOffset, channels);
  writeU32(header, SampleRateOffset, sampleRate);
  writeU32(header, ByteRateOffset,
           static_cast<std::uint32_t>(std::uint64_t{sampleRate} * channels * bits / BitsPerByte));
  writeU16(header, BlockAlignOffset, static_cast<std::uint16_t>(frameBytes));
  writeU16(header, BitsOffset, bits);
  writeTag(header, DataTagOffset, DataTag);
  writeU32(header, DataSizeOffset, dataBytes);
  return header;
}

// The whole file of `samples`: the canonical header, the samples, and the pad
// byte (zero) when their count is odd.
inline std::vector<std::uint8_t> canonicalWavFile(std::uint16_t channels, std::uint32_t sampleRate,
                                                  std::uint16_t bits, std::span<const std::uint8_t> samples) {
  const CanonicalHeader header =
      canonicalHeader(channels, sampleRate, bits, static_cast<std::uint32_t>(samples.size()));
  std::vector<std::uint8_t> file(CanonicalHeaderSize + paddedDataSize(samples.size()));
  std::copy(header.begin(), header.end(), file.begin());
  std::copy(samples.begin(), samples.end(), file.begin() + static_cast<std::ptrdiff_t>(CanonicalHeaderSize));
  return file;
}

}  // namespace wav
