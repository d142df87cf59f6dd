// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileio/failure_codes.h"

namespace fileio {

// Gives the words the failure report shows for each code, with one case for each of the eight
// enumerators.
std::string_view failureDescription(FailureCode code) {
  switch (code) {
    case FailureCode::IllegalFunctionCall:
      return "Illegal function call";
    case FailureCode::SubscriptOutOfRange:
      return "Subscript out of range";
    case FailureCode::BadFileNameOrNumber:
      return "Bad file name or number";
    case FailureCode::FileNotFound:
      return "File not found";
    case FailureCode::DeviceUnavailable:
      return "Device unavailable";
    case FailureCode::PermissionDenied:
      return "Permission denied";
    case FailureCode::PathFileAccessError:
      return "Path/File access error";
    case FailureCode::PathNotFound:
      return "Path not found";
  }
  // Reached only when the code holds an integer that names no enumerator, such as 0 or 54.
  return "Unknown error";
}

}  // namespace fileio
