// SPDX-License-Identifier: GPL-3.0-or-later
// Reading an image back and listing it, on arbitrary file bytes.
//
// Input: a control byte, then the front of the file. With bit 0 of the control
// byte the file is 16 MiB long and everything after the given bytes reads as
// zeros (a hole, as a sparse file shows it), so that a short input is a whole
// image whose directory can point anywhere; otherwise the file is the bytes.
// Bit 1 makes every read from the first hole byte on fail.
//
// Properties: the reader reads only inside the file, gives a clear verdict (no
// image: exactly one fault line and no tracks; an image: at most 14 tracks in
// slot order, used and free bytes that fill the data area), the table's lines
// fit 79 columns, and the JSON is well formed as far as brackets and strings go.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "reu/image_reading.h"
#include "reu/reu_image.h"
#include "rules/c64_rules.h"
#include "run/image_listing.h"

namespace {

constexpr int PaddedBit = 0x01;
constexpr int FailingReadsBit = 0x02;
constexpr std::size_t TableWidth = 79;

class FuzzedFile : public fileio::ReadableFile {
 public:
  FuzzedFile(fuzz::Bytes content, std::uint64_t length, bool failInHole)
      : content_(content), length_(length), failInHole_(failInHole) {}
  std::uint64_t length() const override { return length_; }
  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    FUZZ_CHECK(offset <= length_ && into.size() <= length_ - offset);
    if (failInHole_ && offset + into.size() > content_.size()) return std::nullopt;
    for (std::size_t i = 0; i < into.size(); ++i)
      into[i] = offset + i < content_.size() ? content_[static_cast<std::size_t>(offset + i)] : 0;
    return into.size();
  }
  std::uint64_t nextDataAt(std::uint64_t offset) override {
    return offset < content_.size() ? offset : std::max<std::uint64_t>(offset, length_);
  }

 private:
  fuzz::Bytes content_;
  std::uint64_t length_;
  bool failInHole_;
};

// Brackets balance outside strings, strings end, and no control character
// stands unescaped: enough for any JSON reader to take the text.
void checkJsonShape(const std::string& json) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : json) {
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') inString = true;
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    FUZZ_CHECK(depth >= 0);
  }
  FUZZ_CHECK(!inString && depth == 0);
}

void checkText(const std::string& text, const reu::ImageReading& reading) {
  FUZZ_CHECK(!text.empty() && text.back() == '\n');
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (!reading.isImage) {
    FUZZ_CHECK(lines == 1);
    return;
  }
  // Everything before the reader's fault lines is the listing's own table.
  std::size_t start = 0;
  for (std::size_t line = 0; line + reading.faults.size() < lines; ++line) {
    const std::size_t end = text.find('\n', start);
    FUZZ_CHECK(end - start <= TableWidth);
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Reader input(fuzz::Bytes(data, size));
  const int control = input.byte();
  const fuzz::Bytes content = input.take(static_cast<std::size_t>(rules::ImageSize));
  const std::uint64_t length = (control & PaddedBit) != 0 ? rules::ImageSize : content.size();
  FuzzedFile file(content, length, (control & FailingReadsBit) != 0);

  const reu::ImageReading reading = reu::readImage(file);
  if (!reading.isImage) {
    FUZZ_CHECK(reading.faults.size() == 1 && reading.tracks.empty());
  } else {
    FUZZ_CHECK(reading.tracks.size() <= static_cast<std::size_t>(wav::MaxTracks));
    int previous = 0;
    for (const reu::StoredTrack& track : reading.tracks) {
      FUZZ_CHECK(track.number > previous && track.number <= wav::MaxTracks);
      previous = track.number;
      if (const auto bytes = reu::readTrackData(file, track))
        FUZZ_CHECK(static_cast<std::int64_t>(bytes->size()) == track.length);
    }
    FUZZ_CHECK(reading.usedBytes >= 0 && reading.freeBytes >= 0);
    FUZZ_CHECK(reading.usedBytes + reading.freeBytes == rules::SampleAreaSize);
  }
  checkText(run::listingText("fuzz.reu", reading), reading);
  checkJsonShape(run::listingJson("fuzz.reu", reading));
  return 0;
}
