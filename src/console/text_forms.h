// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text forms of numbers, as they appear in printed lines.

#include <cstdint>
#include <string>
#include <vector>

namespace console {

// Playing times are told in three forms, each where it is read: "mm:ss" of
// whole seconds on the dialogue's screens and in the listing (which goes on to
// "h:mm:ss" from an hour), "m:ss" rounded in the advice of `--prepare`, and
// "m:ss.s" in its notes on damaged files. They share the clock, not the form.
inline constexpr int SecondsPerMinute = 60;

std::string formatSingle(float value);
std::string formatInteger(std::int32_t value);
std::string formatDouble(double value);
// Two digits with a leading zero, as the dialogue forms them: the last two
// characters of formatSingle(value + 100). From 100 on only the last two digits stay.
std::string twoDigitText(float value);

// A whole number with a comma between groups of three digits ("16,776,512"), as
// the English lines on standard error and output write counts of bytes.
std::string groupedDigits(std::int64_t value);

// Items as the English lines list them: "a", "a and b", "a, b and c".
std::string listedInWords(const std::vector<std::string>& items);

}  // namespace console
