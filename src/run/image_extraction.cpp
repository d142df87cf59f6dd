// SPDX-License-Identifier: GPL-3.0-or-later
#include "run/image_extraction.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "console/text_forms.h"
#include "convert/track_restoring.h"
#include "reu/image_reading.h"
#include "rules/c64_rules.h"
#include "wav/wav_format.h"

namespace run {
namespace {

constexpr std::uint16_t ExtractedBits = 8;
constexpr std::string_view WavExtension = ".wav";
constexpr std::string_view NotAnImage = "not a TUNEKITE REU image";

// Characters that one file system or another refuses in a name (Windows the
// most of them), so that the files can be copied anywhere; control characters
// are refused too.
constexpr std::string_view RefusedCharacters = "/\\:*?\"<>|";
constexpr unsigned char FirstPrintable = 0x20;
constexpr unsigned char DeleteCharacter = 0x7F;
constexpr char Replacement = '_';

std::string safeName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    const auto code = static_cast<unsigned char>(c);
    if (code < FirstPrintable || code == DeleteCharacter ||
        RefusedCharacters.find(c) != std::string_view::npos)
      c = Replacement;
  }
  return safe;
}

// "NN Name", or "NN" alone for a track without a name.
std::string fileStem(const reu::StoredTrack& track) {
  const std::string number = console::twoDigitText(static_cast<float>(track.number));
  return track.name.empty() ? number : number + " " + safeName(track.name);
}

// The reason a failure gives in an error line: the system's words where it has any.
std::string reasonOf(const fileio::FileSystem& files, fileio::FailureCode code) {
  const std::string reason = files.lastFailureReason();
  return reason.empty() ? std::string(fileio::failureDescription(code)) : reason;
}

class Extraction {
 public:
  Extraction(const std::string& imagePath, const std::string& folder, fileio::FileSystem& files)
      : imagePath_(imagePath), folder_(folder), files_(files) {}

  void extract(const reu::StoredTrack& track, fileio::ReadableFile& image);
  ExtractionOutcome& outcome() { return outcome_; }

  void refuse(const std::string& line) {
    outcome_.errors.push_back(line);
    outcome_.status = ExitStatus::Refused;
  }

 private:
  std::string pathOf(const std::string& name) const;
  fileio::PathLookup freePath(const std::string& stem, std::string& path);
  std::optional<std::string> writeWhole(const std::string& path, std::span<const std::uint8_t> bytes);

  const std::string& imagePath_;
  const std::string& folder_;
  fileio::FileSystem& files_;
  ExtractionOutcome outcome_;
};

std::string Extraction::pathOf(const std::string& name) const {
  const std::string_view separators = files_.folderSeparators();
  if (folder_.empty() || separators.find(folder_.back()) != std::string_view::npos) return folder_ + name;
  return folder_ + separators.front() + name;
}

// The first name, numbered from 2 as kept copies are, that the system says
// nothing stands under: a file of an earlier run, one written a moment ago or
// any other. Failed when it could not tell for a name, which is then `path`.
fileio::PathLookup Extraction::freePath(const std::string& stem, std::string& path) {
  path = pathOf(stem + std::string(WavExtension));
  for (int number = 2;; ++number) {
    const fileio::PathLookup there = files_.lookUp(path);
    if (there.state != fileio::PathLookup::State::Taken) return there;
    path = pathOf(stem + "_" + std::to_string(number) + std::string(WavExtension));
  }
}

// Returns the reason when the file could not be written; it is then not there.
// A file that took the name since it was looked up stays: the new one is not
// written then.
std::optional<std::string> Extraction::writeWhole(const std::string& path,
                                                  std::span<const std::uint8_t> bytes) {
  fileio::Opened<fileio::NewFile> created = files_.createNewFile(path);
  if (!created.file) return reasonOf(files_, created.failure);
  if (!created.file->writeAt(0, bytes) || !created.file->commit()) {
    return reasonOf(files_, fileio::FailureCode::PathFileAccessError);
  }
  return std::nullopt;
}

std::vector<std::uint8_t> wavFileOf(const reu::StoredTrack& track, std::span<const std::uint8_t> stored) {
  const std::vector<std::uint8_t> samples =
      convert::restoreTrack(stored, {track.bits, track.stereo, track.format});
  return wav::canonicalWavFile(track.stereo ? rules::StereoChannels : rules::MonoChannels,
                               static_cast<std::uint32_t>(track.sampleRate), ExtractedBits, samples);
}

void Extraction::extract(const reu::StoredTrack& track, fileio::ReadableFile& image) {
  const std::string trackName = "track " + console::twoDigitText(static_cast<float>(track.number));
  // A file at a rate of 0 would play nowhere; the record names no rate to put in its place.
  if (track.sampleRate <= 0) {
    refuse(imagePath_ + ": " + trackName + " names no sample rate and was not written");
    return;
  }
  const std::optional<std::vector<std::uint8_t>> stored = reu::readTrackData(image, track);
  if (!stored) {
    refuse(imagePath_ + ": " + trackName +
           " could not be read: " + reasonOf(files_, fileio::FailureCode::PathFileAccessError));
    return;
  }
  const std::vector<std::uint8_t> file = wavFileOf(track, *stored);
  std::string path;
  if (freePath(fileStem(track), path).state == fileio::PathLookup::State::Failed) {
    refuse(path + " was not written: " + reasonOf(files_, fileio::FailureCode::PathFileAccessError));
    return;
  }
  if (const std::optional<std::string> reason = writeWhole(path, file)) {
    refuse(path + " was not written: " + *reason);
    return;
  }
  outcome_.written.push_back(path);
}

}  // namespace

ExtractionOutcome extractImage(const std::string& imagePath, const std::string& folder,
                               fileio::FileSystem& files) {
  Extraction extraction(imagePath, folder, files);
  const fileio::Opened<fileio::ReadableFile> opened = files.openForReading(imagePath);
  if (!opened.file) {
    extraction.refuse(imagePath + ": " + reasonOf(files, opened.failure));
    return extraction.outcome();
  }
  const reu::ImageReading reading = reu::readImage(*opened.file);
  if (!reading.isImage && reading.faults.empty())
    extraction.refuse(imagePath + ": " + std::string(NotAnImage));
  const std::string systemWords = reading.readFailed ? files.lastFailureReason() : std::string();
  for (const std::string& fault : reading.faults)
    extraction.refuse(imagePath + ": " + fault + (systemWords.empty() ? "" : ": " + systemWords));
  if (!extraction.outcome().errors.empty()) return extraction.outcome();

  for (const reu::StoredTrack& track : reading.tracks) extraction.extract(track, *opened.file);
  return extraction.outcome();
}

}  // namespace run
