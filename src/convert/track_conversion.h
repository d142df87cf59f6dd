// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns one track's WAV samples into the bytes it occupies in the image.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "fileio/file_access.h"
#include "convert/sample_tables.h"
#include "wav/track_table.h"
#include "wav/wav_check.h"

namespace convert {

// Input bytes per chunk: one progress text each.
inline constexpr std::int64_t ChunkInputBytes = 10000;

// Loads the channels the track's format calls for, channel 0 first. An 8-bit
// track loads both channels (a mono one only uses channel 0); any other bit depth
// is a 4-bit track and loads Nibble4Bit into channel 0 alone, leaving channel 1
// as the previous track left it. An 8-bit track without a chip format, or with a
// Mahoney format but no resolution (the menus give neither), loads
// Mahoney6581_256 into both channels.
void selectTrackTables(const wav::TrackRecord& track, SampleTable& table);

// Called once per chunk, before the chunk is read, with the text form of the
// byte count converted so far (formatInteger at 8 bits, formatDouble at 4 bits).
using ProgressCallback = std::function<void(std::string_view progressNumber)>;

// Takes the converted bytes in track order, `offset` bytes into the track, a
// file buffer's worth at a time. Returns false to stop the conversion.
using ConvertedBytesSink = std::function<bool(std::int64_t offset, std::span<const std::uint8_t> bytes)>;

enum class ConversionResult {
  Converted,   // the sink took exactly track.reservedBytes bytes
  ReadFailed,  // the file reported a read error; the sink took part of the track at most
  Stopped,     // the sink asked to stop
};

// Reads the track's samples from `file`, starting at track.dataOffset, a whole
// `fileBuffer` (the buffer the WAV check used) at a time, converts them in chunks
// of ChunkInputBytes and maps them through the channels
// selectTrackTables loaded. Positions at or past the end of the file read as the
// zero line (128); bytes after the data chunk that are still in the file are
// read as samples, so an alignment byte or the odd half of a last 4-bit pair
// comes from them. Uses track.bits, channels, dataBytes, reservedBytes and
// dataOffset. Never prints; the caller shows the progress texts.
//
// The bytes go to `store` as they are converted, so that a track is never held
// whole in memory: each buffer read is converted into a small block that goes
// out while it is still in the processor's cache.
ConversionResult convertTrack(const wav::TrackRecord& track, const SampleTable& table,
                              fileio::ReadableFile& file, wav::FileBuffer fileBuffer,
                              const ProgressCallback& showProgress, const ConvertedBytesSink& store);

}  // namespace convert
