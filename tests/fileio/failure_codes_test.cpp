// SPDX-License-Identifier: GPL-3.0-or-later
#include "fileio/failure_codes.h"

#include <gtest/gtest.h>

namespace fileio {
namespace {

// Each code's enum value must equal its listed number, checked through static_cast, and
// failureDescription must return the matching text.
TEST(FailureCodes, NumbersAndDescriptions) {
  const struct {
    FailureCode code;
    int number;
    const char* description;
  } cases[] = {
      {FailureCode::IllegalFunctionCall, 5, "Illegal function call"},
      {FailureCode::SubscriptOutOfRange, 9, "Subscript out of range"},
      {FailureCode::BadFileNameOrNumber, 52, "Bad file name or number"},
      {FailureCode::FileNotFound, 53, "File not found"},
      {FailureCode::DeviceUnavailable, 68, "Device unavailable"},
      {FailureCode::PermissionDenied, 70, "Permission denied"},
      {FailureCode::PathFileAccessError, 75, "Path/File access error"},
      {FailureCode::PathNotFound, 76, "Path not found"},
  };
  for (const auto& c : cases) {
    // The number is the enum's underlying value, so renumbering an enumerator breaks this test.
    EXPECT_EQ(static_cast<int>(c.code), c.number);
    EXPECT_EQ(failureDescription(c.code), c.description);
  }
}

// isAbsent holds for the file-not-found and path-not-found codes and fails for denied permission
// and an unavailable device; only these four codes are checked.
TEST(FailureCodes, OnlyAMissingFileOrFolderIsAbsent) {
  EXPECT_TRUE(isAbsent(FailureCode::FileNotFound));
  EXPECT_TRUE(isAbsent(FailureCode::PathNotFound));
  EXPECT_FALSE(isAbsent(FailureCode::PermissionDenied));
  EXPECT_FALSE(isAbsent(FailureCode::DeviceUnavailable));
}

}  // namespace
}  // namespace fileio
