// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File access on a POSIX system, with the operating system's errors mapped to the
// failure report's codes.

#include <memory>

#include "fileio/file_access.h"

namespace platform {

// Every file written is built in an unnamed file in its folder (O_TMPFILE) and
// gets its name only when complete; where the file system refuses unnamed files,
// it is built under a hidden temporary name beside the final one instead. The
// image replaces what stands under its name; a file made by createNewFile takes
// its name by a link or a rename that fails on a taken name.
std::unique_ptr<fileio::FileSystem> makePosixFileSystem();

// The same, always with the hidden temporary name, as on a file system that
// refuses unnamed files.
std::unique_ptr<fileio::FileSystem> makePosixFileSystemWithoutUnnamedFiles();

}  // namespace platform
