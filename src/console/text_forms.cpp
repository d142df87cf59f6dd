// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/text_forms.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace console {
namespace {

// The two number forms differ only in these figures.
struct NumberForm {
  int significantDigits;
  int largestFixedExponent;    // a larger decimal exponent always takes the exponent form
  int smallestFixedLastDigit;  // exponent of the last significant digit, lowest still shown fixed
  char exponentLetter;
};

constexpr NumberForm SingleForm{7, 6, -8, 'E'};
constexpr NumberForm DoubleForm{16, 15, -17, 'D'};
constexpr int DoubleFallbackDigits = 15;
constexpr int ExponentMinWidth = 2;

// A positive value as d.ddd... x 10^exponent, with the significant digits only.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// std::to_chars rounds the exact binary value and, unlike printf, ignores the
// locale, so a terminal that switches to a German locale cannot turn the point
// into a comma.
template <typename Real>
Decimal roundToDigits(Real magnitude, int significantDigits) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                                     significantDigits - 1);
  const std::string_view scientific(text, static_cast<std::size_t>(written.ptr - text));
  const std::size_t letter = scientific.find('e');

  Decimal decimal;
  for (char c : scientific.substr(0, letter)) {
    if (c != '.') decimal.digits.push_back(c);
  }
  std::string_view exponent = scientific.substr(letter + 1);
  const bool negativeExponent = exponent.front() == '-';
  exponent.remove_prefix(1);  // to_chars always writes the sign, which from_chars does not take
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), decimal.exponent);
  if (negativeExponent) decimal.exponent = -decimal.exponent;
  return decimal;
}

std::string exponentPart(int exponent, char letter) {
  std::string digits = std::to_string(std::abs(exponent));
  if (digits.size() < ExponentMinWidth) digits.insert(0, ExponentMinWidth - digits.size(), '0');
  return std::string(1, letter) + (exponent < 0 ? '-' : '+') + digits;
}

std::string numberText(Decimal decimal, bool negative, const NumberForm& form) {
  while (decimal.digits.size() > 1 && decimal.digits.back() == '0') decimal.digits.pop_back();
  const std::string& digits = decimal.digits;
  const int significant = static_cast<int>(digits.size());
  const int exponent = decimal.exponent;

  std::string body;
  if (exponent <= form.largestFixedExponent && exponent - significant >= form.smallestFixedLastDigit) {
    if (exponent >= significant - 1) {
      body = digits + std::string(static_cast<std::size_t>(exponent - significant + 1), '0');
    } else if (exponent >= 0) {
      const auto whole = static_cast<std::size_t>(exponent + 1);
      body = digits.substr(0, whole) + '.' + digits.substr(whole);
    } else {
      // The 0 before the point is left out: one half reads " .5".
      body = '.' + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
  } else {
    body = digits.substr(0, 1);
    if (significant > 1) body += '.' + digits.substr(1);
    body += exponentPart(exponent, form.exponentLetter);
  }
  return (negative ? "-" : " ") + body;
}

// Only reachable with values the dialogue never prints; the text just has to be readable.
template <typename Real>
std::string nonFiniteText(Real value) {
  if (std::isnan(value)) return " NaN";
  return value < 0 ? "-Inf" : " Inf";
}

}  // namespace

std::string formatSingle(float value) {
  if (!std::isfinite(value)) return nonFiniteText(value);
  if (value == 0.0f) return " 0";
  return numberText(roundToDigits(std::fabs(value), SingleForm.significantDigits), value < 0.0f, SingleForm);
}

std::string formatDouble(double value) {
  if (!std::isfinite(value)) return nonFiniteText(value);
  if (value == 0.0) return " 0";
  const double magnitude = std::fabs(value);
  Decimal decimal = roundToDigits(magnitude, DoubleForm.significantDigits);
  // A 16th digit of 9 is mostly left over from binary rounding (the double just
  // below 1 would read .9999999999999999); 15 digits show the value meant.
  if (decimal.digits.back() == '9') decimal = roundToDigits(magnitude, DoubleFallbackDigits);
  return numberText(decimal, value < 0.0, DoubleForm);
}

std::string formatInteger(std::int32_t value) {
  return (value >= 0 ? " " : "") + std::to_string(value);
}

std::string groupedDigits(std::int64_t value) {
  constexpr std::size_t DigitsPerGroup = 3;
  std::string digits = std::to_string(value);
  const std::size_t firstDigit = digits.starts_with('-') ? 1 : 0;
  for (std::size_t at = digits.size(); at > firstDigit + DigitsPerGroup; at -= DigitsPerGroup)
    digits.insert(at - DigitsPerGroup, ",");
  return digits;
}

std::string twoDigitText(float value) {
  constexpr float LeadingZeroOffset = 100.0f;
  const std::string text = formatSingle(value + LeadingZeroOffset);
  return text.substr(text.size() - 2);
}

std::string listedInWords(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

}  // namespace console
