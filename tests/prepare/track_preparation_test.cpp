// SPDX-License-Identifier: GPL-3.0-or-later
#include "prepare/track_preparation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "prepare/linked_audio_library.h"
#include "support/audio_files.h"
#include "support/memory_files.h"
#include "support/wav_files.h"

namespace {

using test_support::Tone;
using testing_support::Bytes;
using testing_support::MemoryReadableFile;

constexpr std::size_t HeaderSize = 44;

struct Made {
  prepare::PreparedTrack track;
  std::vector<int> percents;
};

Made prepareBytes(const Bytes& input, prepare::Target target) {
  MemoryReadableFile file(input);
  Made made;
  made.track = prepare::prepareTrack(prepare::linkedAudioLibrary(), file, target,
                                     [&](int percent) { made.percents.push_back(percent); });
  return made;
}

std::uint32_t field(const Bytes& wav, std::size_t offset, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value |= static_cast<std::uint32_t>(wav[offset + static_cast<std::size_t>(i)]) << (8 * i);
  return value;
}

Bytes samplesOf(const Bytes& wav) {
  return Bytes(wav.begin() + HeaderSize, wav.end());
}

// The prepared file is what the converter's check takes: canonical, 8 bits.
void expectCanonical(const Bytes& wav, int rate, int channels, std::int64_t frames) {
  ASSERT_GE(wav.size(), HeaderSize);
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(field(wav, 16, 4), 16u);
  EXPECT_EQ(field(wav, 20, 2), 1u);
  EXPECT_EQ(field(wav, 22, 2), static_cast<std::uint32_t>(channels));
  EXPECT_EQ(field(wav, 24, 4), static_cast<std::uint32_t>(rate));
  EXPECT_EQ(field(wav, 34, 2), 8u);
  EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
  EXPECT_EQ(field(wav, 40, 4), static_cast<std::uint32_t>(frames * channels));
  EXPECT_EQ(field(wav, 4, 4), static_cast<std::uint32_t>(wav.size() - 8));
  EXPECT_EQ(wav.size(), HeaderSize + static_cast<std::size_t>(frames * channels));
}

TEST(CheckReady, ReadyFilesAreThoseThePlainCheckTakesForTheStandard) {
  const Bytes mono = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(7819));
  const Bytes stereo = test_support::wavFile({7819, 2, 8}, test_support::rampSamples(2 * 7819 + 1));
  const Bytes ntsc = test_support::wavFile({7867, 1, 8}, test_support::rampSamples(100));
  const Bytes stereoAtTop = test_support::wavFile({15638, 2, 8}, test_support::rampSamples(200));
  const Bytes sixteenBits = test_support::wavFile({7819, 1, 16}, test_support::rampSamples(200));
  const Bytes sixteenBitsNtsc = test_support::wavFile({7867, 2, 16}, test_support::rampSamples(400));
  using wav::VideoStandard;
  struct Case {
    const char* name;
    const Bytes* input;
    bool mayChooseStandard;
    VideoStandard standardBefore;
    bool ready;
    VideoStandard standardAfter;
  };
  const Case cases[] = {
      {"mono", &mono, false, VideoStandard::Pal, true, VideoStandard::Pal},
      {"stereo", &stereo, false, VideoStandard::Pal, true, VideoStandard::Pal},
      // The first file decides the standard unless an option fixed it.
      {"ntsc first", &ntsc, true, VideoStandard::Pal, true, VideoStandard::Ntsc},
      {"ntsc later", &ntsc, false, VideoStandard::Pal, false, VideoStandard::Pal},
      {"pal under --ntsc", &mono, false, VideoStandard::Ntsc, false, VideoStandard::Ntsc},
      {"stereo at 15638", &stereoAtTop, true, VideoStandard::Pal, false, VideoStandard::Pal},
      {"16 bits", &sixteenBits, true, VideoStandard::Pal, false, VideoStandard::Pal},
      // Only a file taken as ready chooses the standard.
      {"16 bits at an NTSC rate", &sixteenBitsNtsc, true, VideoStandard::Pal, false, VideoStandard::Pal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryReadableFile file(*c.input);
    VideoStandard standard = c.standardBefore;
    const std::optional<prepare::AudioInfo> info = prepare::checkReady(file, c.mayChooseStandard, standard);
    EXPECT_EQ(info.has_value(), c.ready);
    EXPECT_EQ(standard, c.standardAfter);
    if (info) {
      EXPECT_TRUE(info->ready);
      EXPECT_EQ(info->readyBytes, static_cast<std::int64_t>(c.input->size() - HeaderSize));
    }
  }
}

TEST(Preparable, RefusedWavFilesAndKnownContainersAreTakenNothingElse) {
  const auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
  struct Case {
    wav::CheckFailure failure;
    Bytes start;
    bool preparable;
  };
  const Case cases[] = {
      {wav::CheckFailure::Not8Bits, bytes("RIFF"), true},
      {wav::CheckFailure::PalRates, bytes("RIFF"), true},
      {wav::CheckFailure::PalStereo, bytes("RIFF"), true},
      {wav::CheckFailure::Compressed, bytes("RIFF"), true},
      {wav::CheckFailure::NotStandardWave, bytes("fLaC\0\0\0\x22"), true},
      {wav::CheckFailure::NotStandardWave, bytes("OggS"), true},
      {wav::CheckFailure::NotStandardWave, bytes("FORM\0\0\0\0AIFF"), true},
      {wav::CheckFailure::NotStandardWave, bytes("ID3\x04"), true},
      {wav::CheckFailure::NotStandardWave, Bytes{0xFF, 0xFB, 0x90, 0x64}, true},
      {wav::CheckFailure::NotStandardWave, Bytes{0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'M', '4', 'A', ' '}, true},
      {wav::CheckFailure::NotStandardWave, Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x9F}, true},
      {wav::CheckFailure::NotStandardWave, Bytes{0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6}, true},
      {wav::CheckFailure::NotStandardWave, Bytes{0xFF, 0xF1, 0x50, 0x80}, true},
      {wav::CheckFailure::NotStandardWave, bytes("caff"), true},
      {wav::CheckFailure::NotStandardWave, bytes(".snd"), true},
      {wav::CheckFailure::NotStandardWave, bytes("ftyp M4A"), false},
      {wav::CheckFailure::NotStandardWave, Bytes{0x1A, 0x45, 0xDF}, false},
      {wav::CheckFailure::NotStandardWave, bytes("Hello, world"), false},
      {wav::CheckFailure::NotStandardWave, Bytes{}, false},
      {wav::CheckFailure::ReadError, bytes("fLaC"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start.begin(), c.start.end()));
    EXPECT_EQ(prepare::preparable(c.failure, c.start), c.preparable);
  }
}

TEST(PrepareTrack, DecodingStopsAtTheFrameLimit) {
  const Bytes input = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                                test_support::toneFrames(44100, 1.0, {{440, 0.5}}));
  struct Case {
    std::int64_t limit;
    prepare::Outcome outcome;
  };
  // One second at 7819 Hz is 7819 frames.
  for (const Case& c : {Case{0, prepare::Outcome::Prepared}, Case{7819, prepare::Outcome::Prepared},
                        Case{7000, prepare::Outcome::TooLong}}) {
    SCOPED_TRACE(c.limit);
    prepare::Target target{wav::VideoStandard::Pal, 7819, false, true, c.limit};
    const Made made = prepareBytes(input, target);
    EXPECT_EQ(made.track.outcome, c.outcome);
    EXPECT_EQ(made.track.wav.empty(), c.outcome == prepare::Outcome::TooLong);
  }
}

TEST(PrepareTrack, StereoFlacOf24BitsKeepsItsChannelsApartAtAStereoRate) {
  // Left a 500 Hz tone at half scale, right silent; not normalized, so the level
  // stays half of full scale: 64 steps.
  const std::vector<float> frames = test_support::toneFrames(48000, 1.0, {{500, 0.5}, {0, 0}});
  const Bytes flac = test_support::encodeAudio(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2, frames);
  const Made made = prepareBytes(flac, {wav::VideoStandard::Pal, 11728, true, false});
  ASSERT_EQ(made.track.outcome, prepare::Outcome::Prepared) << made.track.reason;
  expectCanonical(made.track.wav, 11728, 2, 11728);
  const Bytes samples = samplesOf(made.track.wav);
  const std::vector<double> left = test_support::channelOf(samples, 2, 0);
  const std::vector<double> right = test_support::channelOf(samples, 2, 1);
  EXPECT_NEAR(test_support::amplitudeAt(left, 11728, 500), 64.0, 1.0);
  EXPECT_LT(test_support::amplitudeAt(right, 11728, 500), 0.5);
  EXPECT_TRUE(std::is_sorted(made.percents.begin(), made.percents.end()));
  EXPECT_EQ(made.percents.back(), 100);
}

TEST(PrepareTrack, StereoAtTheHighestRateIsMixedWithEqualWeight) {
  const std::vector<float> frames = test_support::toneFrames(44100, 1.0, {{1000, 0.6}, {0, 0}});
  const Bytes input = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, frames);
  const Made made = prepareBytes(input, {wav::VideoStandard::Pal, 15638, true, false});
  ASSERT_EQ(made.track.outcome, prepare::Outcome::Prepared);
  expectCanonical(made.track.wav, 15638, 1, 15638);
  const std::vector<double> mono = test_support::channelOf(samplesOf(made.track.wav), 1, 0);
  EXPECT_NEAR(test_support::amplitudeAt(mono, 15638, 1000), 0.3 * 128, 1.0);
}

TEST(PrepareTrack, NormalizationBringsAnyPeakJustBelowFullScaleWithoutClipping) {
  // A float file may go past full scale; a quiet one uses few steps.
  for (const double amplitude : {2.0, 0.01}) {
    SCOPED_TRACE(amplitude);
    const std::vector<float> frames = test_support::toneFrames(22050, 0.5, {{440, amplitude}});
    const Bytes input = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1, frames);
    const Made made = prepareBytes(input, {wav::VideoStandard::Pal, 7819, false, true});
    ASSERT_EQ(made.track.outcome, prepare::Outcome::Prepared);
    const Bytes samples = samplesOf(made.track.wav);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
    // 126 steps either side of 128 and less than one of dither reach 1 to 255:
    // the clamp at 0 is never needed.
    EXPECT_GE(*low, 1);
    EXPECT_LE(*low, 4);
    EXPECT_GE(*high, 252);
    EXPECT_NEAR(test_support::amplitudeAt(test_support::channelOf(samples, 1, 0), 7819, 440), 126.0, 1.5);
  }
}

TEST(PrepareTrack, SilenceStaysAtTheZeroLineWithOnlyDither) {
  const Bytes input =
      test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, std::vector<float>(44100, 0.0f));
  const Made made = prepareBytes(input, {wav::VideoStandard::Pal, 5864, false, true});
  ASSERT_EQ(made.track.outcome, prepare::Outcome::Prepared);
  for (std::uint8_t sample : samplesOf(made.track.wav)) ASSERT_TRUE(sample >= 127 && sample <= 129);
}

// A tone quieter than the steps of 8 bits: rounding alone would turn the lower
// one into a flat line and the other into a square wave of the 8-bit steps next
// to the zero line, so the tone's level would be lost or its error would follow
// it, heard as distortion. With dither the bytes keep the tone's level on
// average, and what is left over is noise unrelated to the tone.
TEST(PrepareTrack, DitherKeepsATonesLevelBelowOneStepWithAnErrorThatDoesNotFollowIt) {
  constexpr int Rate = 7819;
  constexpr double Frequency = 250;
  constexpr double StepsPerFullScale = 128;
  for (const double steps : {0.4, 0.8}) {
    SCOPED_TRACE(steps);
    const std::vector<float> tone =
        test_support::toneFrames(Rate, 4.0, {{Frequency, steps / StepsPerFullScale}});
    const Bytes input = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_FLOAT, Rate, 1, tone);
    const Made made = prepareBytes(input, {wav::VideoStandard::Pal, Rate, false, false});
    ASSERT_EQ(made.track.outcome, prepare::Outcome::Prepared);
    const std::vector<double> output = test_support::channelOf(samplesOf(made.track.wav), 1, 0);
    ASSERT_EQ(output.size(), tone.size());
    EXPECT_NEAR(test_support::amplitudeAt(output, Rate, Frequency), steps, 0.05 * steps);
    // The correlation of the error with the tone.
    double errorTimesTone = 0;
    double errorSquared = 0;
    double toneSquared = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
      const double wanted = tone[i] * StepsPerFullScale;
      const double error = output[i] - wanted;
      errorTimesTone += error * wanted;
      errorSquared += error * error;
      toneSquared += wanted * wanted;
    }
    EXPECT_LT(std::abs(errorTimesTone) / std::sqrt(errorSquared * toneSquared), 0.05);
  }
}

TEST(PrepareTrack, WhatCannotBeDecodedOrReadSaysSo) {
  const Bytes garbage = {'n', 'o', ' ', 'a', 'u', 'd', 'i', 'o'};
  const Made undecodable = prepareBytes(garbage, {wav::VideoStandard::Pal, 7819, false, true});
  EXPECT_EQ(undecodable.track.outcome, prepare::Outcome::Undecodable);
  EXPECT_EQ(undecodable.track.reason, "Invalid data found when processing input");
  EXPECT_EQ(prepareBytes({}, {wav::VideoStandard::Pal, 7819, false, true}).track.outcome,
            prepare::Outcome::Undecodable);

  const Bytes input = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                                test_support::toneFrames(44100, 1.0, {{440, 0.5}}));
  MemoryReadableFile failing(input, 20000);
  EXPECT_EQ(prepare::prepareTrack(prepare::linkedAudioLibrary(), failing,
                                  {wav::VideoStandard::Pal, 7819, false, true}, nullptr)
                .outcome,
            prepare::Outcome::ReadFailed);
}

// A stop asked for before the track is done ends it between two blocks, with no
// track; one asked for before it starts, before its first block.
TEST(PrepareTrack, AStopEndsTheTrackBetweenBlocks) {
  const Bytes input = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                                test_support::toneFrames(44100, 3.0, {{440, 0.5}}));
  const prepare::Target target{wav::VideoStandard::Pal, 7819, false, true};
  std::stop_source stop;
  std::vector<int> percents;
  MemoryReadableFile file(input);
  const prepare::PreparedTrack stopped = prepare::prepareTrack(
      prepare::linkedAudioLibrary(), file, target,
      [&](int percent) {
        percents.push_back(percent);
        stop.request_stop();
      },
      stop.get_token());
  EXPECT_EQ(stopped.outcome, prepare::Outcome::Stopped);
  EXPECT_TRUE(stopped.wav.empty());
  EXPECT_EQ(percents.size(), 1u);

  MemoryReadableFile again(input);
  percents.clear();
  EXPECT_EQ(prepare::prepareTrack(
                prepare::linkedAudioLibrary(), again, target, [&](int percent) { percents.push_back(percent); },
                stop.get_token())
                .outcome,
            prepare::Outcome::Stopped);
  EXPECT_TRUE(percents.empty());
}

TEST(ProbeAudio, ReportsLengthRateAndChannelsAlsoForFilesUsedAsTheyAre) {
  const Bytes flac = test_support::encodeAudio(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2,
                                               test_support::toneFrames(48000, 0.5, {{1, 0}, {1, 0}}));
  MemoryReadableFile flacFile(flac);
  const prepare::Probe probed = prepare::probeAudio(prepare::linkedAudioLibrary(), flacFile);
  EXPECT_EQ(probed.outcome, prepare::Outcome::Prepared);
  EXPECT_EQ(probed.info.frames, 24000);
  EXPECT_EQ(probed.info.sampleRate, 48000);
  EXPECT_EQ(probed.info.channels, 2);

  const Bytes ready = test_support::wavFile({7867, 2, 8}, test_support::rampSamples(2 * 1000));
  MemoryReadableFile readyFile(ready);
  const prepare::Probe readyProbe = prepare::probeAudio(prepare::linkedAudioLibrary(), readyFile);
  EXPECT_EQ(readyProbe.info.frames, 1000);
  EXPECT_EQ(readyProbe.info.sampleRate, 7867);
}

// --- Lengths a header cannot tell, damaged files, the level of quiet tracks ---

// A FLAC file whose STREAMINFO claims `totalSamples` (36 bits): 0 as an encoder
// writing to a pipe leaves it, or far more than the file holds.
Bytes flacClaiming(Bytes flac, std::uint64_t totalSamples) {
  // "fLaC", the block header, then 10 bytes of block and frame sizes and 28 bits
  // of rate, channels and depth: the count is the low 4 bits of byte 21 and bytes 22 to 25.
  constexpr std::size_t CountStart = 21;
  flac[CountStart] = static_cast<std::uint8_t>((flac[CountStart] & 0xF0) | ((totalSamples >> 32) & 0x0F));
  for (std::size_t i = 0; i < 4; ++i)
    flac[CountStart + 1 + i] = static_cast<std::uint8_t>(totalSamples >> (8 * (3 - i)));
  return flac;
}

double rmsDecibels(const Bytes& samples) {
  double sum = 0;
  for (std::uint8_t sample : samples) sum += (sample - 128.0) * (sample - 128.0);
  return 20 * std::log10(std::sqrt(sum / static_cast<double>(samples.size())) / 128.0);
}

TEST(UnknownLength, AHeaderWithoutALengthOrWithTheLargestIsMeasuredByDecoding) {
  // Half a second at 8 kHz: the rate at which a claimed length once made the
  // reservation throw.
  const Bytes flac = test_support::encodeAudio(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 2,
                                               test_support::toneFrames(8000, 0.5, {{440, 0.5}, {440, 0.5}}));
  for (const std::uint64_t claimed : {std::uint64_t{0}, (std::uint64_t{1} << 36) - 1}) {
    SCOPED_TRACE(claimed);
    const Bytes input = flacClaiming(flac, claimed);
    MemoryReadableFile probed(input);
    const prepare::Probe probe = prepare::probeAudio(prepare::linkedAudioLibrary(), probed);
    EXPECT_EQ(probe.outcome, prepare::Outcome::Prepared);
    EXPECT_FALSE(probe.lengthKnown);
    EXPECT_EQ(probe.info.frames, 0);

    MemoryReadableFile measured(input);
    const prepare::Probe measure = prepare::measureAudio(prepare::linkedAudioLibrary(), measured, 1'000'000);
    EXPECT_EQ(measure.outcome, prepare::Outcome::Prepared);
    EXPECT_EQ(measure.info.frames, 4000);
    MemoryReadableFile limited(input);
    EXPECT_EQ(prepare::measureAudio(prepare::linkedAudioLibrary(), limited, 3999).outcome,
              prepare::Outcome::TooLong);

    const Made made = prepareBytes(input, {wav::VideoStandard::Pal, 11728, true, true, 11728});
    ASSERT_EQ(made.track.outcome, prepare::Outcome::Prepared) << made.track.reason;
    expectCanonical(made.track.wav, 11728, 2, 5864);
    EXPECT_FALSE(made.track.findings.damaged);
  }
}

TEST(UnknownLength, TheLargestCountsGiveTheLargestTrackInsteadOfOverflowing) {
  constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(prepare::outputFrames(Largest, 1, 15734), prepare::MaxFrames);
  EXPECT_EQ(prepare::outputFrames(Largest, 44100, 5864), prepare::MaxFrames);
  EXPECT_EQ(prepare::outputFrames(44100, 44100, 7819), 7819);
}

// Uniform noise of `peak` (of full scale), as a 16-bit file holds it: a
// dithered silent bounce at about 1.5 steps of 16 bits, or a quiet hiss.
std::vector<float> noiseFrames(int rate, double seconds, double peak) {
  std::vector<float> out(static_cast<std::size_t>(rate * seconds));
  std::uint32_t state = 12345;
  for (float& sample : out) {
    state = state * 1664525u + 1013904223u;
    sample = static_cast<float>(peak * (2.0 * (state >> 8) / double(1u << 24) - 1.0));
  }
  return out;
}

TEST(DamagedFile, ACutFlacKeepsWhatDecodedAndSaysWhereItBroke) {
  const Bytes flac = test_support::encodeAudio(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1,
                                               test_support::toneFrames(44100, 4.0, {{440, 0.3}}));
  const Made whole = prepareBytes(flac, {wav::VideoStandard::Pal, 7819, false, true});
  ASSERT_EQ(whole.track.outcome, prepare::Outcome::Prepared);
  EXPECT_FALSE(whole.track.findings.damaged);

  const Bytes cut(flac.begin(), flac.begin() + static_cast<std::ptrdiff_t>(flac.size() / 3));
  const Made made = prepareBytes(cut, {wav::VideoStandard::Pal, 7819, false, true});
  ASSERT_EQ(made.track.outcome, prepare::Outcome::Prepared) << made.track.reason;
  const prepare::Findings& found = made.track.findings;
  EXPECT_TRUE(found.damaged);
  EXPECT_DOUBLE_EQ(found.expectedSeconds, 4.0);
  EXPECT_GT(found.brokeAtSeconds, 0.5);
  EXPECT_LT(found.brokeAtSeconds, 2.5);
  // The track holds what decoded, at the target rate.
  const auto frames = static_cast<double>(made.track.wav.size() - HeaderSize);
  EXPECT_NEAR(frames / 7819, found.brokeAtSeconds, 0.01);
}

// Where a frame of `flac` begins after `from`: its sync code (0xFFF8, fixed
// block size). Noise may hold the same two bytes now and then.
std::size_t nextFrame(const Bytes& flac, std::size_t from) {
  for (std::size_t i = from; i + 1 < flac.size(); ++i) {
    if (flac[i] == 0xFF && flac[i + 1] == 0xF8) return i;
  }
  return flac.size();
}

// A FLAC written into a pipe has no length in its header, so nothing tells a
// cut but the decoder: it loses sync where the cut falls among a frame's
// samples, and a frame whose own header was cut is left over after the frame
// before, which only that frame's CRC tells. Either way the track holds what decoded and is told as cut short;
// the survey's measure gives the same length, and a cut before the first frame
// is no track at all.
TEST(DamagedFile, ACutFlacWithoutALengthIsToldWhereverTheCutFalls) {
  const Bytes flac = flacClaiming(test_support::encodeAudio(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2,
                                                            noiseFrames(44100, 2.0, 0.5)),
                                  0);
  const prepare::Target target{wav::VideoStandard::Pal, 7819, true, true};
  const Made whole = prepareBytes(flac, target);
  ASSERT_EQ(whole.track.outcome, prepare::Outcome::Prepared) << whole.track.reason;
  EXPECT_FALSE(whole.track.findings.damaged);

  const std::size_t firstFrame = nextFrame(flac, 4);
  std::vector<std::size_t> cuts;
  for (std::size_t frame = nextFrame(flac, firstFrame + 1); frame < flac.size() && cuts.size() < 24;
       frame = nextFrame(flac, frame + 1)) {
    // In the frame's header, just past it, and among its samples. A cut before
    // its second byte leaves whole frames, a shorter FLAC as far as the decoder
    // can tell.
    for (std::size_t into : {2, 4, 5, 6, 16, 1000}) cuts.push_back(frame + into);
  }
  std::set<std::string> reasons;
  for (const std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const Bytes input(flac.begin(), flac.begin() + static_cast<std::ptrdiff_t>(cut));
    const Made made = prepareBytes(input, target);
    ASSERT_EQ(made.track.outcome, prepare::Outcome::Prepared) << made.track.reason;
    const prepare::Findings& found = made.track.findings;
    EXPECT_TRUE(found.damaged);
    EXPECT_EQ(found.expectedSeconds, 0);
    EXPECT_GT(found.brokeAtSeconds, 0);
    EXPECT_LT(found.brokeAtSeconds, 2.0);
    EXPECT_FALSE(found.damageReason.empty());
    reasons.insert(found.damageReason);
    const auto frames = static_cast<double>(made.track.wav.size() - HeaderSize) / 2;
    EXPECT_NEAR(frames / 7819, found.brokeAtSeconds, 0.001);

    MemoryReadableFile measured(input);
    const prepare::Probe measure = prepare::measureAudio(prepare::linkedAudioLibrary(), measured, 1'000'000);
    EXPECT_EQ(measure.outcome, prepare::Outcome::Prepared);
    EXPECT_DOUBLE_EQ(static_cast<double>(measure.info.frames) / 44100, found.brokeAtSeconds);
  }
  // Both ways the decoder shows it, in its own words.
  EXPECT_EQ(reasons, (std::set<std::string>{"invalid residual", "The stream ends inside a frame."}));

  const Bytes beforeTheFirstFrame(flac.begin(), flac.begin() + static_cast<std::ptrdiff_t>(firstFrame + 10));
  MemoryReadableFile measured(beforeTheFirstFrame);
  const prepare::Probe measure = prepare::measureAudio(prepare::linkedAudioLibrary(), measured, 1'000'000);
  EXPECT_EQ(measure.outcome, prepare::Outcome::Undecodable);
  EXPECT_FALSE(measure.reason.empty());
  const Made none = prepareBytes(beforeTheFirstFrame, target);
  EXPECT_EQ(none.track.outcome, prepare::Outcome::Undecodable);
  EXPECT_EQ(none.track.reason, measure.reason);
}

// A FLAC of no sound is its metadata alone, which is no damage: the file is
// there whole, it just holds nothing. Bytes after that metadata that give no
// frame are a cut one.
TEST(DamagedFile, AFlacOfOnlyMetadataHoldsNoSoundAndIsNotDamaged) {
  // As libFLAC writes it for no samples: the marker and STREAMINFO alone, the
  // last block, 44100 Hz, 2 channels, 16 bits, no length, the MD5 of nothing.
  const Bytes empty = {'f',  'L',  'a',  'C',  0x80, 0x00, 0x00, 0x22, 0x10, 0x00, 0x10, 0x00,
                       0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x0a, 0xc4, 0x42, 0xf0, 0x00, 0x00,
                       0x00, 0x00, 0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04, 0xe9, 0x80,
                       0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
  MemoryReadableFile probed(empty);
  const prepare::Probe probe = prepare::probeAudio(prepare::linkedAudioLibrary(), probed);
  EXPECT_EQ(probe.outcome, prepare::Outcome::Prepared) << probe.reason;
  MemoryReadableFile measured(empty);
  const prepare::Probe measure = prepare::measureAudio(prepare::linkedAudioLibrary(), measured, 1'000'000);
  EXPECT_EQ(measure.outcome, prepare::Outcome::Prepared) << measure.reason;
  EXPECT_EQ(measure.info.frames, 0);

  Bytes trailed = empty;
  trailed.insert(trailed.end(), {0xff, 0xf8, 0x69});
  MemoryReadableFile cut(trailed);
  EXPECT_EQ(prepare::probeAudio(prepare::linkedAudioLibrary(), cut).outcome, prepare::Outcome::Undecodable);
}

// A FLAC cut inside its metadata is a FLAC all the same, with no audio: the
// probe says so in the decoder's words where it has any, and so do measuring
// and preparing it.
TEST(DamagedFile, AFlacCutInsideItsMetadataIsUndecodableForTheDecodersReason) {
  const Bytes flac = test_support::encodeAudio(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2,
                                               noiseFrames(44100, 0.5, 0.5));
  const std::size_t firstFrame = nextFrame(flac, 4);
  struct Case {
    std::size_t bytes;
    const char* reason;
  };
  // "fLaC" and STREAMINFO take 42 bytes; libsndfile writes a comment block after
  // it. FFmpeg does not take a STREAMINFO cut short for FLAC at all, and stops
  // at the end of the file anywhere later in the header.
  const Case cases[] = {
      {20, "Invalid data found when processing input"},
      {41, "The file ends inside its header."},
      {42, "Invalid data found when processing input"},
      {60, "The file ends inside its header."},
      {firstFrame - 1, "The file ends inside its header."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    ASSERT_LT(c.bytes, firstFrame);
    const Bytes cut(flac.begin(), flac.begin() + static_cast<std::ptrdiff_t>(c.bytes));
    MemoryReadableFile probed(cut);
    const prepare::Probe probe = prepare::probeAudio(prepare::linkedAudioLibrary(), probed);
    EXPECT_EQ(probe.outcome, prepare::Outcome::Undecodable);
    EXPECT_EQ(probe.reason, c.reason);
    EXPECT_FALSE(probe.notAudio);
    MemoryReadableFile measured(cut);
    const prepare::Probe measure = prepare::measureAudio(prepare::linkedAudioLibrary(), measured, 1'000'000);
    EXPECT_EQ(measure.outcome, prepare::Outcome::Undecodable);
    EXPECT_EQ(measure.reason, c.reason);
    const Made made = prepareBytes(cut, {wav::VideoStandard::Pal, 7819, false, true});
    EXPECT_EQ(made.track.outcome, prepare::Outcome::Undecodable);
    EXPECT_EQ(made.track.reason, c.reason);
  }
}

TEST(GainCeiling, NoiseFloorsStayQuietWhileAQuietToneStillReachesFullScale) {
  constexpr double FullScaleSteps = 126;
  struct Case {
    const char* what;
    std::vector<float> frames;
    bool nearlySilent;
  };
  const Case cases[] = {
      // About -90 dBFS RMS, as a 16-bit bounce of silence with dither.
      {"dithered silence", noiseFrames(44100, 2.0, 1.5 / 32768), true},
      {"noise at -85 dBFS RMS", noiseFrames(44100, 2.0, std::pow(10.0, -85 / 20.0) * std::sqrt(3.0)), true},
      {"a sine at -30 dBFS", test_support::toneFrames(44100, 2.0, {{440, std::pow(10.0, -30 / 20.0)}}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes input = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, c.frames);
    const Made made = prepareBytes(input, {wav::VideoStandard::Pal, 7819, false, true});
    ASSERT_EQ(made.track.outcome, prepare::Outcome::Prepared);
    const Bytes samples = samplesOf(made.track.wav);
    EXPECT_EQ(made.track.findings.nearlySilent, c.nearlySilent);
    if (c.nearlySilent) {
      EXPECT_LT(rmsDecibels(samples), -40.0);
      EXPECT_LT(made.track.findings.peakDecibels, -prepare::MaxGainDecibels);
    } else {
      EXPECT_NEAR(test_support::amplitudeAt(test_support::channelOf(samples, 1, 0), 7819, 440),
                  FullScaleSteps, 1.5);
    }
  }
}

TEST(MonoMix, ChannelsThatCancelAreToldAndOthersAreNot) {
  struct Case {
    const char* what;
    std::vector<Tone> channels;
    int rate;
    bool outOfPhase;
  };
  // A sine against its inverse: toneFrames of a negative amplitude.
  const Case cases[] = {
      {"out of phase", {{440, 0.5}, {440, -0.5}}, 15638, true},
      {"out of phase, kept stereo", {{440, 0.5}, {440, -0.5}}, 11728, false},
      {"in phase", {{440, 0.5}, {440, 0.5}}, 15638, false},
      {"one channel silent", {{440, 0.5}, {0, 0}}, 15638, false},
      {"two tones", {{440, 0.5}, {1000, 0.5}}, 15638, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes input = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                                  test_support::toneFrames(44100, 1.0, c.channels));
    const Made made = prepareBytes(input, {wav::VideoStandard::Pal, c.rate, true, true});
    ASSERT_EQ(made.track.outcome, prepare::Outcome::Prepared);
    EXPECT_EQ(made.track.findings.outOfPhase, c.outOfPhase);
    if (c.outOfPhase) {
      EXPECT_GT(made.track.findings.mixDecibels, 40);
    }
  }
}

}  // namespace
