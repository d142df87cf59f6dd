// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// `--extract`: every track of an image back as an 8-bit WAV file at its rate,
// so that it can be heard on a PC.

#include <string>
#include <vector>

#include "fileio/failure_codes.h"
#include "fileio/file_access.h"
#include "run/exit_status.h"

namespace run {

struct ExtractionOutcome {
  // Success (0) when every track was written; Refused (1) when the image
  // is no image or damaged (nothing written) or a file could not be written.
  ExitStatus status = ExitStatus::Success;
  std::vector<std::string> written;  // the paths of the files written, in track order
  std::vector<std::string> errors;   // lines for standard error, without the program name
};

// Writes each track of the image at `imagePath` into `folder` as "NN Name.wav"
// (NN the track number in two digits). A name already taken in the folder, by
// a file of an earlier run or any other, gets a number, "NN Name_2.wav", as kept
// copies do: no file is ever replaced. A name that cannot be looked up is not
// written to, and counts as a file that could not be written. Each file is
// written whole or not at all (FileSystem::createNewFile).
ExtractionOutcome extractImage(const std::string& imagePath, const std::string& folder,
                               fileio::FileSystem& files);

}  // namespace run
