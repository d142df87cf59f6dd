// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio_loading.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "prepare/track_preparation.h"
#include "support/memory_files.h"
#include "support/wav_files.h"

namespace {

using testing_support::MemoryReadableFile;

// This test program does not link either library: all it decodes goes through
// what the loader opened.
TEST(AudioLoading, OpensBothLibrariesAndDecodesAndResamplesThroughThem) {
  const platform::LoadedAudio loaded = platform::loadAudioLibrary();
  ASSERT_EQ(loaded.failure, "");
  const prepare::AudioLibrary& audio = loaded.library;
  const std::pair<const char*, bool> entries[] = {
#define PACKWERK_ENTRY_FOUND(name) {#name, audio.name != nullptr},
      PACKWERK_AUDIO_ENTRY_POINTS(PACKWERK_ENTRY_FOUND)
#undef PACKWERK_ENTRY_FOUND
  };
  for (const auto& [name, found] : entries) EXPECT_TRUE(found) << name;

  // One second of 16-bit audio, which the converter would refuse as it stands.
  const std::vector<std::uint8_t> sixteenBits =
      test_support::wavFile({8000, 1, 16}, test_support::rampSamples(2 * 8000));
  MemoryReadableFile probed(sixteenBits);
  const prepare::Probe probe = prepare::probeAudio(audio, probed);
  EXPECT_EQ(probe.outcome, prepare::Outcome::Prepared);
  EXPECT_EQ(probe.info.frames, 8000);
  EXPECT_EQ(probe.info.sampleRate, 8000);

  MemoryReadableFile input(sixteenBits);
  const prepare::PreparedTrack made =
      prepare::prepareTrack(audio, input, {wav::VideoStandard::Pal, 7819, false, true}, nullptr);
  EXPECT_EQ(made.outcome, prepare::Outcome::Prepared);
  EXPECT_EQ(made.wav.size(), 44u + 7819u + 1u);  // and the pad byte of an odd count

  const std::vector<std::uint8_t> garbage = {'n', 'o', ' ', 'a', 'u', 'd', 'i', 'o'};
  MemoryReadableFile noAudio(garbage);
  EXPECT_EQ(prepare::probeAudio(audio, noAudio).reason, "Invalid data found when processing input");
}

}  // namespace
