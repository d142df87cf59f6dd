// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The header check of one dropped WAV file: a canonical RIFF/WAVE header with
// uncompressed 8-bit samples, one or two channels and a sample rate of the run's
// television standard. The check reads, decides and fills the track's header
// fields; what is printed and whether the run ends is up to the caller.

#include <cstddef>
#include <cstdint>
#include <span>

#include "fileio/file_access.h"
#include "wav/track_table.h"

namespace wav {

// The fixed read buffer: the check reads the file's prefix into it, and the
// conversion reuses it later for the samples.
inline constexpr std::size_t FileBufferSize = 50000;
using FileBuffer = std::span<std::uint8_t, FileBufferSize>;

// Which test refused the file; the first failing test in check order decides.
// Its message on screen: failureMessage (wav/refusal_texts.h); the rates and
// which of them play stereo: rules/c64_rules.h.
enum class CheckFailure {
  None,
  NotStandardWave,  // no RIFF, no "WAVEfmt ", fmt size not 16, or no channels
  DataChunkNotFound,
  Compressed,
  TooManyChannels,
  PalRates,
  NtscRates,
  PalStereo,
  NtscStereo,
  Not8Bits,
  ReadError,  // the file could not be read; no message of the check applies
};

struct CheckResult {
  CheckFailure failure = CheckFailure::None;
  // Size of the data chunk, read as unsigned 32-bit; 0 unless the chunk was found.
  // A claim of 1 GiB or more that the file does not hold is a placeholder of a
  // writer that could not seek back: the size is then the bytes the file holds
  // after the data offset. Every later phase takes the size from here.
  std::int64_t dataChunkSize = 0;
  // The first piece of the summary line is shown only once the data chunk is
  // found, even when a later test then refuses the file.
  bool dataChunkFound = false;
};

// Whether the check may set the run's standard from the file's rate: the first
// track decides it, unless an option fixed it.
enum class StandardChoice { Given, FromThisFile };

// Checks one track from the opened `file`. Fills `fileBuffer` with the file's
// first FileBufferSize bytes, zeros past its end. On success sets
// record.channels, sampleRate, bits and dataOffset. With FromThisFile an NTSC
// rate switches `standard` to NTSC as soon as the rate is read, even when a
// later test refuses the file; with Given `standard` stays as it is. On failure
// the record holds whatever the tests before the failing one set. Never prints.
CheckResult checkTrack(fileio::ReadableFile& file, StandardChoice choice, FileBuffer fileBuffer,
                       VideoStandard& standard, TrackRecord& record);

}  // namespace wav
