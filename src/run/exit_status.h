// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a run ends: the exit statuses the program can end with.

namespace run {

// Every exit status the program can end with, by how the run ended.
enum class ExitStatus : int {
  Success = 0,              // the image written, or the question answered (`--help`, `--list`, ...)
  Refused = 1,              // usage shown, an option or a WAV file refused, tracks too long
  FailureNotContinued = 2,  // a failure report answered No, or the image lost after Yes
  KeyInputEnded = 3,        // scripted key input ended while the dialogue waited
  UnexpectedFailure = 4,    // the terminal cannot be used, or an internal error
  // An image was written after a failure report was answered Yes: something
  // the person asked for is missing (a silent track, a kept copy).
  ImageWrittenAfterFailure = 5,
  EndedBySignal = 128,  // plus the signal's number, as shells report it
};

}  // namespace run
