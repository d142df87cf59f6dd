// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a file could not be opened, read or written: the codes the failure report
// shows, with their words.

#include <string_view>

namespace fileio {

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

// Nothing stands under the path: the file, or a folder on the way to it, is missing.
constexpr bool isAbsent(FailureCode code) {
  return code == FailureCode::FileNotFound || code == FailureCode::PathNotFound;
}

}  // namespace fileio
