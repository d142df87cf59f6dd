// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav/track_summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Sets only channels, rate and bits, the fields the playing time and the format items are derived
// from in these tests.
wav::TrackRecord track(float channels, float sampleRate) {
  wav::TrackRecord record;
  record.channels = channels;
  record.sampleRate = sampleRate;
  record.bits = 8;
  return record;
}

// The duration text is mm:ss with the minutes modulo 100, so 6000 s reads "00:00" and 6059 s reads
// "00:59".
struct PlayingTimeCase {
  const char* name;
  float channels;
  float rate;
  std::int64_t size;
  float seconds;
  const char* duration;
};

// Each size is a data chunk's byte count, and the seconds drop any fraction. For example, 8 *
// 15638 + 8 = 125112 bytes at 15638 Hz mono is 8 s. The largest case is 4294967295 / 5864 = 732429
// s, which is 12207 min 9 s; the minutes are kept modulo 100, so the text reads "07:09".
TEST(PlayingTime, EdgeCases) {
  const PlayingTimeCase cases[] = {
      {"8.0005 s", 1, 15638, 8 * 15638 + 8, 8, "00:08"},
      {"one minute stereo", 2, 11728, 2 * 11728 * 60 + 60, 60, "01:00"},
      {"6000 s wraps the minutes", 1, 7819, 7819LL * 6000, 6000, "00:00"},
      {"6059 s", 1, 7819, 7819LL * 6059, 6059, "00:59"},
      {"99:59", 1, 5864, 5864LL * 5999, 5999, "99:59"},
      {"empty data chunk", 2, 7867, 0, 0, "00:00"},
      {"odd stereo size", 2, 7867, 2 * 7867 * 3 + 1, 3, "00:03"},
      // The size is rounded to single precision first: 23456999 becomes 23457000,
      // which is 3000 s exactly, although the exact quotient is below.
      {"single precision size, mono", 1, 7819, 7819LL * 3000 - 1, 3000, "50:00"},
      {"single precision size, stereo", 2, 7867, 2LL * 7867 * 3000 - 1, 3000, "50:00"},
      {"largest data chunk", 1, 5864, 4'294'967'295LL, 732'429, "07:09"},
  };
  for (const PlayingTimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    wav::TrackRecord record = track(c.channels, c.rate);
    // A single call fills both the seconds and the duration text.
    wav::setPlayingTime(record, c.size);
    EXPECT_EQ(record.seconds, c.seconds);
    EXPECT_EQ(record.durationText, c.duration);
  }
}

// Around every whole second the count steps exactly at the size of that second,
// for every rate and both channel counts (sizes below 2^24, exact as singles).
TEST(PlayingTime, StepsAtWholeSeconds) {
  // These are the six rates the check accepts: four PAL, then two NTSC.
  const float rates[] = {15638, 11728, 7819, 5864, 15734, 7867};
  const int wholeSeconds[] = {1, 2, 59, 60, 61, 119, 120, 499, 500, 533};
  for (float rate : rates) {
    for (float channels : {1.0f, 2.0f}) {
      for (int second : wholeSeconds) {
        // These are the bytes of exactly that many seconds. The largest is 15734 Hz stereo at 533
        // s: 31468 * 533 = 16772444, still below 2^24 = 16777216. Every size here therefore
        // converts to float without rounding.
        const std::int64_t exact = static_cast<std::int64_t>(rate * channels) * second;
        // Adding 100 and dropping the first digit pads to two digits, e.g. 61 s gives "101" and
        // "101", then "01:01".
        const std::string expected = [&](int s) {
          const std::string minutes = std::to_string(100 + s / 60).substr(1);
          return minutes + ":" + std::to_string(100 + s % 60).substr(1);
        }(second);
        for (std::int64_t delta : {-1, 0, 1}) {
          SCOPED_TRACE(testing::Message() << rate << " Hz x" << channels << ", " << exact << " + " << delta);
          wav::TrackRecord record = track(channels, rate);
          wav::setPlayingTime(record, exact + delta);
          // One byte short of a whole second still counts as the second before. The text is
          // compared only at and past the step.
          const int expectedSeconds = delta < 0 ? second - 1 : second;
          EXPECT_EQ(record.seconds, static_cast<float>(expectedSeconds));
          if (delta >= 0) {
            EXPECT_EQ(record.durationText, expected);
          }
        }
      }
    }
  }
}

// Items carry their own spaces, so they are joined with no separator.
std::string joined(const wav::PrintLine& items) {
  std::string text;
  for (const std::string& item : items) text += item;
  return text;
}

// The size items followed by the format items form the whole line. For example, 2 * 7867 * 61 =
// 959774 bytes is shown as 61 s.
TEST(SummaryLine, ReadsAsOnScreen) {
  struct Case {
    const char* name;
    float channels;
    float rate;
    std::int64_t size;
    const char* line;
  };
  const Case cases[] = {
      {"mono 15638", 1, 15638, 8 * 15638 + 8, "Groesse:  125112 Bytes, Mono, 15638 Hz, 8 Bit, 8 Sek."},
      {"stereo 7867", 2, 7867, 2 * 7867 * 61, "Groesse:  959774 Bytes, Stereo, 7867 Hz, 8 Bit, 61 Sek."},
      {"empty", 1, 5864, 0, "Groesse:  0 Bytes, Mono, 5864 Hz, 8 Bit, 0 Sek."},
      {"beyond 32-bit signed", 1, 5864, 4'294'967'295LL,
       "Groesse:  4294967295 Bytes, Mono, 5864 Hz, 8 Bit, 732429 Sek."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wav::TrackRecord record = track(c.channels, c.rate);
    wav::setPlayingTime(record, c.size);
    EXPECT_EQ(joined(wav::sizeSummaryItems(c.size)) + joined(wav::formatSummaryItems(record)), c.line);
  }
}

// Each number is its own item with one space on each side, apart from the label items around it.
TEST(SummaryLine, NumbersAreSeparateItems) {
  wav::TrackRecord record = track(1, 7819);
  wav::setPlayingTime(record, 7819 * 2);
  EXPECT_EQ(wav::sizeSummaryItems(15638), (wav::PrintLine{"Groesse: ", " 15638 ", "Bytes, "}));
  EXPECT_EQ(wav::formatSummaryItems(record),
            (wav::PrintLine{"Mono,", " 7819 ", "Hz,", " 8 ", "Bit,", " 2 ", "Sek."}));
}

}  // namespace
