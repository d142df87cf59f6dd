// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "prepare/linked_audio_library.h"
#include "planning/plan_answers.h"
#include "prepare/prepare_options.h"
#include "reu/image_reading.h"
#include "run/run_flow.h"
#include "support/audio_files.h"
#include "support/fake_terminal.h"
#include "support/memory_files.h"
#include "support/wav_files.h"
#include "wav/wav_format.h"

namespace {

using test_support::FakeTerminal;
using test_support::trimmedRow;
using testing_support::Bytes;
using testing_support::MemoryFileSystem;

const std::string Down(console::KeyDown);
const std::string Left(console::KeyLeft);
const std::string Enter(console::KeyEnter);

constexpr std::size_t DataStart = 704;
constexpr std::size_t WavHeaderSize = 44;

struct Outcome {
  run::ExitStatus status;
  console::Screen screen;
  std::vector<std::string> advice;
  std::vector<console::Screen> screensAtKeys;
};

Outcome runOn(FakeTerminal& terminal, MemoryFileSystem& files, const std::vector<std::string>& arguments,
              std::optional<prepare::Options> options, const run::RunAnswers& answers = {}) {
  const prepare::AudioLibrary audio = prepare::linkedAudioLibrary();
  if (options) options->audio = &audio;
  console::Console console(terminal);
  run::RunOutcome outcome = run::runConverter(arguments, console, files, options, answers);
  return {outcome.status, console.screen(), std::move(outcome.advice), terminal.screensAtKeys};
}

Outcome runWith(MemoryFileSystem& files, const std::vector<std::string>& arguments,
                std::vector<std::string> keys, std::optional<prepare::Options> options,
                const run::RunAnswers& answers = {}) {
  FakeTerminal terminal(std::move(keys));
  return runOn(terminal, files, arguments, std::move(options), answers);
}

bool screenHolds(const console::Screen& screen, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (trimmedRow(screen, row).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(PrepareRun, SixteenBitWavAndTwentyFourBitFlacBecomeMonoTracksAtTheAskedRate) {
  MemoryFileSystem files;
  // Stereo with the tone louder on the left: mixed, then normalized to 126 steps.
  files.files["/m/01 Sine.wav"] =
      test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                test_support::toneFrames(44100, 1.0, {{1000, 0.6}, {1000, 0.2}}));
  files.files["/m/Song.flac"] = test_support::encodeAudio(
      SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, test_support::toneFrames(48000, 0.5, {{2500, 0.25}}));
  prepare::Options options;
  options.rate = 7819;
  options.keepFolder = "/k";
  // Both tracks at 8 bits, the linear FPGASID table: the image holds each sample
  // with its top bit flipped, so the prepared samples can be read back from it.
  const Outcome outcome = runWith(files, {"/m/01 Sine.wav", "/m/Song.flac"}, {Enter, "3", "x"}, options);
  ASSERT_EQ(outcome.status, run::ExitStatus::Success);
  ASSERT_EQ(files.images.count("/m/TUNEKITE_FPGA.reu"), 1u);
  const Bytes& image = files.images["/m/TUNEKITE_FPGA.reu"].bytes;
  EXPECT_TRUE(screenHolds(outcome.screen, "01 Sine"));
  EXPECT_TRUE(screenHolds(outcome.screen, "02 Song"));

  struct Track {
    const char* kept;
    std::size_t frames;
    double frequency;
  };
  const Track tracks[] = {{"/k/01 Sine_7819.wav", 7819, 1000}, {"/k/Song_7819.wav", 3910, 2500}};
  std::size_t offset = DataStart;
  for (const Track& track : tracks) {
    SCOPED_TRACE(track.kept);
    std::vector<std::uint8_t> samples(image.begin() + static_cast<std::ptrdiff_t>(offset),
                                      image.begin() + static_cast<std::ptrdiff_t>(offset + track.frames));
    for (std::uint8_t& sample : samples) sample ^= 0x80;
    offset += track.frames;
    const std::vector<double> signal = test_support::channelOf(samples, 1, 0);
    EXPECT_EQ(test_support::dominantFrequency(signal, 7819), track.frequency);
    EXPECT_NEAR(test_support::amplitudeAt(signal, 7819, track.frequency), 126.0, 1.5);

    // The kept copy is the very track the image was made from.
    ASSERT_EQ(files.images.count(track.kept), 1u);
    const MemoryFileSystem::Image& kept = files.images[track.kept];
    EXPECT_TRUE(kept.committed);
    ASSERT_EQ(kept.bytes.size(), WavHeaderSize + wav::paddedDataSize(track.frames));  // with its pad byte
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), kept.bytes.begin() + WavHeaderSize));
  }
}

TEST(PrepareRun, WindowsPathsKeepTheirFolderAndFileName) {
  MemoryFileSystem files;
  files.separators = "\\/:";
  files.files["Z:\\m x\\Pad.wav"] = test_support::encodeAudio(
      SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, test_support::toneFrames(44100, 0.5, {{440, 0.5}}));
  const Outcome outcome = runWith(files, {"Z:\\m x\\Pad.wav"}, {Enter, "1", "x"}, prepare::Options{});

  EXPECT_EQ(outcome.status, run::ExitStatus::Success);
  EXPECT_TRUE(files.images["Z:\\m x\\TUNEKITE_6581.reu"].committed);
  EXPECT_TRUE(screenHolds(outcome.screen, "01 Pad "));
}

TEST(PrepareRun, ReadyFilesGiveTheImageOfARunWithoutTheOption) {
  MemoryFileSystem plain;
  plain.files["/m/01 Intro.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(7819 * 2));
  plain.files["/m/Outro.wav"] =
      test_support::wavFile({7819, 1, 8}, test_support::rampSamples(7819 * 3 + 1, 7));
  MemoryFileSystem prepared = plain;
  const std::vector<std::string> dropped = {"/m/01 Intro.wav", "/m/Outro.wav"};
  const std::vector<std::string> keys = {Down, Left, Enter, "1", "x"};

  ASSERT_EQ(runWith(plain, dropped, keys, std::nullopt).status, run::ExitStatus::Success);
  prepare::Options options;
  options.keepFolder = "/k";
  ASSERT_EQ(runWith(prepared, dropped, keys, options).status, run::ExitStatus::Success);
  EXPECT_EQ(prepared.images["/m/TUNEKITE_6581.reu"].bytes, plain.images["/m/TUNEKITE_6581.reu"].bytes);
  EXPECT_EQ(prepared.images["/k/01 Intro_7819.wav"].bytes, plain.files["/m/01 Intro.wav"]);
  EXPECT_EQ(prepared.images["/k/Outro_7819.wav"].bytes, plain.files["/m/Outro.wav"]);

  // Kept into their own folder, ready files named as their copies would be are
  // left alone rather than replaced by themselves.
  MemoryFileSystem own;
  own.files["/m/A_7819.wav"] = plain.files["/m/01 Intro.wav"];
  options.keepFolder = "/m";
  ASSERT_EQ(runWith(own, {"/m/A_7819.wav"}, {Enter, "1", "x"}, options).status, run::ExitStatus::Success);
  EXPECT_EQ(own.images.count("/m/A_7819.wav"), 0u);
}

// Ready tracks of their own rates and channels beside audio that needs
// preparing: the ready ones stay exactly as they are, the others get one rate,
// and from the header on every prompt shows the screen of a plain run on the
// kept tracks under the names of the dropped files.
TEST(PrepareRun, AfterPreparingTheDialogueIsThatOfTheReadyFiles) {
  MemoryFileSystem files;
  files.files["/m/01 Sine.wav"] =
      test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                test_support::toneFrames(44100, 0.5, {{1000, 0.6}, {1000, 0.2}}));
  files.files["/m/Song.flac"] = test_support::encodeAudio(
      SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, test_support::toneFrames(48000, 0.3, {{2500, 0.25}}));
  files.files["/m/Pad.wav"] = test_support::wavFile({11728, 2, 8}, test_support::rampSamples(2 * 3000));
  files.files["/m/Bass.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(4001, 9));
  const std::vector<std::string> dropped = {"/m/01 Sine.wav", "/m/Song.flac", "/m/Pad.wav", "/m/Bass.wav"};
  const std::vector<std::string> keys = {Down, Down, Down, Left, Enter, "4", "1", "x"};
  prepare::Options options;
  options.keepFolder = "/k";
  const Outcome prepared = runWith(files, dropped, keys, options);
  ASSERT_EQ(prepared.status, run::ExitStatus::Success);

  // The rate of the prepared tracks is the lowest that holds their own rates.
  const std::pair<const char*, const char*> kept[] = {{"/k/01 Sine_15638.wav", "/p/01 Sine.wav"},
                                                      {"/k/Song_15638.wav", "/p/Song.wav"},
                                                      {"/k/Pad_11728.wav", "/p/Pad.wav"},
                                                      {"/k/Bass_7819.wav", "/p/Bass.wav"}};
  MemoryFileSystem plain;
  for (const auto& [copy, renamed] : kept) {
    ASSERT_EQ(files.images.count(copy), 1u) << copy;
    plain.files[renamed] = files.images[copy].bytes;
  }
  // Ready files stay byte for byte: stereo without --stereo, 7819 Hz beside 44.1 kHz.
  EXPECT_EQ(plain.files["/p/Pad.wav"], files.files["/m/Pad.wav"]);
  EXPECT_EQ(plain.files["/p/Bass.wav"], files.files["/m/Bass.wav"]);

  const Outcome ready =
      runWith(plain, {"/p/01 Sine.wav", "/p/Song.wav", "/p/Pad.wav", "/p/Bass.wav"}, keys, std::nullopt);
  ASSERT_EQ(ready.status, run::ExitStatus::Success);
  ASSERT_EQ(prepared.screensAtKeys.size(), ready.screensAtKeys.size());
  for (std::size_t key = 0; key < ready.screensAtKeys.size(); ++key) {
    for (int row = 1; row <= console::ScreenRows; ++row) {
      EXPECT_EQ(trimmedRow(prepared.screensAtKeys[key], row), trimmedRow(ready.screensAtKeys[key], row))
          << "key " << key << ", row " << row;
    }
  }
  EXPECT_EQ(files.images["/m/TUNEKITE_6581-8580.reu"].bytes, plain.images["/p/TUNEKITE_6581-8580.reu"].bytes);
}

// A person who types while the tracks are prepared answers nothing: the first
// prompt waits for a key typed after it appeared.
TEST(PrepareRun, KeysTypedWhilePreparingAreDropped) {
  MemoryFileSystem files;
  files.files["/m/a.wav"] = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                                      test_support::toneFrames(44100, 0.5, {{440, 0.5}}));
  FakeTerminal terminal({Enter, "1", "x"});
  terminal.typedAhead = {Enter, "2"};
  const Outcome outcome = runOn(terminal, files, {"/m/a.wav"}, prepare::Options{});
  ASSERT_EQ(outcome.status, run::ExitStatus::Success);
  EXPECT_EQ(files.images.count("/m/TUNEKITE_6581.reu"), 1u);
  EXPECT_EQ(files.images.count("/m/TUNEKITE_8580.reu"), 0u);
}

// Once read, a track is the one the image gets, whatever happens to its file.
TEST(PrepareRun, AReadyFileDeletedDuringTheDialogueStillGivesItsTrack) {
  struct DeletingTerminal : FakeTerminal {
    using FakeTerminal::FakeTerminal;
    std::optional<std::string> readKey(std::chrono::milliseconds wait) override {
      if (files) files->files.clear();
      return FakeTerminal::readKey(wait);
    }
    MemoryFileSystem* files = nullptr;
  };
  MemoryFileSystem plain;
  plain.files["/m/a.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(5000, 3));
  plain.files["/m/b.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(6000, 5));
  MemoryFileSystem files = plain;
  ASSERT_EQ(runWith(plain, {"/m/a.wav", "/m/b.wav"}, {Enter, "3", "x"}, std::nullopt).status,
            run::ExitStatus::Success);
  DeletingTerminal terminal(std::vector<std::string>{Enter, "3", "x"});
  terminal.files = &files;
  ASSERT_EQ(runOn(terminal, files, {"/m/a.wav", "/m/b.wav"}, prepare::Options{}).status,
            run::ExitStatus::Success);
  EXPECT_TRUE(terminal.failures.empty());
  EXPECT_EQ(files.images["/m/TUNEKITE_FPGA.reu"].bytes, plain.images["/m/TUNEKITE_FPGA.reu"].bytes);
}

// Two inputs of one name from two folders, each prepared from its own folder,
// and a dropped file that already has the name a copy would get: every copy
// gets a name of its own, and no input is replaced.
TEST(PrepareRun, TracksComeFromTheirOwnFoldersAndKeptCopiesNeverReplaceAnother) {
  MemoryFileSystem files;
  auto tone = [](double seconds) {
    return test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                     test_support::toneFrames(44100, seconds, {{440, 0.5}}));
  };
  files.files["/m/Song.wav"] = tone(0.2);
  files.files["/n/Song.wav"] = tone(0.3);
  files.files["/k/Pad_7819.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(800));
  files.files["/m/Pad.wav"] = tone(0.1);
  prepare::Options options;
  options.rate = 7819;
  options.keepFolder = "/k";
  const Outcome outcome = runWith(files, {"/m/Song.wav", "/n/Song.wav", "/k/Pad_7819.wav", "/m/Pad.wav"},
                                  {Enter, "1", "x"}, options);
  ASSERT_EQ(outcome.status, run::ExitStatus::Success);
  const std::pair<const char*, std::size_t> kept[] = {{"/k/Song_7819.wav", 1564},
                                                      {"/k/Song_7819_2.wav", 2346},
                                                      {"/k/Pad_7819_7819.wav", 800},
                                                      {"/k/Pad_7819_2.wav", 782}};
  for (const auto& [path, samples] : kept) {
    SCOPED_TRACE(path);
    ASSERT_EQ(files.images.count(path), 1u);
    EXPECT_TRUE(files.images[path].committed);
    EXPECT_EQ(files.images[path].bytes.size(), WavHeaderSize + samples);
  }
  EXPECT_EQ(files.images.count("/k/Pad_7819.wav"), 0u);
  EXPECT_EQ(files.images.size(), 5u);  // the four copies and the image
}

// An Ogg page of nothing: a container the decoder knows, holding nothing it can decode.
const Bytes EmptyOggPage = {'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0};

TEST(PrepareRun, AFileThatCannotBeDecodedIsLeftOutAndTheImageLacksIt) {
  // Every file is looked at before the first is prepared, also with a rate given.
  for (const std::optional<int> rate : {std::optional<int>(7819), std::optional<int>()}) {
    MemoryFileSystem files;
    files.files["/m/a.wav"] = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                                        test_support::toneFrames(44100, 0.2, {{440, 0.5}}));
    files.files["/m/b.ogg"] = EmptyOggPage;
    prepare::Options options;
    options.rate = rate;
    options.keepFolder = "/k";
    const Outcome outcome = runWith(files, {"/m/b.ogg", "/m/a.wav"}, {Enter, "1", "x"}, options);
    EXPECT_EQ(outcome.status, run::ExitStatus::ImageWrittenAfterFailure);
    EXPECT_EQ(outcome.advice, (std::vector<std::string>{"/m/b.ogg was left out: it could not be decoded "
                                                        "(File contains data in an unimplemented format.)"}));
    EXPECT_TRUE(files.images["/m/TUNEKITE_6581.reu"].committed);
    ASSERT_FALSE(outcome.screensAtKeys.empty());
    EXPECT_TRUE(screenHolds(outcome.screensAtKeys.front(), "01 a "));
    EXPECT_EQ(files.images.size(), 2u);  // the image and a's copy
  }
}

// With no file left to make a track of, the run is refused before anything is
// written, the first file left out on the screen and every one on standard error.
TEST(PrepareRun, WithNothingLeftTheRunIsRefusedSayingWhy) {
  MemoryFileSystem files;
  files.files["/m/b.ogg"] = EmptyOggPage;
  files.files["/m/Notizen.txt"] = Bytes{'E', 'i', 'n', 'k', 'a', 'u', 'f', '\n'};
  files.files["/m/leer.wav"] = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, {});
  prepare::Options options;
  options.keepFolder = "/k";
  const Outcome outcome = runWith(files, {"/m/b.ogg", "/m/Notizen.txt", "/m/leer.wav"}, {"x"}, options);
  EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
  const std::vector<std::string> rows = {"Fehler: Datei kann nicht dekodiert werden:",
                                         "b.ogg",
                                         "Grund: File contains data in an unimplemented format.",
                                         "",
                                         "Es ist ein Fehler beim Lesen der Wave-Datei aufgetreten !",
                                         ""};
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(trimmedRow(outcome.screen, 3 + static_cast<int>(i)), rows[i]);
  EXPECT_EQ(
      outcome.advice,
      (std::vector<std::string>{
          "/m/b.ogg was left out: it could not be decoded (File contains data in an unimplemented format.)",
          "/m/Notizen.txt was left out: it is not audio (Invalid data found when processing input)",
          "/m/leer.wav was left out: it holds no sound; it decodes to nothing",
          "no file could be made into a track"}));
  EXPECT_TRUE(files.images.empty());
}

// A WAV file of any length whose samples are all zero, made up as it is read;
// it counts the bytes read.
class SilentFile : public fileio::ReadableFile {
 public:
  SilentFile(Bytes header, std::uint64_t dataBytes, std::uint64_t& bytesRead)
      : header_(std::move(header)), length_(header_.size() + dataBytes), bytesRead_(bytesRead) {}
  std::uint64_t length() const override { return length_; }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    if (offset >= length_) return 0;
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), length_ - offset));
    for (std::size_t i = 0; i < count; ++i) {
      into[i] = offset + i < header_.size() ? header_[static_cast<std::size_t>(offset + i)] : 0;
    }
    bytesRead_ += count;
    return count;
  }

 private:
  Bytes header_;
  std::uint64_t length_;
  std::uint64_t& bytesRead_;
};

// Three hours of 48 kHz 16-bit stereo: over 31 MB even at 5864 Hz mono packed
// to 4 bits, so the budget would refuse it after all the decoding.
constexpr std::uint32_t ThreeHourDataBytes = 48000u * 3u * 3600u * 4u;

TEST(PrepareRun, TracksFarTooLongAreRefusedBeforeDecodingAsTheBudgetWould) {
  constexpr std::uint32_t DataBytes = ThreeHourDataBytes;
  Bytes header = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, {});
  wav::writeU32(header, wav::DataSizeOffset, DataBytes);
  wav::writeU32(header, wav::RiffSizeOffset, wav::RiffSizeWithoutData + DataBytes);
  struct ThreeHourFiles : MemoryFileSystem {
    Bytes header;
    std::uint64_t bytesRead = 0;
    fileio::Opened<fileio::ReadableFile> openForReading(const std::string& path) override {
      if (path != "/m/long.wav") return MemoryFileSystem::openForReading(path);
      return std::make_unique<SilentFile>(header, ThreeHourDataBytes, bytesRead);
    }
  } files;
  files.header = header;
  const Outcome outcome = runWith(files, {"/m/long.wav"}, {"x"}, prepare::Options{});
  EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
  EXPECT_EQ(trimmedRow(outcome.screen, 1),
            "Gewaehlte wav-Datei(en) sind zu lang, Konvertierung nicht moeglich.");
  EXPECT_EQ(trimmedRow(outcome.screen, 2), "Bitte weniger bzw. kuerzere wav-Datei(en) waehlen.");
  EXPECT_LT(files.bytesRead, 1'000'000u);
  EXPECT_TRUE(files.images.empty());
}

// Two minutes of 48 kHz 16-bit stereo: 23 MB to read when decoded.
constexpr std::uint32_t TwoMinuteDataBytes = 48000u * 120u * 4u;

// Answers that the tracks' channels and rates decide against are refused once
// the rate is chosen, before a track is decoded: a stereo track at 4 bits, a
// two-chip format on a mono track, a format for a track that will not be there.
TEST(PrepareRun, AnswersTheTracksCannotTakeAreRefusedBeforeDecoding) {
  Bytes header = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, {});
  wav::writeU32(header, wav::DataSizeOffset, TwoMinuteDataBytes);
  wav::writeU32(header, wav::RiffSizeOffset, wav::RiffSizeWithoutData + TwoMinuteDataBytes);
  planning::PlanAnswers stereoPacked;
  stereoPacked.packedTracks = std::vector<int>{1};
  planning::PlanAnswers twoChips;
  twoChips.formatForAll = wav::ChipFormat::Sid6581And8580;
  planning::PlanAnswers secondTrack;
  secondTrack.formatByTrack = {{2, wav::ChipFormat::Sid8580, wav::MahoneyResolution::Levels256}};
  struct Case {
    const char* name;
    bool stereo;
    planning::PlanAnswers answers;
    const char* line;
  };
  const Case cases[] = {
      {"stereo at 4 bits", true, stereoPacked, "--4bit 1: track 1 is stereo, which stays at 8 bits"},
      {"two chips on a mono track", false, twoChips,
       "--format 6581+8580: no track is stereo; the two-chip formats are offered only with a stereo track"},
      {"a track that is not there", true, secondTrack,
       "--format 2=8580: there is no track 2; the image gets 1 track"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct LongFiles : MemoryFileSystem {
      Bytes header;
      std::uint64_t bytesRead = 0;
      fileio::Opened<fileio::ReadableFile> openForReading(const std::string& path) override {
        if (path != "/m/long.wav") return MemoryFileSystem::openForReading(path);
        return std::make_unique<SilentFile>(header, TwoMinuteDataBytes, bytesRead);
      }
    } files;
    files.header = header;
    run::RunAnswers answers;
    answers.plan = c.answers;
    const prepare::AudioLibrary audio = prepare::linkedAudioLibrary();
    prepare::Options options;
    options.audio = &audio;
    options.rate = 7819;
    options.stereo = c.stereo;
    FakeTerminal terminal({"x"});
    console::Console console(terminal);
    const run::RunOutcome outcome = run::runConverter({"/m/long.wav"}, console, files, options, answers);

    EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
    EXPECT_NE(std::find(outcome.advice.begin(), outcome.advice.end(), c.line), outcome.advice.end());
    EXPECT_LT(files.bytesRead, 1'000'000u);
    EXPECT_TRUE(files.images.empty());
  }
}

TEST(PrepareRun, TracksTooLongAtTheAskedRateAreToldWhereTheyFit) {
  // 23 minutes of 48 kHz 16-bit stereo: 21.6 MB at 15638 Hz, 16.2 MB at 11728 Hz.
  constexpr std::uint32_t DataBytes = 48000u * 23u * 60u * 4u;
  struct Case {
    std::optional<int> rate;
    std::uint32_t dataBytes;
    std::string advice;
  };
  const Case cases[] = {
      {15638, DataBytes,
       "the tracks play 23:00 and need 21,580,440 bytes at 15638 Hz; the image holds 16,776,512. They fit at "
       "11728 Hz: give --rate 11728, or leave --rate out"},
      {std::nullopt, ThreeHourDataBytes,
       "the tracks play 180:00 and need 31,665,600 bytes at 5864 Hz; the image holds 16,776,512. They fit at "
       "no rate, even with 4 bits: choose fewer or shorter files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.advice);
    Bytes header = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, {});
    wav::writeU32(header, wav::DataSizeOffset, c.dataBytes);
    wav::writeU32(header, wav::RiffSizeOffset, wav::RiffSizeWithoutData + c.dataBytes);
    struct LongFiles : MemoryFileSystem {
      Bytes header;
      std::uint32_t dataBytes = 0;
      std::uint64_t bytesRead = 0;
      fileio::Opened<fileio::ReadableFile> openForReading(const std::string&) override {
        return std::make_unique<SilentFile>(header, dataBytes, bytesRead);
      }
    } files;
    files.header = header;
    files.dataBytes = c.dataBytes;
    prepare::Options options;
    options.rate = c.rate;
    const Outcome outcome = runWith(files, {"/m/long.wav"}, {"x"}, options);
    EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
    EXPECT_EQ(trimmedRow(outcome.screen, 1),
              "Gewaehlte wav-Datei(en) sind zu lang, Konvertierung nicht moeglich.");
    EXPECT_EQ(outcome.advice, std::vector<std::string>{c.advice});
  }
}

// Records the progress lines of every frame the dialogue shows.
class ProgressTerminal : public FakeTerminal {
 public:
  using FakeTerminal::FakeTerminal;
  void show(const console::Screen& screen, bool force) override {
    FakeTerminal::show(screen, force);
    for (int row = 3; row <= 24; ++row) {
      const std::string line = trimmedRow(screen, row);
      if (line.rfind("bereite Track", 0) == 0 && (lines.empty() || lines.back() != line))
        lines.push_back(line);
    }
  }
  std::vector<std::string> lines;
};

TEST(PrepareRun, EachTrackShowsItsProgressLineBeforeTheSummaryLines) {
  MemoryFileSystem files;
  files.files["/m/a.wav"] = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                                      test_support::toneFrames(44100, 3.0, {{440, 0.5}}));
  files.files["/m/b.wav"] = test_support::wavFile({15638, 1, 8}, test_support::rampSamples(1000));
  const prepare::AudioLibrary audio = prepare::linkedAudioLibrary();
  prepare::Options options;
  options.audio = &audio;
  ProgressTerminal terminal(std::vector<std::string>{Enter, "1", "x"});
  console::Console console(terminal);
  ASSERT_EQ(run::runConverter({"/m/a.wav", "/m/b.wav"}, console, files, options).status,
            run::ExitStatus::Success);
  // Percent by percent as the blocks are decoded, the ready file at once, each
  // line naming its file from column 33.
  ASSERT_GE(terminal.lines.size(), 4u);
  int shown = -1;
  for (std::size_t i = 0; i + 1 < terminal.lines.size(); ++i) {
    const std::string& line = terminal.lines[i];
    ASSERT_EQ(line.substr(0, 24), "bereite Track 1 vor ... ");
    const int percent = std::stoi(line.substr(24));
    EXPECT_GT(percent, shown);
    const std::string percentText = std::to_string(percent) + " %";
    EXPECT_EQ(line.substr(24, 8), percentText + std::string(8 - percentText.size(), ' '));
    EXPECT_EQ(line.substr(32), "a.wav");
    shown = percent;
  }
  EXPECT_EQ(shown, 100);
  EXPECT_EQ(terminal.lines.back(), "bereite Track 2 vor ... 100 %   b.wav");
}

// Where a kept copy lands: the name is judged by the file that stands under it,
// not by how it is spelled, and no file is ever replaced. Every kept copy and
// the image are all that is written.
TEST(PrepareRun, AKeptCopyNeverReplacesAFileThatStandsUnderItsName) {
  const Bytes song = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                               test_support::toneFrames(44100, 0.2, {{440, 0.5}}));
  const Bytes ready = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(800));
  constexpr std::size_t SongSamples = 1564;
  struct Case {
    const char* what;
    std::map<std::string, Bytes> files;
    std::map<std::string, std::string> sameFiles;
    std::vector<std::string> dropped;
    std::map<std::string, std::size_t> kept;  // path -> samples
  };
  const Case cases[] = {
      {"another input, dropped under another spelling",
       {{"/m/Song.wav", song}, {"/k/./Song_7819.wav", ready}},
       {{"/k/Song_7819.wav", "/k/./Song_7819.wav"}},
       {"/m/Song.wav", "/k/./Song_7819.wav"},
       {{"/k/Song_7819_2.wav", SongSamples}, {"/k/Song_7819_7819.wav", 800}}},
      {"a file of an earlier run",
       {{"/m/Song.wav", song}, {"/k/Song_7819.wav", {1, 2, 3}}},
       {},
       {"/m/Song.wav"},
       {{"/k/Song_7819_2.wav", SongSamples}}},
      {"a link to the ready input itself, which is its copy already",
       {{"/m/Bass_7819.wav", ready}},
       {{"/k/Bass_7819_7819.wav", "/m/Bass_7819.wav"}},
       {"/m/Bass_7819.wav"},
       {}},
      {"a link to the input the copy was decoded from",
       {{"/m/Song.wav", song}},
       {{"/k/Song_7819.wav", "/m/Song.wav"}},
       {"/m/Song.wav"},
       {{"/k/Song_7819_2.wav", SongSamples}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.files = c.files;
    files.sameFiles = c.sameFiles;
    prepare::Options options;
    options.rate = 7819;
    options.keepFolder = "/k";
    FakeTerminal terminal({Enter, "1", "x"});
    ASSERT_EQ(runOn(terminal, files, c.dropped, options).status, run::ExitStatus::Success);
    EXPECT_TRUE(terminal.failures.empty());
    std::map<std::string, std::size_t> kept;
    for (const auto& [path, image] : files.images) {
      EXPECT_TRUE(image.committed) << path;
      if (path.ends_with(".wav")) kept[path] = image.bytes.size() - WavHeaderSize;
    }
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(files.files, c.files);
  }
}

// A name the system cannot look at may hold a file: the copy is not written,
// neither there nor under another number, and the run says so as for a copy
// that cannot be created.
TEST(PrepareRun, AKeptNameThatCannotBeLookedUpIsAFailureNotAFreeName) {
  MemoryFileSystem files;
  files.files["/m/Song.wav"] = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1,
                                                         test_support::toneFrames(44100, 0.2, {{440, 0.5}}));
  files.failedLookUps["/k/Song_7819.wav"] = "Input/output error";
  prepare::Options options;
  options.rate = 7819;
  options.keepFolder = "/k";
  FakeTerminal terminal({Enter, "1", "x"});
  const Outcome outcome = runOn(terminal, files, {"/m/Song.wav"}, options);
  EXPECT_EQ(outcome.status, run::ExitStatus::ImageWrittenAfterFailure);
  ASSERT_EQ(terminal.failures.size(), 1u);
  EXPECT_EQ(terminal.failures[0].code, 75);
  EXPECT_EQ(terminal.failures[0].place, "Datei erstellen: /k/Song_7819.wav");
  EXPECT_EQ(terminal.failures[0].reason, "Input/output error");
  EXPECT_EQ(outcome.advice,
            std::vector<std::string>{"/k/Song_7819.wav was not kept: it could not be created"});
  EXPECT_EQ(files.images.size(), 1u);
  EXPECT_TRUE(files.images["/m/TUNEKITE_6581.reu"].committed);
}

// A No while preparing ends the run at the report: nothing is told of the
// preparation, no image is begun and no prompt waits for a key.
TEST(PrepareRun, ANoAtAReportWhilePreparingEndsTheRunThere) {
  const struct {
    const char* name;
    std::function<void(MemoryFileSystem&)> fault;
    std::string place;
  } cases[] = {
      {"an input cannot be opened",
       [](MemoryFileSystem& files) {
         files.openFailures["/m/Song.wav"] = fileio::FailureCode::PermissionDenied;
       },
       "Datei oeffnen: /m/Song.wav"},
      {"a kept copy cannot be created",
       [](MemoryFileSystem& files) { files.failedLookUps["/k/Song_7819.wav"] = "Input/output error"; },
       "Datei erstellen: /k/Song_7819.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    files.files["/m/Song.wav"] = test_support::encodeAudio(
        SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, test_support::toneFrames(44100, 0.2, {{440, 0.5}}));
    files.files["/m/Other.wav"] = files.files["/m/Song.wav"];
    c.fault(files);
    prepare::Options options;
    options.rate = 7819;
    options.keepFolder = "/k";
    FakeTerminal terminal({Enter, "1", "x"});
    terminal.continueAfterFailure = false;
    const Outcome outcome = runOn(terminal, files, {"/m/Other.wav", "/m/Song.wav"}, options);

    EXPECT_EQ(outcome.status, run::ExitStatus::FailureNotContinued);
    ASSERT_EQ(terminal.failures.size(), 1u);
    EXPECT_EQ(terminal.failures[0].place, c.place);
    EXPECT_TRUE(outcome.advice.empty());
    EXPECT_FALSE(files.images.contains("/m/TUNEKITE_6581.reu")) << "the image was begun";
    EXPECT_EQ(terminal.keys.size(), 3u) << "no key was read";
    EXPECT_EQ(trimmedRow(outcome.screen, 25), "");
    EXPECT_FALSE(screenHolds(outcome.screen, "Bytes")) << "the intake went on";
  }
}

// --- Real exports: files that are not audio, damaged files, notes, the standard ---

bool adviceHas(const Outcome& outcome, const std::string& text) {
  return std::any_of(outcome.advice.begin(), outcome.advice.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

Bytes sixteenBitTone(int rate, int channels, double seconds, const std::vector<test_support::Tone>& tones) {
  return test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, channels,
                                   test_support::toneFrames(rate, seconds, tones));
}

// A FLAC file whose header is whole and whose frames are not: looked at, it is
// audio; decoded, it gives nothing.
Bytes flacWithBrokenFrames() {
  Bytes flac = test_support::encodeAudio(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1,
                                         test_support::toneFrames(44100, 0.5, {{440, 0.5}}));
  for (std::size_t i = 200; i < flac.size(); ++i) flac[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return flac;
}

Bytes sixteenBitFlac(double seconds) {
  return test_support::encodeAudio(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1,
                                   test_support::toneFrames(44100, seconds, {{440, 0.5}}));
}

TEST(PrepareRealExports, FilesThatAreNotAudioAreLeftOutWithANoteAndTheRestGoOn) {
  MemoryFileSystem earlier;
  earlier.files["/m/a.wav"] = sixteenBitTone(44100, 1, 0.5, {{440, 0.5}});
  ASSERT_EQ(runWith(earlier, {"/m/a.wav"}, {Enter, "1", "x"}, prepare::Options{}).status,
            run::ExitStatus::Success);

  // The folder of that run, given whole: its image and a stray text file come first.
  MemoryFileSystem files;
  files.files["/m/a.wav"] = earlier.files["/m/a.wav"];
  files.files["/m/Notizen.txt"] = Bytes{'E', 'i', 'n', 'k', 'a', 'u', 'f', '\n'};
  files.files["/m/TUNEKITE_6581.reu"] = earlier.images["/m/TUNEKITE_6581.reu"].bytes;
  const Outcome outcome = runWith(files, {"/m/Notizen.txt", "/m/TUNEKITE_6581.reu", "/m/a.wav"},
                                  {Enter, "1", "x"}, prepare::Options{});
  EXPECT_EQ(outcome.status, run::ExitStatus::Success);
  EXPECT_TRUE(adviceHas(outcome, "/m/Notizen.txt was left out: it is not audio (Invalid data found when processing input)"));
  EXPECT_TRUE(adviceHas(
      outcome,
      "/m/TUNEKITE_6581.reu was left out: it is an image of this program; --list shows what it holds"));
  // a.wav became track 1: the very image of the earlier run.
  EXPECT_EQ(files.images["/m/TUNEKITE_6581.reu"].bytes, earlier.images["/m/TUNEKITE_6581.reu"].bytes);

  // With nothing left, the run is refused as a file that cannot be decoded.
  MemoryFileSystem only;
  only.files["/m/Notizen.txt"] = files.files["/m/Notizen.txt"];
  const Outcome refused = runWith(only, {"/m/Notizen.txt"}, {"x"}, prepare::Options{});
  EXPECT_EQ(refused.status, run::ExitStatus::Refused);
  EXPECT_TRUE(screenHolds(refused.screen, "Grund: Invalid data found when processing input"));
  EXPECT_EQ(refused.advice,
            (std::vector<std::string>{"/m/Notizen.txt was left out: it is not audio (Invalid data found when processing input)",
                                      "no file could be made into a track"}));
  EXPECT_TRUE(only.images.empty());
}

TEST(PrepareRealExports, AFileNotTakenAsReadyLeavesTheStandardToTheFilesTaken) {
  // 16 bits at an NTSC rate is not ready: whichever comes first, the run stays PAL.
  MemoryFileSystem files;
  files.files["/m/a.wav"] = sixteenBitTone(7867, 2, 0.5, {{440, 0.5}, {440, 0.5}});
  files.files["/m/b.flac"] = test_support::encodeAudio(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1,
                                                       test_support::toneFrames(44100, 0.5, {{440, 0.5}}));
  for (const std::vector<std::string>& dropped : {std::vector<std::string>{"/m/a.wav", "/m/b.flac"},
                                                  std::vector<std::string>{"/m/b.flac", "/m/a.wav"}}) {
    SCOPED_TRACE(dropped.front());
    MemoryFileSystem run = files;
    const Outcome outcome = runWith(run, dropped, {Enter, "1", "x"}, prepare::Options{});
    EXPECT_EQ(outcome.status, run::ExitStatus::Success);
    ASSERT_FALSE(outcome.screensAtKeys.empty());
    EXPECT_TRUE(screenHolds(outcome.screensAtKeys.front(), "15638 Hz"));
    EXPECT_FALSE(screenHolds(outcome.screensAtKeys.front(), "15734 Hz"));
  }
}

// A cut FLAC whose header gives its length, and one written into a pipe, whose
// header gives none: its length is measured before the dialogue, and the cut is
// told all the same, in the decoder's words.
TEST(PrepareRealExports, ACutFlacGivesWhatDecodedAndEndsAsAnImageWithSomethingMissing) {
  Bytes flac = test_support::encodeAudio(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1,
                                         test_support::toneFrames(44100, 4.0, {{440, 0.3}}));
  Bytes piped = flac;
  // STREAMINFO's count of samples: the low 4 bits of byte 21 and bytes 22 to 25.
  piped[21] &= 0xF0;
  std::fill(piped.begin() + 22, piped.begin() + 26, std::uint8_t{0});
  struct Case {
    const char* what;
    const Bytes* whole;
    std::string note;
  };
  const Case cases[] = {
      {"length known", &flac,
       "track 1 is cut short: /m/cut.flac broke off at 0:01.3 of 0:04.0 (Error : flac decoder lost sync.); the "
       "track holds what decoded before"},
      {"no length", &piped,
       "track 1 is cut short: /m/cut.flac broke off at 0:01.3 (Error : flac decoder lost sync.); the track holds "
       "what decoded before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem files;
    files.files["/m/cut.flac"] =
        Bytes(c.whole->begin(), c.whole->begin() + static_cast<std::ptrdiff_t>(c.whole->size() / 3));
    const Outcome outcome = runWith(files, {"/m/cut.flac"}, {Enter, "1", "x"}, prepare::Options{});
    EXPECT_EQ(outcome.status, run::ExitStatus::ImageWrittenAfterFailure);
    EXPECT_EQ(outcome.advice, std::vector<std::string>{c.note});
    EXPECT_TRUE(files.images["/m/TUNEKITE_6581.reu"].committed);

    MemoryFileSystem whole;
    whole.files["/m/whole.flac"] = *c.whole;
    const Outcome sound = runWith(whole, {"/m/whole.flac"}, {Enter, "1", "x"}, prepare::Options{});
    EXPECT_EQ(sound.status, run::ExitStatus::Success);
    EXPECT_TRUE(sound.advice.empty());
  }
}

TEST(PrepareRealExports, NearlySilentAndCancellingTracksAreNotedAndTheRunEndsAsUsual) {
  MemoryFileSystem files;
  // Silence with dither, as a 16-bit bounce holds it: a step up or down now and then.
  std::vector<float> dithered(44100);
  for (std::size_t i = 0; i < dithered.size(); ++i) dithered[i] = static_cast<float>(int(i % 3) - 1) / 32768;
  files.files["/m/s.wav"] = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, dithered);
  files.files["/m/p.wav"] = sixteenBitTone(44100, 2, 1.0, {{440, 0.5}, {440, -0.5}});
  files.files["/m/t.wav"] = sixteenBitTone(44100, 2, 1.0, {{440, 0.5}, {440, 0.4}});
  // Digital silence, and float channels that are each other's negative: said in
  // words, not in infinite decibels.
  files.files["/m/z.wav"] =
      test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, std::vector<float>(22050, 0.0f));
  files.files["/m/q.wav"] =
      test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2,
                                test_support::toneFrames(44100, 1.0, {{440, 0.5}, {440, -0.5}}));
  // A file left out is told in its place among them.
  files.files["/m/Notizen.txt"] = Bytes{'E', 'i', 'n', 'k', 'a', 'u', 'f', '\n'};
  Outcome outcome =
      runWith(files, {"/m/s.wav", "/m/Notizen.txt", "/m/p.wav", "/m/t.wav", "/m/z.wav", "/m/q.wav"},
              {Enter, "1", "x"}, prepare::Options{});
  EXPECT_EQ(outcome.status, run::ExitStatus::Success);
  ASSERT_EQ(outcome.advice.size(), 5u);
  EXPECT_EQ(outcome.advice[1], "/m/Notizen.txt was left out: it is not audio (Invalid data found when processing input)");
  outcome.advice.erase(outcome.advice.begin() + 1);
  EXPECT_TRUE(outcome.advice[0].starts_with("track 1 is nearly silent: /m/s.wav peaks at -"))
      << outcome.advice[0];
  EXPECT_TRUE(
      outcome.advice[1].starts_with("track 2 cancels in mono: the channels of /m/p.wav are out of phase; "
                                    "mixed, they "))
      << outcome.advice[1];
  EXPECT_EQ(outcome.advice[2], "track 4 is silent: /m/z.wav holds only silence");
  EXPECT_EQ(
      outcome.advice[3],
      "track 5 cancels in mono: the channels of /m/q.wav are out of phase; mixed, they cancel completely");
}

TEST(PrepareRealExports, StereoAskedForKeepsAStereoInputStereo) {
  MemoryFileSystem files;
  files.files["/m/st.wav"] = sixteenBitTone(44100, 2, 1.0, {{440, 0.5}, {660, 0.5}});
  prepare::Options options;
  options.stereo = true;
  const Outcome outcome = runWith(files, {"/m/st.wav"}, {Enter, "1", "x"}, options);
  EXPECT_EQ(outcome.status, run::ExitStatus::Success);
  ASSERT_FALSE(outcome.screensAtKeys.empty());
  EXPECT_TRUE(screenHolds(outcome.screensAtKeys.front(), "11728 Hz"));
}

// ---- Files left out: no place taken, no answer shifted ----

Bytes readyRamp(std::size_t samples, std::uint8_t start = 0) {
  return test_support::wavFile({7819, 1, 8}, test_support::rampSamples(samples, start));
}

reu::ImageReading imageOf(MemoryFileSystem& files, const std::string& path) {
  testing_support::MemoryReadableFile file(files.images[path].bytes);
  return reu::readImage(file);
}

TEST(PrepareLeftOut, TheFourteenPlacesGoToTheFirstFilesThatBecomeTracks) {
  MemoryFileSystem files;
  files.files["/m/00 Notes.txt"] = Bytes{'E', 'i', 'n', 'k', 'a', 'u', 'f', '\n'};
  std::vector<std::string> dropped = {"/m/00 Notes.txt"};
  for (int take = 1; take <= 16; ++take) {
    const std::string path = "/m/Take " + std::to_string(take) + ".wav";
    files.files[path] = readyRamp(400, static_cast<std::uint8_t>(take));
    dropped.push_back(path);
  }
  const Outcome outcome = runWith(files, dropped, {Enter, "1", "x"}, prepare::Options{});
  EXPECT_EQ(outcome.status, run::ExitStatus::Success);
  EXPECT_EQ(outcome.advice,
            (std::vector<std::string>{
                "/m/00 Notes.txt was left out: it is not audio (Invalid data found when processing input)",
                "17 files were named; an image holds 14 tracks: not taken: Take 15.wav, Take 16.wav"}));
  const reu::ImageReading image = imageOf(files, "/m/TUNEKITE_6581.reu");
  ASSERT_EQ(image.tracks.size(), 14u);
  EXPECT_EQ(image.tracks.front().name, "Take 1");
  EXPECT_EQ(image.tracks.back().name, "Take 14");
}

// A file that turns out to decode to nothing only when it is read whole (it
// was changed since it was looked at) is left out then, the tracks after it
// moving up.
TEST(PrepareLeftOut, AFileThatDecodesToNothingIsLeftOutWheneverThatShows) {
  struct ChangingFiles : MemoryFileSystem {
    int opened = 0;
    const Bytes empty = test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, {});
    fileio::Opened<fileio::ReadableFile> openForReading(const std::string& path) override {
      if (path == "/m/b.flac" && ++opened > 1)
        return std::make_unique<testing_support::MemoryReadableFile>(empty);
      return MemoryFileSystem::openForReading(path);
    }
  };
  ChangingFiles files;
  files.files["/m/a.wav"] = readyRamp(4000);
  files.files["/m/b.flac"] = sixteenBitFlac(0.5);
  files.files["/m/c.wav"] = readyRamp(3000, 9);
  const Outcome outcome =
      runWith(files, {"/m/a.wav", "/m/b.flac", "/m/c.wav"}, {Enter, "1", "x"}, prepare::Options{});
  EXPECT_EQ(outcome.status, run::ExitStatus::Success);
  EXPECT_EQ(outcome.advice,
            (std::vector<std::string>{"/m/b.flac was left out: it holds no sound; it decodes to nothing"}));
  const reu::ImageReading image = imageOf(files, "/m/TUNEKITE_6581.reu");
  ASSERT_EQ(image.tracks.size(), 2u);
  EXPECT_EQ(image.tracks[1].name, "c");
}

// Answers count the tracks as made, which the screen, the image and --list
// show: a file left out before the track an answer names refuses the run before
// anything is decoded, rather than pack or format another track.
TEST(PrepareLeftOut, AnAnswerAFileLeftOutWouldMoveIsRefused) {
  planning::PlanAnswers secondPacked;
  secondPacked.packedTracks = std::vector<int>{2};
  secondPacked.formatForAll = wav::ChipFormat::Sid6581;
  planning::PlanAnswers thirdPacked = secondPacked;
  thirdPacked.packedTracks = std::vector<int>{3};
  planning::PlanAnswers secondFormatted;
  secondFormatted.packedTracks = std::vector<int>{};
  secondFormatted.formatByTrack = {{1, wav::ChipFormat::Sid8580, wav::MahoneyResolution::Levels256},
                                   {2, wav::ChipFormat::FpgaSid, wav::MahoneyResolution::None}};
  planning::PlanAnswers noTrackNamed;
  noTrackNamed.packedTracks = std::vector<int>{};
  noTrackNamed.formatForAll = wav::ChipFormat::Sid8580;
  planning::PlanAnswers firstPacked = secondPacked;
  firstPacked.packedTracks = std::vector<int>{1};
  struct Case {
    const char* name;
    std::vector<std::string> dropped;
    planning::PlanAnswers answers;
    std::string refusal;  // empty: the run goes on
  };
  const Case cases[] = {
      {"a track after it",
       {"/m/A.m4a", "/m/B.wav", "/m/C.wav"},
       secondPacked,
       "--4bit 2: /m/A.m4a was left out, so track 2 would be /m/C.wav, not /m/B.wav; number the tracks "
       "without it (/m/B.wav is track 1) or remove /m/A.m4a"},
      {"a track past the last",
       {"/m/A.m4a", "/m/B.wav", "/m/C.wav"},
       thirdPacked,
       "--4bit 3: /m/A.m4a was left out, so there would be no track 3; number the tracks without it "
       "(/m/C.wav is track 2) or remove /m/A.m4a"},
      {"the file left out itself",
       {"/m/B.wav", "/m/A.m4a", "/m/D.txt", "/m/C.wav"},
       secondFormatted,
       "--format 2=fpga: /m/A.m4a was left out, so track 2 would be /m/C.wav, not /m/A.m4a; number the "
       "tracks "
       "without it or remove /m/A.m4a"},
      {"two files left out",
       {"/m/A.m4a", "/m/D.txt", "/m/B.wav", "/m/C.wav"},
       thirdPacked,
       "--4bit 3: /m/A.m4a and /m/D.txt were left out, so there would be no track 3; number the tracks "
       "without them (/m/B.wav is track 1) or remove /m/A.m4a and /m/D.txt"},
      {"no track named", {"/m/A.m4a", "/m/B.wav", "/m/C.wav"}, noTrackNamed, ""},
      {"only a track before it", {"/m/B.wav", "/m/A.m4a", "/m/C.wav"}, firstPacked, ""},
      // Found only while decoding: refused then, before the dialogue.
      {"a file that fails to decode",
       {"/m/E.flac", "/m/B.wav", "/m/C.wav"},
       secondPacked,
       "--4bit 2: /m/E.flac was left out, so track 2 would be /m/C.wav, not /m/B.wav; number the tracks "
       "without it (/m/B.wav is track 1) or remove /m/E.flac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct CountingFiles : MemoryFileSystem {
      int tracksRead = 0;
      fileio::Opened<fileio::ReadableFile> openForReading(const std::string& path) override {
        if (path.ends_with(".wav")) ++tracksRead;
        return MemoryFileSystem::openForReading(path);
      }
    } files;
    files.files["/m/A.m4a"] = Bytes{'n', 'o', ' ', 'a', 'a', 'c'};
    files.files["/m/D.txt"] = Bytes{'n', 'o', 't', 'e', 's'};
    files.files["/m/B.wav"] = sixteenBitTone(44100, 1, 0.3, {{440, 0.5}});
    files.files["/m/C.wav"] = sixteenBitTone(44100, 1, 0.3, {{660, 0.5}});
    files.files["/m/E.flac"] = flacWithBrokenFrames();
    prepare::Options options;
    options.rate = 7819;
    run::RunAnswers answers;
    answers.plan = c.answers;
    const Outcome outcome = runWith(files, c.dropped, {"x"}, options, answers);
    if (c.refusal.empty()) {
      EXPECT_EQ(outcome.status, run::ExitStatus::Success);
      continue;
    }
    EXPECT_EQ(outcome.status, run::ExitStatus::Refused);
    ASSERT_FALSE(outcome.advice.empty());
    EXPECT_EQ(outcome.advice.back(), c.refusal);
    // Looked at, and not decoded: each WAV file opened once.
    if (!std::string_view(c.name).ends_with("decode")) {
      EXPECT_EQ(files.tracksRead, 2);
    }
    EXPECT_TRUE(files.images.empty());
  }
}

// The image keeps 29 characters of a name, without the number before it and
// with accented letters as their base letters: tracks whose names differ only
// there are named on standard error, with or without --prepare.
TEST(PrepareLeftOut, TracksThatShareANameInTheImageAreNamed) {
  const std::string title = "Stimmen der Nacht - Live im Studio, Aufnahme ";
  MemoryFileSystem files;
  const std::vector<std::string> dropped = {
      "/m/" + title + "1.wav", "/m/Bass.wav", "/m/" + title + "2.wav", "/m/01 Outro.wav",
      "/m/02 Outro.wav",       "/a/Bass.wav", "/m/\u00dcbergang.wav",  "/m/Ubergang.wav"};
  for (std::size_t i = 0; i < dropped.size(); ++i)
    files.files[dropped[i]] = readyRamp(300, static_cast<std::uint8_t>(i * 7));
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared);
    MemoryFileSystem run = files;
    const Outcome outcome =
        runWith(run, dropped, {Enter, "1", "x"}, prepared ? std::optional(prepare::Options{}) : std::nullopt);
    EXPECT_EQ(outcome.status, run::ExitStatus::Success);
    EXPECT_EQ(outcome.advice,
              (std::vector<std::string>{
                  "tracks 1 and 3 have the same name in the image: Stimmen der Nacht - Live im S; the "
                  "player shows 29 characters",
                  "tracks 2 and 6 have the same name in the image: Bass",
                  "tracks 4 and 5 have the same name in the image: Outro; the image leaves out the number "
                  "before the name",
                  // The player shows accented letters as their base letters.
                  "tracks 7 and 8 have the same name in the image: Ubergang"}));
  }
}

// ---- Several workers: the image does not depend on how many prepare it. ----

// Tracks of several formats, a ready one among them, each on a worker of its own
// or one after another.
MemoryFileSystem severalFormats() {
  MemoryFileSystem files;
  files.files["/m/01 Pad.wav"] =
      test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                test_support::toneFrames(44100, 2.0, {{440, 0.6}, {660, 0.2}}));
  files.files["/m/Bass.flac"] = test_support::encodeAudio(SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1,
                                                          test_support::toneFrames(48000, 1.5, {{110, 0.3}}));
  files.files["/m/Ready.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(5000));
  files.files["/m/Lead.aiff"] = test_support::encodeAudio(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 1,
                                                          test_support::toneFrames(22050, 1.0, {{880, 0.5}}));
  files.files["/m/Float.wav"] =
      test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 2,
                                test_support::toneFrames(96000, 1.0, {{1500, 0.4}, {1500, 0.4}}));
  files.files["/m/Choir.ogg"] =
      test_support::encodeAudio(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2,
                                test_support::toneFrames(44100, 1.0, {{330, 0.5}, {495, 0.5}}));
  return files;
}

const std::vector<std::string> SeveralFormats = {"/m/01 Pad.wav", "/m/Bass.flac", "/m/Ready.wav",
                                                 "/m/Lead.aiff",  "/m/Float.wav", "/m/Choir.ogg"};

TEST(PrepareWorkers, OneAndSeveralWorkersGiveTheSameImageCopiesAndNotes) {
  struct Made {
    Bytes image;
    std::map<std::string, Bytes> kept;
    std::vector<std::string> advice;
  };
  auto made = [](int workers) {
    MemoryFileSystem files = severalFormats();
    prepare::Options options;
    options.workers = workers;
    options.keepFolder = "/k";
    const Outcome outcome = runWith(files, SeveralFormats, {Enter, "1", "x"}, options);
    EXPECT_EQ(outcome.status, run::ExitStatus::Success);
    Made result{files.images["/m/TUNEKITE_6581.reu"].bytes, {}, outcome.advice};
    for (const auto& [path, image] : files.images)
      if (path.starts_with("/k/")) result.kept[path] = image.bytes;
    return result;
  };
  const Made one = made(1);
  ASSERT_EQ(one.image.size(), 16u << 20);
  EXPECT_EQ(one.kept.size(), SeveralFormats.size());
  for (int workers : {2, 4, 14}) {
    SCOPED_TRACE(workers);
    const Made several = made(workers);
    EXPECT_TRUE(several.image == one.image);
    EXPECT_TRUE(several.kept == one.kept);
    EXPECT_EQ(several.advice, one.advice);
  }
}

TEST(PrepareWorkers, EveryTracksLineReachesItsEndNamingItsFile) {
  MemoryFileSystem files = severalFormats();
  const prepare::AudioLibrary audio = prepare::linkedAudioLibrary();
  prepare::Options options;
  options.audio = &audio;
  options.workers = 3;
  ProgressTerminal terminal(std::vector<std::string>{Enter, "1", "x"});
  console::Console console(terminal);
  ASSERT_EQ(run::runConverter(SeveralFormats, console, files, options).status, run::ExitStatus::Success);
  const char* names[] = {"01 Pad.wav", "Bass.flac", "Ready.wav", "Lead.aiff", "Float.wav", "Choir.ogg"};
  for (int track = 1; track <= 6; ++track) {
    const std::string start = "bereite Track " + std::to_string(track) + " vor ... ";
    const std::string done = start + "100 %   " + names[track - 1];
    EXPECT_NE(std::find(terminal.lines.begin(), terminal.lines.end(), done), terminal.lines.end()) << done;
    // A track's percentage never goes back.
    int shown = -1;
    for (const std::string& line : terminal.lines) {
      if (!line.starts_with(start) || line.size() <= start.size() || line[start.size()] == ' ') continue;
      const int percent = std::stoi(line.substr(start.size()));
      EXPECT_GE(percent, shown) << line;
      shown = percent;
    }
  }
}

// A name too long for the rest of the line is cut, so that the line never wraps.
TEST(PrepareWorkers, ALongNameIsCutShortOfTheLineEnd) {
  const std::string name = "A very long name of an export with its take, its date and its mix notes.wav";
  MemoryFileSystem files;
  files.files["/m/" + name] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(500));
  ProgressTerminal terminal(std::vector<std::string>{Enter, "1", "x"});
  const prepare::AudioLibrary audio = prepare::linkedAudioLibrary();
  prepare::Options options;
  options.audio = &audio;
  console::Console console(terminal);
  ASSERT_EQ(run::runConverter({"/m/" + name}, console, files, options).status, run::ExitStatus::Success);
  ASSERT_FALSE(terminal.lines.empty());
  EXPECT_EQ(terminal.lines.back(), "bereite Track 1 vor ... 100 %   " + name.substr(0, 44) + "...");
  EXPECT_EQ(terminal.lines.back().size(), 79u);
}

// Later tracks fail first on several workers, yet the notes follow the files, as
// they do on one: a file that fails only while decoding is left out then.
TEST(PrepareWorkers, FilesThatFailWhileDecodingAreLeftOutInTheOrderNamed) {
  for (int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    MemoryFileSystem files;
    files.files["/m/long.wav"] =
        test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2,
                                  test_support::toneFrames(44100, 4.0, {{440, 0.5}, {440, 0.5}}));
    files.files["/m/first.flac"] = flacWithBrokenFrames();
    files.files["/m/second.flac"] = flacWithBrokenFrames();
    files.files["/m/still.wav"] =
        test_support::encodeAudio(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, std::vector<float>(4410, 0.0f));
    prepare::Options options;
    options.workers = workers;
    const Outcome outcome =
        runWith(files, {"/m/long.wav", "/m/first.flac", "/m/still.wav", "/m/second.flac", "/m/long.wav"},
                {Enter, "1", "x"}, options);
    EXPECT_EQ(outcome.status, run::ExitStatus::ImageWrittenAfterFailure);
    EXPECT_EQ(outcome.advice,
              (std::vector<std::string>{
                  "track 2 is silent: /m/still.wav holds only silence",
                  "tracks 1 and 3 have the same name in the image: long",
                  "/m/first.flac was left out: it could not be decoded (Error : flac decoder lost sync.)",
                  "/m/second.flac was left out: it could not be decoded (Error : flac decoder lost sync.)"}));
    ASSERT_FALSE(outcome.screensAtKeys.empty());
    EXPECT_TRUE(screenHolds(outcome.screensAtKeys.front(), "02 still"));
    EXPECT_TRUE(screenHolds(outcome.screensAtKeys.front(), "03 long"));
    EXPECT_FALSE(screenHolds(outcome.screensAtKeys.front(), "first"));
  }
}

// A kept copy never gives way to the image: where -o names the copy's path, the
// image finds the name taken at its commit and asks, and No leaves the copy.
TEST(PrepareRun, TheImageNeverTakesTheNameOfAKeptCopy) {
  MemoryFileSystem files;
  files.files["/m/a.wav"] = test_support::wavFile({7819, 1, 8}, test_support::rampSamples(1000));
  files.folders["/k"] = fileio::FolderState::Writable;
  const prepare::AudioLibrary audio = prepare::linkedAudioLibrary();
  prepare::Options options;
  options.keepFolder = "/k";
  options.audio = &audio;
  run::RunAnswers answers;
  answers.output = "/k/a_7819.wav";
  FakeTerminal terminal({Enter, "1", "x"});
  terminal.continueAfterFailure = false;
  console::Console console(terminal);
  const run::RunOutcome outcome = run::runConverter({"/m/a.wav"}, console, files, options, answers);

  EXPECT_EQ(outcome.status, run::ExitStatus::FailureNotContinued);
  ASSERT_EQ(terminal.failures.size(), 1u);
  EXPECT_EQ(terminal.failures[0].reason,
            "a file that is no image of this program has that name; give -o another name or remove it first");
  EXPECT_TRUE(files.images["/k/a_7819.wav"].committed);
  EXPECT_EQ(files.images["/k/a_7819.wav"].bytes, files.files["/m/a.wav"]);
}

}  // namespace
