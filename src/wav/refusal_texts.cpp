// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav/refusal_texts.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>

#include "console/cp437.h"
#include "console/text_forms.h"
#include "wav/wav_check.h"

namespace wav {
namespace {

std::string rateItem(int rate) {
  return console::formatSingle(static_cast<float>(rate)) + " ";
}

// A rate list as number items separated by ",".
template <std::size_t N>
void appendRates(PrintLine& line, const std::array<int, N>& rates) {
  for (std::size_t i = 0; i < N; ++i) {
    if (i > 0) line.emplace_back(",");
    line.push_back(rateItem(rates[i]));
  }
}

// "5864, 7819 Hz", as the English lines list rates.
std::string rateList(std::span<const int> rates) {
  std::string list;
  for (int rate : rates) list += (list.empty() ? "" : ", ") + std::to_string(rate);
  return list + " Hz";
}

FailureMessage cleared(std::initializer_list<PrintLine> lines) {
  return FailureMessage{true, lines};
}

FailureMessage rateMessage(CheckFailure failure) {
  if (failure == CheckFailure::PalRates) {
    PrintLine rates;
    appendRates(rates, PalRateList);
    return cleared({{"Es werden nur folgende Sampleraten fuer PAL unterstuetzt:"}, rates});
  }
  PrintLine line{"Es werden nur folgende Sampleraten fuer NTSC unterstuetzt:"};
  appendRates(line, NtscRateList);
  return cleared({line});
}

FailureMessage stereoMessage(CheckFailure failure) {
  if (failure == CheckFailure::PalStereo) {
    PrintLine rates{"Unterstuetze Sampleraten:"};
    appendRates(rates, PalStereoRateList);
    return cleared(
        {{"Stereo ist mit einer Samplerate von", rateItem(PalRate15638), "nicht moeglich !"}, rates});
  }
  PrintLine rates{"Unterstuetze Samplerate:"};
  appendRates(rates, NtscStereoRateList);
  return cleared(
      {{"Stereo ist mit einer Samplerate von", rateItem(NtscRate15734), "nicht moeglich !"}, rates});
}

}  // namespace

FailureMessage failureMessage(CheckFailure failure, const TrackRecord& record) {
  switch (failure) {
    case CheckFailure::NotStandardWave:
      return cleared({{"Eingabedatei ist keine Standard-Wave-Datei !"}});
    case CheckFailure::DataChunkNotFound:
      // Refused before the summary piece was printed, so the screen stays.
      return FailureMessage{false,
                            {{"Fehler: data-Feld nicht gefunden in der Datei"},
                             {console::nameOnScreen(record.fileName + record.extension)}}};
    case CheckFailure::Compressed:
      return cleared(
          {{"Wavedatei ist komprimiert und kann von diesem Programm"}, {"nicht verarbeitet werden !"}});
    case CheckFailure::TooManyChannels:
      return cleared({{"Wavedatei hat mehr als 2 Kanaele und kann von diesem"},
                      {"Programm nicht verarbeitet werden !"}});
    case CheckFailure::PalRates:
    case CheckFailure::NtscRates:
      return rateMessage(failure);
    case CheckFailure::PalStereo:
    case CheckFailure::NtscStereo:
      return stereoMessage(failure);
    case CheckFailure::Not8Bits:
      return cleared({{"Es werden nur Wavedateien mit 8 Bits/Sample unterstuetzt !"}});
    case CheckFailure::None:
    case CheckFailure::ReadError:
      break;
  }
  return FailureMessage{};
}

std::string refusalReason(CheckFailure failure) {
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
      return "its sample rate is none of PAL's " + rateList(PalRateList);
    case CheckFailure::NtscRates:
      return "its sample rate is none of NTSC's " + rateList(NtscRateList);
    case CheckFailure::PalStereo:
      return "stereo is not possible at " + std::to_string(PalRate15638) + " Hz; PAL stereo takes " +
             rateList(PalStereoRateList);
    case CheckFailure::NtscStereo:
      return "stereo is not possible at " + std::to_string(NtscRate15734) + " Hz; NTSC stereo takes " +
             rateList(NtscStereoRateList);
    case CheckFailure::Not8Bits:
      return "it is not an 8-bit WAV file";
    case CheckFailure::ReadError:
      return "it could not be read";
    case CheckFailure::None:
      break;
  }
  return {};
}

}  // namespace wav
