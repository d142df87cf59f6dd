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
      {"sf_open_virtual", audio.sf_open_virtual != nullptr},
      {"sf_close", audio.sf_close != nullptr},
      {"sf_readf_float", audio.sf_readf_float != nullptr},
      {"sf_error", audio.sf_error != nullptr},
      {"sf_strerror", audio.sf_strerror != nullptr},
      {"soxr_create", audio.soxr_create != nullptr},
      {"soxr_process", audio.soxr_process != nullptr},
      {"soxr_delete", audio.soxr_delete != nullptr},
      {"soxr_quality_spec", audio.soxr_quality_spec != nullptr},
      {"soxr_io_spec", audio.soxr_io_spec != nullptr},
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
  EXPECT_EQ(made.wav.size(), 44u + 7819u);

  const std::vector<std::uint8_t> garbage = {'n', 'o', ' ', 'a', 'u', 'd', 'i', 'o'};
  MemoryReadableFile noAudio(garbage);
  EXPECT_EQ(prepare::probeAudio(audio, noAudio).reason, "Format not recognised.");
}

}  // namespace
