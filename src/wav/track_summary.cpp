// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav/track_summary.h"

#include <cmath>
#include <limits>
#include <string>

#include "console/text_forms.h"

namespace wav {
namespace {

constexpr auto SecondsPerMinute = static_cast<float>(console::SecondsPerMinute);

std::string numberItem(std::string text) {
  return text + " ";
}

// Sizes of 2 GiB and more do not fit formatInteger; they get the same form, a
// blank and the digits, since a size is never negative.
std::string sizeText(std::int64_t size) {
  if (size <= std::numeric_limits<std::int32_t>::max())
    return console::formatInteger(static_cast<std::int32_t>(size));
  return " " + std::to_string(size);
}

}  // namespace

void setPlayingTime(TrackRecord& record, std::int64_t dataChunkSize) {
  // Each step rounds to single precision on its own, so a size just below a
  // whole second can count as that second. The data chunk size is below 2^32
  // and the rate at least 5864, so the seconds are whole and exact in an int.
  const float size = static_cast<float>(dataChunkSize);
  const float perChannel = size / static_cast<float>(record.channels);
  const float seconds = std::floor(perChannel / static_cast<float>(record.sampleRate));
  const float minutes = std::floor(seconds / SecondsPerMinute);
  const float rest = seconds - minutes * SecondsPerMinute;
  record.seconds = static_cast<int>(seconds);
  record.durationText = console::twoDigitText(minutes) + ":" + console::twoDigitText(rest);
}

PrintLine sizeSummaryItems(std::int64_t dataChunkSize, const texts::ScreenTexts& texts) {
  return {texts.summary.size.str(), numberItem(sizeText(dataChunkSize)), texts.summary.bytes.str()};
}

PrintLine formatSummaryItems(const TrackRecord& record, const texts::ScreenTexts& texts) {
  const texts::SummaryWords& words = texts.summary;
  return {record.channels == rules::MonoChannels ? words.mono.str() : words.stereo.str(),
          numberItem(console::formatSingle(static_cast<float>(record.sampleRate))),
          words.hertz.str(),
          numberItem(console::formatSingle(static_cast<float>(record.bits))),
          words.bits.str(),
          numberItem(console::formatSingle(static_cast<float>(record.seconds))),
          words.seconds.str()};
}

}  // namespace wav
