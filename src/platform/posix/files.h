#pragma once
// File access on a POSIX system, with the operating system's errors mapped to the
// failure report's codes.

#include <memory>

#include "console/file_access.h"

namespace platform {

std::unique_ptr<console::FileSystem> makePosixFileSystem();

}  // namespace platform
