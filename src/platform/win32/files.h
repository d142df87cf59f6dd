// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File access on Windows, with the system's errors mapped to the failure
// report's codes.

#include <cstdint>
#include <memory>
#include <optional>

#include "fileio/file_access.h"

namespace platform {

std::unique_ptr<fileio::FileSystem> makeWin32FileSystem();

// Where a file of `length` bytes may hold data at or after `offset`, given where
// the first range that the file system reports allocated from `offset` on
// begins; none (nullopt) means the rest of the file is one hole. The file
// system's answer itself comes from FSCTL_QUERY_ALLOCATED_RANGES.
std::uint64_t nextDataFrom(std::uint64_t offset, std::uint64_t length, std::optional<std::uint64_t> allocatedFrom);

}  // namespace platform
