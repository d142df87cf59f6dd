// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/text_forms.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace console {
namespace {

TEST(FormatSingle, TextForms) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      // What the dialogue prints: whole numbers below ten million.
      {15638.0f, " 15638"},
      {7819.0f, " 7819"},
      {8.0f, " 8"},
      {101.0f, " 101"},
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {-1.0f, "-1"},
      {-15638.0f, "-15638"},
      // Fractions: the 0 before the point is dropped.
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {1.5f, " 1.5"},
      {0.1f, " .1"},  // 0.100000001... has 7 digits 1000000
      {123.456f, " 123.456"},
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {0.001f, " .001"},
      {1e-7f, " .0000001"},  // last digit at 10^-7 still fits the fixed form
      // Exponent form: too large, or too many places after the point.
      {1e7f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {16777215.0f, " 1.677722E+07"},
      {99999999.0f, " 1E+08"},  // rounds up into the next power of ten
      {1e-8f, " 1E-08"},
      {1.5e-7f, " 1.5E-07"},
      {1.5e-9f, " 1.5E-09"},
      {-1.5e-9f, "-1.5E-09"},
      {-12345678.0f, "-1.234568E+07"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatSingle(c.value), c.text) << "value " << c.value;
  }
}

TEST(FormatSingle, DialogueKeepsLastTwoCharactersOfTrackPlusHundred) {
  EXPECT_EQ(formatSingle(101.0f).substr(2), "01");
  EXPECT_EQ(formatSingle(114.0f).substr(2), "14");
}

TEST(FormatInteger, TextForms) {
  const struct {
    std::int32_t value;
    const char* text;
  } cases[] = {
      {0, " 0"},
      {-1, "-1"},
      {5000, " 5000"},
      {16777215, " 16777215"},
      {std::numeric_limits<std::int32_t>::max(), " 2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatInteger(c.value), c.text) << "value " << c.value;
  }
}

TEST(FormatDouble, TextForms) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      // Byte counts print exactly like integers.
      {5000.0, " 5000"},
      {16777215.0, " 16777215"},
      {16776512.0, " 16776512"},
      {0.0, " 0"},
      {-1.0, "-1"},
      {1234567890123456.0, " 1234567890123456"},
      // Fractions with up to 16 digits.
      {1.0 / 3.0, " .3333333333333333"},
      {2.0 / 3.0, " .6666666666666666"},
      {0.1, " .1"},
      {-2.5, "-2.5"},
      {16777216.5, " 16777216.5"},
      {1e-16, " .0000000000000001"},
      // A 16th digit of 9 rounds the value to 15 digits first.
      {0.9999999999999999, " 1"},
      {123456789012345.9, " 123456789012346"},
      {1e23, " 1D+23"},  // stored as 9.999999999999999...e22
      // Exponent form with "D".
      {1e16, " 1D+16"},
      {123456789012345678.0, " 1.234567890123457D+17"},
      {-123456789012345678.0, "-1.234567890123457D+17"},
      {1e-17, " 1D-17"},
      {1.5e300, " 1.5D+300"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatDouble(c.value), c.text) << "value " << c.value;
  }
}

TEST(TextForms, GroupedDigitsPutACommaBetweenGroupsOfThree) {
  const struct {
    std::int64_t value;
    const char* text;
  } cases[] = {
      {0, "0"},       {999, "999"}, {1000, "1,000"}, {16776512, "16,776,512"}, {-1234567, "-1,234,567"},
      {-100, "-100"},
  };
  for (const auto& c : cases) EXPECT_EQ(groupedDigits(c.value), c.text) << "value " << c.value;
}

TEST(TextForms, ListedInWordsJoinsTheLastItemWithAnd) {
  const struct {
    std::vector<std::string> items;
    const char* text;
  } cases[] = {
      {{}, ""}, {{"a"}, "a"}, {{"a", "b"}, "a and b"}, {{"a", "b", "c"}, "a, b and c"},
  };
  for (const auto& c : cases) EXPECT_EQ(listedInWords(c.items), c.text);
}

}  // namespace
}  // namespace console
