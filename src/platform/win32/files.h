// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File access on Windows, with the system's errors mapped to the failure
// report's codes.

#include <memory>

#include "console/file_access.h"

namespace platform {

std::unique_ptr<console::FileSystem> makeWin32FileSystem();

}  // namespace platform
