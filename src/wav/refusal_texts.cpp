// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav/refusal_texts.h"

#include <array>
#include <cstddef>
#include <initializer_list>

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

}  // namespace wav
