// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a run fails and ends: the codes the failure report shows, and the exit
// statuses the program can end with.

#include <string_view>

namespace console {

enum class FailureCode : int {
  IllegalFunctionCall = 5,
  SubscriptOutOfRange = 9,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  PathFileAccessError = 75,
  PathNotFound = 76,
};

std::string_view failureDescription(FailureCode code);

// Every exit status the program can end with, by how the run ended.
enum class ExitStatus : int {
  ImageWritten = 0,
  Refused = 1,              // usage shown, an option or a WAV file refused, tracks too long
  FailureNotContinued = 2,  // a failure report answered No, or the image lost after Yes
  KeyInputEnded = 3,        // scripted key input ended while the dialogue waited
  UnexpectedFailure = 4,    // the terminal cannot be used, or an internal error
  // An image was written after a failure report was answered Yes: something
  // the person asked for is missing (a silent track, a kept copy).
  ImageWrittenAfterFailure = 5,
  EndedBySignal = 128,  // plus the signal's number, as shells report it
};

struct RunEnded {
  ExitStatus status;
};

}  // namespace console
