// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the intake derives from a checked track for display: its playing time and
// the print items of its summary line.

#include <cstdint>

#include "wav/refusal_texts.h"  // PrintLine
#include "texts/screen_texts.h"
#include "wav/track_table.h"

namespace wav {

// Sets record.seconds and record.durationText from the data chunk size. Every
// step is single precision, so large sizes round as the shown seconds expect.
// Needs record.channels and record.sampleRate of a track that passed the check
// (both above zero).
void setPlayingTime(TrackRecord& record, std::int64_t dataChunkSize);

// First piece of the summary line, shown as soon as the data chunk is found:
// "Groesse: ", the size as a number item, "Bytes, ". No line end follows.
PrintLine sizeSummaryItems(std::int64_t dataChunkSize, const texts::ScreenTexts& texts = texts::german());

// The rest of the summary line of a track that passed the check: channels, rate,
// bits and seconds; the caller ends the line after them.
PrintLine formatSummaryItems(const TrackRecord& record, const texts::ScreenTexts& texts = texts::german());

}  // namespace wav
