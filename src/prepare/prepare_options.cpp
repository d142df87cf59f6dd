#include "prepare/prepare_options.h"

#include <algorithm>
#include <string_view>

#include "wav/wav_check.h"

namespace prepare {
namespace {

constexpr std::string_view PrepareOption = "--prepare";
constexpr std::string_view NtscOption = "--ntsc";
constexpr std::string_view RateOption = "--rate";
constexpr std::string_view StereoOption = "--stereo";
constexpr std::string_view NoNormalizeOption = "--no-normalize";
constexpr std::string_view KeepOption = "--keep";

bool takesValue(std::string_view argument) {
  return argument == RateOption || argument == KeepOption;
}

bool isPrepareOption(std::string_view argument) {
  return argument == PrepareOption || argument == NtscOption || argument == StereoOption ||
         argument == NoNormalizeOption || takesValue(argument);
}

std::string rateList(wav::VideoStandard standard) {
  std::string list;
  for (int rate : ratesOf(standard)) list += (list.empty() ? "" : ", ") + std::to_string(rate);
  return list;
}

// Digits only: "7819" and nothing else, so that "7819Hz" or "+7819" are not
// silently read as a rate.
std::optional<int> parseRate(const std::string& text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoi(text);
}

}  // namespace

std::vector<int> ratesOf(wav::VideoStandard standard) {
  if (standard == wav::VideoStandard::Ntsc) return {wav::NtscRate15734, wav::NtscRate7867};
  return {wav::PalRate15638, wav::PalRate11728, wav::PalRate7819, wav::PalRate5864};
}

bool allowsStereo(int rate) {
  return rate != wav::PalRate15638 && rate != wav::NtscRate15734;
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
  ParsedArguments parsed;
  Options options;
  bool prepare = false;
  std::optional<std::string> rateText;
  std::size_t next = 0;
  while (next < arguments.size() && isPrepareOption(arguments[next])) {
    const std::string& option = arguments[next++];
    if (takesValue(option)) {
      if (next == arguments.size()) {
        parsed.error = option + " needs a value";
        return parsed;
      }
      const std::string& value = arguments[next++];
      if (option == RateOption) {
        rateText = value;
      } else if (value.empty()) {
        parsed.error = option + " needs a folder";
        return parsed;
      } else {
        options.keepFolder = value;
      }
    } else if (option == PrepareOption) {
      prepare = true;
    } else if (option == NtscOption) {
      options.standard = wav::VideoStandard::Ntsc;
    } else if (option == StereoOption) {
      options.stereo = true;
    } else {
      options.normalize = false;
    }
  }
  if (next > 0 && !prepare) {
    parsed.error = arguments.front() + " works only together with --prepare";
    return parsed;
  }
  if (rateText) {
    const std::vector<int> rates = ratesOf(options.standard);
    options.rate = parseRate(*rateText);
    if (!options.rate || std::find(rates.begin(), rates.end(), *options.rate) == rates.end()) {
      parsed.error = "--rate " + *rateText + ": the rates of " +
                     (options.standard == wav::VideoStandard::Ntsc ? "NTSC" : "PAL") + " are " +
                     rateList(options.standard) + " Hz";
      return parsed;
    }
  }
  if (prepare) parsed.options = options;
  parsed.rest.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
  return parsed;
}

}  // namespace prepare
