// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words for a file the WAV check refused (wav/wav_check.h): the check
// decides which test failed, this words it, on screen in the dialogue's language
// (texts/screen_texts.h) and on standard error in English. Kept apart so that the check reads as decisions and the
// screens as text.

#include <string>
#include <vector>

#include "texts/screen_texts.h"
#include "wav/track_table.h"

namespace wav {

enum class CheckFailure;  // wav/wav_check.h

// The print items of one line, printed in order and followed by a line end.
using PrintLine = std::vector<std::string>;

struct FailureMessage {
  bool clearsScreen = false;
  std::vector<PrintLine> lines;
};

// The screen message of a refused file. `record` supplies the file name for the
// data chunk message. CheckFailure::None and ReadError have no message of their
// own (empty lines, no clear): a read error goes to the failure report instead.
FailureMessage failureMessage(CheckFailure failure, const TrackRecord& record,
                              const texts::ScreenTexts& texts = texts::german());

// Why the check refused a file, in English, for the line on standard error that
// the German screen does not give; empty for CheckFailure::None.
std::string refusalReason(CheckFailure failure);

}  // namespace wav
