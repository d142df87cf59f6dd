// SPDX-License-Identifier: GPL-3.0-or-later
// The console's print rules and the number forms, driven by a stream of
// operations with arbitrary arguments.
//
// Input: a flags byte (bit 0: failure reports are answered No), then operations,
// one byte each and their arguments behind them. Out-of-range rows, columns and
// colours go to the failure report like every other misuse; a report answered No
// or the end of the run ends the input's replay, as it ends a real run.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "console/console.h"
#include "console/text_forms.h"
#include "fuzz_support.h"
#include "support/fake_terminal.h"

namespace {

enum Operation : std::uint8_t {
  Clear,
  MoveTo,
  SetForeground,
  PrintItem,
  EndLine,
  TabTo,
  PollKey,
  Present,
  EndRun,
  ReportFailure,
  QueueKey,
  PrintSingle,
  PrintDouble,
  PrintInteger,
  SetTitle,
  OperationCount
};

constexpr int MaxForeground = 31;
constexpr int MaxBackground = 7;
// Rounding to 7 or 16 (15) significant digits is off by at most half a unit of
// the last digit; reading the text back may double that at most.
constexpr double SingleTolerance = 2 * 5e-7;
constexpr double DoubleTolerance = 2 * 5e-15;
constexpr double LargestExactSingle = 1e7;
constexpr double LargestExactDouble = 1e15;
constexpr std::size_t LongestSingleText = 16;
constexpr std::size_t LongestDoubleText = 26;

int argument(fuzz::Reader& input) {
  return static_cast<std::int8_t>(input.byte());
}

template <typename Real>
Real fromBytes(fuzz::Reader& input) {
  using Bits = std::conditional_t<sizeof(Real) == 4, std::uint32_t, std::uint64_t>;
  const Bits bits = input.little<Bits>();
  Real value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The value a number text stands for; the double form writes its exponent with D.
// Read in long double: the largest doubles round up to a text beyond the double range.
long double readBack(std::string text) {
  for (char& c : text) {
    if (c == 'D') c = 'E';
  }
  char* end = nullptr;
  const long double value = std::strtold(text.c_str(), &end);
  FUZZ_CHECK(end == text.c_str() + text.size());
  return value;
}

bool isIntegral(double value) {
  return std::trunc(value) == value;
}

std::string integerText(double value) {
  return (value < 0 ? "-" : " ") + std::to_string(static_cast<long long>(std::fabs(value)));
}

// The text form as the rules state it, built from printf's rounding: the
// significant digits s and the decimal exponent e of the value decide between the
// fixed form and the exponent form. A second way to the same text, so that the
// two can be compared.
struct FormRules {
  int digits;
  int largestFixedExponent;
  int smallestFixedLastDigit;
  char letter;
  bool fifteenDigitsAfterNine;
};
constexpr FormRules SingleRules{7, 6, -8, 'E', false};
constexpr FormRules DoubleRules{16, 15, -17, 'D', true};

void scientific(double magnitude, int digits, std::string& mantissa, int& exponent) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", digits - 1, magnitude);
  mantissa.clear();
  const char* c = text;
  for (; *c != 'e'; ++c) {
    if (*c != '.') mantissa.push_back(*c);
  }
  exponent = std::atoi(c + 1);
}

std::string ruleText(double value, const FormRules& rules) {
  if (value == 0) return " 0";
  std::string mantissa;
  int e = 0;
  scientific(std::fabs(value), rules.digits, mantissa, e);
  if (rules.fifteenDigitsAfterNine && mantissa.back() == '9')
    scientific(std::fabs(value), rules.digits - 1, mantissa, e);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  const int s = static_cast<int>(mantissa.size());

  std::string body;
  if (e <= rules.largestFixedExponent && e - s >= rules.smallestFixedLastDigit) {
    std::string whole;
    std::string decimals;
    if (e >= 0) {
      whole = mantissa.substr(0, static_cast<std::size_t>(std::min(e + 1, s)));
      whole.append(static_cast<std::size_t>(std::max(e + 1 - s, 0)), '0');
      if (s > e + 1) decimals = mantissa.substr(static_cast<std::size_t>(e + 1));
    } else {
      decimals = std::string(static_cast<std::size_t>(-e - 1), '0') + mantissa;
    }
    body = whole + (decimals.empty() ? "" : "." + decimals);
  } else {
    body =
        mantissa.substr(0, 1) + (s > 1 ? "." + mantissa.substr(1) : "") + rules.letter + (e < 0 ? '-' : '+');
    const std::string magnitude = std::to_string(std::abs(e));
    body += (magnitude.size() < 2 ? "0" : "") + magnitude;
  }
  return (value < 0 ? "-" : " ") + body;
}

template <typename Real>
void checkNumberText(const std::string& text, Real value, const FormRules& rules, double tolerance,
                     double largestExact, std::size_t longest) {
  if (std::isnan(value)) {
    FUZZ_CHECK(text == " NaN");
    return;
  }
  if (std::isinf(value)) {
    FUZZ_CHECK(text == (value < 0 ? "-Inf" : " Inf"));
    return;
  }
  FUZZ_CHECK(text.size() >= 2 && text.size() <= longest);
  // The sign place holds a blank for zero and positive values.
  FUZZ_CHECK(text[0] == (value < 0 ? '-' : ' '));
  FUZZ_CHECK(text.find("0.") != 1);
  const long double back = readBack(text);
  const double exact = static_cast<double>(value);
  FUZZ_CHECK(std::fabs(back - exact) <= tolerance * std::fabs(static_cast<long double>(exact)));
  if (isIntegral(exact) && std::fabs(exact) < largestExact) FUZZ_CHECK(text == integerText(exact));
  FUZZ_CHECK(text == ruleText(exact, rules));
}

void checkScreen(const console::Console& console) {
  FUZZ_CHECK(console.cursorRow() >= 1 && console.cursorRow() <= console::ScreenRows);
  FUZZ_CHECK(console.cursorColumn() >= 1 && console.cursorColumn() <= console::ScreenColumns);
  for (const auto& row : console.screen().cells) {
    for (const console::Cell& cell : row)
      FUZZ_CHECK(cell.foreground <= MaxForeground && cell.background <= MaxBackground);
  }
}

// An item that fits a row is never broken: it stands whole in one row, ending
// where the cursor now is (or at the right edge when the wrap is still pending).
void checkWholeItem(const console::Console& console, const std::string& item) {
  if (item.empty() || item.size() > console::ScreenColumns) return;
  const int end = console.pendingWrap() ? console::ScreenColumns : console.cursorColumn() - 1;
  const int start = end - static_cast<int>(item.size()) + 1;
  FUZZ_CHECK(start >= 1);
  // With a pending wrap the reported row may already be the next one.
  bool found = false;
  for (int row : {console.cursorRow(), console.cursorRow() - 1, console::ScreenRows}) {
    if (row < 1 || row > console::ScreenRows) continue;
    bool same = true;
    for (int i = 0; i < static_cast<int>(item.size()) && same; ++i)
      same = console.screen().at(row, start + i).code ==
             static_cast<std::uint8_t>(item[static_cast<std::size_t>(i)]);
    found = found || same;
  }
  FUZZ_CHECK(found);
}

void print(console::Console& console, const std::string& item) {
  console.printItem(item);
  checkWholeItem(console, item);
}

// Returns whether the run goes on: false once key input ended, the end-of-run
// prompt was answered or a failure report was answered No.
bool perform(std::uint8_t operation, fuzz::Reader& input, console::Console& console,
             test_support::FakeTerminal& terminal) {
  switch (operation % OperationCount) {
    case Clear:
      console.clear();
      break;
    case MoveTo: {
      const int row = argument(input);
      const int column = argument(input);
      console.moveTo(row, column);
      break;
    }
    case SetForeground:
      console.setForeground(argument(input));
      break;
    case PrintItem:
      print(console, fuzz::text(input.take(input.byte())));
      break;
    case EndLine:
      console.endLine();
      FUZZ_CHECK(console.cursorColumn() == 1 && !console.pendingWrap());
      break;
    case TabTo: {
      const int column = argument(input);
      const int before = console.cursorColumn();
      const bool wrapPending = console.pendingWrap();
      console.tabTo(column);
      if (column >= 1 && column <= console::ScreenColumns && before <= column && !wrapPending) {
        FUZZ_CHECK(console.cursorColumn() == column || console.pendingWrap());
      }
      break;
    }
    case PollKey:
      return console.pollKey().has_value();
    case Present:
      console.present();
      break;
    case EndRun:
      console.showEndPrompt();
      return false;
    case ReportFailure:
      return console.reportFailure(static_cast<fileio::FailureCode>(input.byte()),
                                   fuzz::text(input.take(input.byte())));
    case QueueKey:
      terminal.keys.push_back(fuzz::text(input.take(input.byte() % 3)));
      break;
    case PrintSingle: {
      const auto value = fromBytes<float>(input);
      const std::string text = console::formatSingle(value);
      checkNumberText(text, value, SingleRules, SingleTolerance, LargestExactSingle, LongestSingleText);
      print(console, text + " ");
      break;
    }
    case PrintDouble: {
      const auto value = fromBytes<double>(input);
      const std::string text = console::formatDouble(value);
      checkNumberText(text, value, DoubleRules, DoubleTolerance, LargestExactDouble, LongestDoubleText);
      print(console, text + " ");
      break;
    }
    case PrintInteger: {
      const auto value = static_cast<std::int32_t>(input.little<std::uint32_t>());
      const std::string text = console::formatInteger(value);
      FUZZ_CHECK(text[0] == (value < 0 ? '-' : ' '));
      FUZZ_CHECK(std::strtoll(text.c_str(), nullptr, 10) == value);
      print(console, text + " ");
      break;
    }
    case SetTitle:
      console.setTitle(fuzz::text(input.take(input.byte())));
      break;
  }
  // An argument out of range asks too; a No there ends the run as well.
  return !console.endingFailure();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader input(fuzz::Bytes(data, size));
  test_support::FakeTerminal terminal;
  terminal.continueAfterFailure = (input.byte() & 1) == 0;
  console::Console console(terminal);
  bool goesOn = true;
  while (goesOn && !input.empty()) {
    goesOn = perform(input.byte(), input, console, terminal);
    checkScreen(console);
  }
  return 0;
}
