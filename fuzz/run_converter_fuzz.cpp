// SPDX-License-Identifier: GPL-3.0-or-later
// The whole run - drop list, intake, planning, image - on arbitrary files with
// arbitrary key input, against the in-memory file system and a scripted terminal.
//
// Input: two control bytes, then parts cut at "#~#~":
//   arguments # file of track 1 # file of track 2 # ... # keys
// The arguments are cut at NUL bytes. With a single part there are no files and
// no keys. The files are stored under the paths the drop list makes of the
// arguments, in track order; a track without a part is a file that does not
// exist. Keys are one byte each, except
// that a 0 byte takes the next byte with it (a cursor key, "\0H" and so on), and
// 255 stands for "no key within the wait". The key input ends after the last key.
// Control byte 1: bit 0 answers every failure report with No, bit 1 makes the
// image creation fail, bit 2 makes image writes fail from the offset that
// control byte 2 gives (in 64 KiB), bit 3 truncates every input file to half its
// length after its check, bit 4 deletes it after its check.
//
// The image keeps only its front and the ranges written, never 16 MiB of bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "reu/reu_image.h"
#include "rules/c64_rules.h"
#include "run/drop_list.h"
#include "run/run_flow.h"
#include "support/fake_terminal.h"
#include "support/memory_files.h"

namespace {

constexpr std::string_view PartSeparator = "#~#~";
constexpr std::uint8_t TwoByteKey = 0;
constexpr std::uint8_t NoKey = 255;
constexpr int AnswerNoBit = 0x01;
constexpr int CreationFailsBit = 0x02;
constexpr int WritesFailBit = 0x04;
constexpr int TruncateAfterCheckBit = 0x08;
constexpr int DeleteAfterCheckBit = 0x10;
constexpr std::uint64_t WriteFailureUnit = 64 * 1024;
constexpr auto ImageSize = static_cast<std::uint64_t>(rules::ImageSize);
constexpr auto FrontSize = static_cast<std::size_t>(reu::DataStart);
constexpr std::string_view FileSystemMagic = "TUNEKITE03REUFS";
constexpr std::string_view EndPrompt = "Press any key to continue";

struct ImageRecord {
  std::string path;
  std::vector<std::uint8_t> front = std::vector<std::uint8_t>(FrontSize, 0);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> written;  // offset, end
  bool committed = false;
  bool closed = false;
};

class CappedNewFile : public fileio::NewFile {
 public:
  CappedNewFile(ImageRecord& record, std::optional<std::uint64_t> failFrom)
      : record_(record), failFrom_(failFrom) {}
  ~CappedNewFile() override { record_.closed = true; }

  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    FUZZ_CHECK(!record_.committed);
    // The image never grows past its fixed size.
    FUZZ_CHECK(offset <= ImageSize && bytes.size() <= ImageSize - offset);
    if (failFrom_ && offset + bytes.size() > *failFrom_) return false;
    for (std::size_t i = 0; i < bytes.size() && offset + i < FrontSize; ++i) {
      record_.front[static_cast<std::size_t>(offset + i)] = bytes[i];
    }
    if (!bytes.empty()) record_.written.emplace_back(offset, offset + bytes.size());
    return true;
  }

  bool commit() override {
    FUZZ_CHECK(!record_.committed);
    record_.committed = true;
    return true;
  }

 private:
  ImageRecord& record_;
  std::optional<std::uint64_t> failFrom_;
};

class FuzzFileSystem : public testing_support::MemoryFileSystem {
 public:
  bool creationFails = false;
  std::optional<std::uint64_t> imageWritesFailFrom;
  bool truncateAfterCheck = false;
  bool deleteAfterCheck = false;
  std::vector<std::unique_ptr<ImageRecord>> created;

  fileio::Opened<fileio::ReadableFile> openForReading(const std::string& path) override {
    const int opening = ++openings_[path];
    if (opening == 2 && files.count(path) != 0) {
      if (deleteAfterCheck) files.erase(path);
      if (truncateAfterCheck && files.count(path) != 0) files[path].resize(files[path].size() / 2);
    }
    return MemoryFileSystem::openForReading(path);
  }

  fileio::Opened<fileio::NewFile> createFile(const std::string& path) override {
    if (creationFails) {
      return fileio::FailureCode::PathNotFound;
    }
    created.push_back(std::make_unique<ImageRecord>());
    created.back()->path = path;
    return std::make_unique<CappedNewFile>(*created.back(), imageWritesFailFrom);
  }

 private:
  std::map<std::string, int> openings_;
};

std::vector<std::string> keysOf(fuzz::Bytes script) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (script[i] == TwoByteKey && i + 1 < script.size()) {
      keys.push_back(std::string(1, '\0') + static_cast<char>(script[i + 1]));
      ++i;
    } else if (script[i] == NoKey) {
      keys.emplace_back();
    } else {
      keys.emplace_back(1, static_cast<char>(script[i]));
    }
  }
  return keys;
}

std::uint64_t fieldAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return std::uint64_t{bytes[offset]} << 16 | std::uint64_t{bytes[offset + 1]} << 8 | bytes[offset + 2];
}

// A committed image is whole: every byte of its 16 MiB was written, and the
// directory places every track inside it, one after another.
void checkCommittedImage(const ImageRecord& image, int trackCount) {
  FUZZ_CHECK(image.closed);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = image.written;
  std::sort(ranges.begin(), ranges.end());
  std::uint64_t covered = 0;
  for (const auto& [start, end] : ranges) {
    FUZZ_CHECK(start <= covered);
    covered = std::max(covered, end);
  }
  FUZZ_CHECK(covered == ImageSize);

  FUZZ_CHECK(std::equal(FileSystemMagic.begin(), FileSystemMagic.end(), image.front.begin()));
  constexpr std::size_t EntrySize = reu::DirectoryEntrySize;
  constexpr std::size_t AddressOffset = 10;
  constexpr std::size_t LengthOffset = 13;
  std::uint64_t expectedAddress = reu::DataStart;
  for (int t = 1; t <= trackCount; ++t) {
    const std::size_t entry = EntrySize * static_cast<std::size_t>(t);
    const std::uint64_t address = fieldAt(image.front, entry + AddressOffset);
    const std::uint64_t length = fieldAt(image.front, entry + LengthOffset);
    // An alignment byte may stand between two tracks.
    FUZZ_CHECK(address == expectedAddress || address == expectedAddress + 1);
    FUZZ_CHECK(address + length <= ImageSize);
    expectedAddress = address + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader input(fuzz::Bytes(data, size));
  const int control = input.byte();
  const int writeFailureUnits = input.byte();
  const std::vector<fuzz::Bytes> parts = fuzz::splitAt(input.rest(), PartSeparator);
  std::vector<std::string> arguments(1);
  for (const std::uint8_t byte : parts.front()) {
    if (byte == 0) {
      arguments.emplace_back();
    } else {
      arguments.back().push_back(static_cast<char>(byte));
    }
  }

  FuzzFileSystem files;
  files.creationFails = (control & CreationFailsBit) != 0;
  if (control & WritesFailBit) {
    files.imageWritesFailFrom = static_cast<std::uint64_t>(writeFailureUnits) * WriteFailureUnit;
  }
  files.truncateAfterCheck = (control & TruncateAfterCheckBit) != 0;
  files.deleteAfterCheck = (control & DeleteAfterCheckBit) != 0;

  wav::TrackTable tracks;
  const std::string folder = run::buildDropList(arguments, files.folderSeparators(), tracks);
  const std::size_t fileParts = parts.size() >= 2 ? parts.size() - 2 : 0;
  for (int t = 1; t <= tracks.trackCount && static_cast<std::size_t>(t) <= fileParts; ++t) {
    const fuzz::Bytes part = parts[static_cast<std::size_t>(t)];
    files.files.emplace(tracks[t].folder + tracks[t].fileName + tracks[t].extension,
                        testing_support::Bytes(part.begin(), part.end()));
  }

  test_support::FakeTerminal terminal(parts.size() >= 2 ? keysOf(parts.back()) : std::vector<std::string>{});
  terminal.continueAfterFailure = (control & AnswerNoBit) == 0;
  console::Console console(terminal);

  const run::RunOutcome outcome = run::runConverter(arguments, console, files);
  const run::ExitStatus status = outcome.status;
  const bool written =
      status == run::ExitStatus::Success || status == run::ExitStatus::ImageWrittenAfterFailure;
  FUZZ_CHECK(written || status == run::ExitStatus::Refused ||
             status == run::ExitStatus::FailureNotContinued || status == run::ExitStatus::KeyInputEnded);
  // An image after a failure answered Yes says what it lacks; a clean one lacks
  // nothing, though notes may still tell of files not taken.
  FUZZ_CHECK((status == run::ExitStatus::ImageWrittenAfterFailure) == (written && !outcome.missing.empty()));
  if (status == run::ExitStatus::ImageWrittenAfterFailure) {
    for (const std::string& line : outcome.missing) FUZZ_CHECK(std::ranges::count(outcome.advice, line) >= 1);
  }
  // Every run ends at the prompt, except one that a failure report answered No ends at once.
  if (!terminal.continueAfterFailure && !terminal.failures.empty()) {
    FUZZ_CHECK(status == run::ExitStatus::FailureNotContinued);
  } else {
    FUZZ_CHECK(test_support::trimmedRow(terminal.lastShown, console::ScreenRows) == EndPrompt);
  }
  FUZZ_CHECK(console.cursorRow() >= 1 && console.cursorRow() <= console::ScreenRows);
  FUZZ_CHECK(console.cursorColumn() >= 1 && console.cursorColumn() <= console::ScreenColumns);
  if (!terminal.continueAfterFailure) FUZZ_CHECK(terminal.failures.size() <= 1);
  // A fault of the image is reported once, however the person goes on.
  FUZZ_CHECK(std::count_if(terminal.failures.begin(), terminal.failures.end(),
                           [](const console::FailureReport& report) {
                             return report.place.starts_with("Datei erstellen") ||
                                    report.place.starts_with("Datei schreiben") ||
                                    report.place.starts_with("Datei schliessen");
                           }) <= 1);

  FUZZ_CHECK(files.created.size() <= 1);
  const bool committed = !files.created.empty() && files.created.front()->committed;
  FUZZ_CHECK(committed == written);
  if (!files.created.empty()) {
    FUZZ_CHECK(files.created.front()->closed);
    const std::string& path = files.created.front()->path;
    FUZZ_CHECK(path.starts_with(folder) && path.ends_with(".reu"));
  }
  if (committed) checkCommittedImage(*files.created.front(), tracks.trackCount);
  return 0;
}
