// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav/refusal_texts.h"

#include <cstddef>
#include <initializer_list>

#include "console/cp437.h"
#include "console/text_forms.h"
#include "rules/c64_rules.h"
#include "wav/wav_check.h"

namespace wav {
namespace {

// One rate as a print item: the number in formatSingle's form with a trailing blank, the same form
// as the number items of the summary line.
std::string rateItem(int rate) {
  return console::formatSingle(static_cast<float>(rate)) + " ";
}

// A rate list as number items separated by ",".
void appendRates(PrintLine& line, const std::vector<int>& rates) {
  // A comma item goes between items but not before the first, so the rates 5864 and 7819 give
  // three items: the first rate, ",", the second rate.
  for (std::size_t i = 0; i < rates.size(); ++i) {
    if (i > 0) line.emplace_back(",");
    line.push_back(rateItem(rates[i]));
  }
}

// The rate of `standard` that plays no stereo, which the stereo refusal names.
int monoOnlyRate(VideoStandard standard) {
  // The first rate in ratesOf's order that does not allow stereo is taken; if there are several,
  // only that one is named.
  for (int rate : rules::ratesOf(standard)) {
    if (!rules::allowsStereo(standard, rate)) return rate;
  }
  // Reached when every rate of the standard allows stereo, so the message would then name 0.
  return 0;
}

// "5864, 7819 Hz", as the English lines list rates.
std::string rateList(const std::vector<int>& rates) {
  std::string list;
  for (int rate : rates) list += (list.empty() ? "" : ", ") + std::to_string(rate);
  return list + " Hz";
}

// Every message built through here clears the screen; only the data chunk message in
// failureMessage keeps it.
FailureMessage cleared(std::initializer_list<PrintLine> lines) {
  return FailureMessage{true, lines};
}

FailureMessage rateMessage(CheckFailure failure, const texts::RefusalWords& words) {
  // For PAL the rates get a line of their own below the words. For NTSC they follow the words on
  // the same line.
  if (failure == CheckFailure::PalRates) {
    PrintLine rates;
    appendRates(rates, rules::ratesOf(VideoStandard::Pal));
    return cleared({{words.palRatesOnly.str()}, rates});
  }
  PrintLine line{words.ntscRatesOnly.str()};
  appendRates(line, rules::ratesOf(VideoStandard::Ntsc));
  return cleared({line});
}

FailureMessage stereoMessage(CheckFailure failure, const texts::RefusalWords& words) {
  const VideoStandard standard =
      failure == CheckFailure::PalStereo ? VideoStandard::Pal : VideoStandard::Ntsc;
  const std::vector<int> stereoRates = rules::stereoRatesOf(standard);
  // The singular or plural heading is chosen by the count of stereo rates: one rate takes
  // stereoRate, two or more take stereoRates.
  PrintLine rates{stereoRates.size() > 1 ? words.stereoRates.str() : words.stereoRate.str()};
  appendRates(rates, stereoRates);
  // The first line places the mono-only rate between the before and after words. The second line
  // lists the rates that do play stereo.
  return cleared({{words.noStereoAtRate.before.str(), rateItem(monoOnlyRate(standard)),
                   words.noStereoAtRate.after.str()},
                  rates});
}

}  // namespace

FailureMessage failureMessage(CheckFailure failure, const TrackRecord& record, const texts::ScreenTexts& texts) {
  const texts::RefusalWords& words = texts.refusal;
  switch (failure) {
    case CheckFailure::NotStandardWave:
      return cleared({{words.notStandardWave.str()}});
    case CheckFailure::DataChunkNotFound:
      // Refused before the summary piece was printed, so the screen stays.
      return FailureMessage{
          false, {{words.noDataChunk.str()}, {console::nameOnScreen(record.fileName + record.extension)}}};
    case CheckFailure::Compressed:
      return cleared({{words.compressed.first.str()}, {words.compressed.second.str()}});
    case CheckFailure::TooManyChannels:
      return cleared({{words.tooManyChannels.first.str()}, {words.tooManyChannels.second.str()}});
    case CheckFailure::PalRates:
    case CheckFailure::NtscRates:
      return rateMessage(failure, words);
    case CheckFailure::PalStereo:
    case CheckFailure::NtscStereo:
      return stereoMessage(failure, words);
    case CheckFailure::Not8Bits:
      return cleared({{words.only8Bits.str()}});
    // These cases give a default FailureMessage: no lines and clearsScreen false, which the caller
    // prints as nothing.
    case CheckFailure::None:
    case CheckFailure::ReadError:
      break;
  }
  return FailureMessage{};
}

std::string refusalReason(CheckFailure failure) {
  // Both stereo reasons share this text and differ only in the standard's name and rates. The
  // mono-only rate comes from the same search the screen message uses.
  const auto stereoRefusal = [](VideoStandard standard) {
    const std::string name(rules::standardName(standard));
    return "stereo is not possible at " + std::to_string(monoOnlyRate(standard)) + " Hz; " + name +
           " stereo takes " + rateList(rules::stereoRatesOf(standard));
  };
  switch (failure) {
    case CheckFailure::NotStandardWave:
      return "it is not a standard WAV file";
    case CheckFailure::DataChunkNotFound:
      return "its WAV data chunk was not found";
    case CheckFailure::Compressed:
      return "it is compressed; only uncompressed PCM is taken";
    case CheckFailure::TooManyChannels:
      return "it has more than 2 channels";
    case CheckFailure::PalRates:
      return "its sample rate is none of PAL's " + rateList(rules::ratesOf(VideoStandard::Pal));
    case CheckFailure::NtscRates:
      return "its sample rate is none of NTSC's " + rateList(rules::ratesOf(VideoStandard::Ntsc));
    case CheckFailure::PalStereo:
      return stereoRefusal(VideoStandard::Pal);
    case CheckFailure::NtscStereo:
      return stereoRefusal(VideoStandard::Ntsc);
    case CheckFailure::Not8Bits:
      return "it is not an 8-bit WAV file";
    case CheckFailure::ReadError:
      return "it could not be read";
    case CheckFailure::None:
      break;
  }
  // Only CheckFailure::None reaches this point, and it yields an empty string, so there is no
  // reason line for a file that passed.
  return {};
}

}  // namespace wav
