#include "wav/wav_check.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "console/console.h"
#include "console/cp437.h"

namespace wav {
namespace {

// Header layout, as 0-based offsets.
constexpr std::size_t RiffTagOffset = 0;
constexpr std::size_t FormTagOffset = 8;
constexpr std::size_t FmtSizeOffset = 16;
constexpr std::size_t FormatTagOffset = 20;
constexpr std::size_t ChannelsOffset = 22;
constexpr std::size_t SampleRateOffset = 24;
constexpr std::size_t BitsOffset = 34;

constexpr std::string_view RiffTag = "RIFF";
constexpr std::string_view FormAndFmtTag = "WAVEfmt ";
constexpr std::string_view DataTag = "data";
constexpr std::uint8_t CanonicalFmtSize = 16;
constexpr std::uint16_t PcmFormatTag = 1;
constexpr std::uint16_t MaxChannels = 2;
constexpr std::uint16_t StereoChannels = 2;
constexpr std::uint16_t RequiredBits = 8;

// The search starts where a canonical 44-byte header has its data chunk header.
// chunkPos counts 1-based to the last byte of the size field, so the whole
// 8-byte header occupies the 0-based offsets chunkPos - 8 to chunkPos - 1 and
// chunkPos itself is the offset of the chunk's first content byte.
constexpr std::uint64_t FirstChunkPos = 44;
constexpr std::uint64_t ChunkHeaderSize = 8;
constexpr std::size_t ChunkSizeFieldOffset = 4;

constexpr std::array PalRates{PalRate15638, PalRate11728, PalRate7819, PalRate5864};
constexpr std::array NtscRates{NtscRate15734, NtscRate7867};
constexpr std::array PalStereoRates{PalRate11728, PalRate7819, PalRate5864};
constexpr std::array NtscStereoRates{NtscRate7867};

std::uint16_t u16At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::uint32_t u32At(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

bool tagAt(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view tag) {
  return std::equal(
      tag.begin(), tag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
      [](char expected, std::uint8_t actual) { return static_cast<std::uint8_t>(expected) == actual; });
}

template <std::size_t N>
bool contains(const std::array<int, N>& rates, std::int32_t rate) {
  return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

// The chunk header ending at chunkPos. Inside the buffer it is read from there; a
// header reaching past the buffer while still inside the file is read from the
// file itself, so a long chunk before the data chunk does not hide the data chunk.
bool readChunkHeader(console::ReadableFile& file, std::span<const std::uint8_t> buffer,
                     std::uint64_t chunkPos, std::array<std::uint8_t, ChunkHeaderSize>& header) {
  const std::uint64_t start = chunkPos - ChunkHeaderSize;
  if (chunkPos <= buffer.size()) {
    std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>(start), ChunkHeaderSize, header.begin());
    return true;
  }
  header.fill(0);
  return file.readAt(start, header).has_value();
}

struct SearchOutcome {
  bool readFailed = false;
  bool found = false;
  std::uint64_t chunkPos = 0;
  std::uint32_t size = 0;
};

SearchOutcome findDataChunk(console::ReadableFile& file, std::span<const std::uint8_t> buffer,
                            std::uint64_t fileLength) {
  SearchOutcome outcome;
  std::uint64_t chunkPos = FirstChunkPos;
  std::array<std::uint8_t, ChunkHeaderSize> header{};
  while (true) {
    if (!readChunkHeader(file, buffer, chunkPos, header)) {
      outcome.readFailed = true;
      return outcome;
    }
    const std::uint32_t size = u32At(header, ChunkSizeFieldOffset);
    if (tagAt(header, 0, DataTag)) {
      outcome.found = true;
      outcome.chunkPos = chunkPos;
      outcome.size = size;
      return outcome;
    }
    // No pad byte for odd sizes: the search follows the size fields literally,
    // so a header behind an odd chunk's pad byte is missed. Sizes count as
    // unsigned so that a size with its top bit set (or -8) still moves forward
    // and the search ends; 64-bit positions keep the sum from wrapping.
    chunkPos += static_cast<std::uint64_t>(size) + ChunkHeaderSize;
    if (chunkPos >= fileLength) return outcome;
  }
}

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

}  // namespace

CheckResult checkTrack(console::ReadableFile& file, int track, FileBuffer fileBuffer, VideoStandard& standard,
                       TrackRecord& record) {
  CheckResult result;
  std::fill(fileBuffer.begin(), fileBuffer.end(), std::uint8_t{0});
  if (!file.readAt(0, fileBuffer)) {
    result.failure = CheckFailure::ReadError;
    return result;
  }
  const std::uint64_t fileLength = file.length();
  const std::span<const std::uint8_t> bytes = fileBuffer;

  if (!tagAt(bytes, RiffTagOffset, RiffTag)) {
    result.failure = CheckFailure::NotStandardWave;
    return result;
  }

  // The data chunk comes before the form and fmt tests: a RIFF file without a
  // data chunk is refused as such, whatever its form.
  const SearchOutcome search = findDataChunk(file, bytes, fileLength);
  if (search.readFailed) {
    result.failure = CheckFailure::ReadError;
    return result;
  }
  if (!search.found) {
    result.failure = CheckFailure::DataChunkNotFound;
    return result;
  }
  result.dataChunkFound = true;
  result.dataChunkSize = search.size;
  record.dataOffset = static_cast<std::int64_t>(search.chunkPos);

  // Only the low byte of the fmt size is compared: anything but a 16-byte fmt
  // chunk would move the data chunk away from where the search starts.
  if (!tagAt(bytes, FormTagOffset, FormAndFmtTag) || bytes[FmtSizeOffset] != CanonicalFmtSize) {
    result.failure = CheckFailure::NotStandardWave;
    return result;
  }
  if (u16At(bytes, FormatTagOffset) != PcmFormatTag) {
    result.failure = CheckFailure::Compressed;
    return result;
  }

  const std::uint16_t channels = u16At(bytes, ChannelsOffset);
  record.channels = channels;
  if (channels > MaxChannels) {
    result.failure = CheckFailure::TooManyChannels;
    return result;
  }
  // Every later phase divides by the channel count, so a file claiming none is
  // no usable wave file.
  if (channels == 0) {
    result.failure = CheckFailure::NotStandardWave;
    return result;
  }

  // Signed as in the header's definition; only exact matches count anyway.
  const auto rate = static_cast<std::int32_t>(u32At(bytes, SampleRateOffset));
  record.sampleRate = static_cast<float>(rate);
  constexpr int FirstTrack = 1;
  if (track == FirstTrack && contains(NtscRates, rate)) standard = VideoStandard::Ntsc;

  const bool pal = standard == VideoStandard::Pal;
  if (pal && !contains(PalRates, rate)) {
    result.failure = CheckFailure::PalRates;
    return result;
  }
  if (!pal && !contains(NtscRates, rate)) {
    result.failure = CheckFailure::NtscRates;
    return result;
  }
  if (channels == StereoChannels && pal && rate == PalRate15638) {
    result.failure = CheckFailure::PalStereo;
    return result;
  }
  if (channels == StereoChannels && !pal && rate == NtscRate15734) {
    result.failure = CheckFailure::NtscStereo;
    return result;
  }

  const std::uint16_t bits = u16At(bytes, BitsOffset);
  record.bits = bits;
  if (bits != RequiredBits) result.failure = CheckFailure::Not8Bits;
  return result;
}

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
    case CheckFailure::PalRates: {
      PrintLine rates;
      appendRates(rates, PalRates);
      return cleared({{"Es werden nur folgende Sampleraten fuer PAL unterstuetzt:"}, rates});
    }
    case CheckFailure::NtscRates: {
      PrintLine line{"Es werden nur folgende Sampleraten fuer NTSC unterstuetzt:"};
      appendRates(line, NtscRates);
      return cleared({line});
    }
    case CheckFailure::PalStereo: {
      PrintLine rates{"Unterstuetze Sampleraten:"};
      appendRates(rates, PalStereoRates);
      return cleared(
          {{"Stereo ist mit einer Samplerate von", rateItem(PalRate15638), "nicht moeglich !"}, rates});
    }
    case CheckFailure::NtscStereo: {
      PrintLine rates{"Unterstuetze Samplerate:"};
      appendRates(rates, NtscStereoRates);
      return cleared(
          {{"Stereo ist mit einer Samplerate von", rateItem(NtscRate15734), "nicht moeglich !"}, rates});
    }
    case CheckFailure::Not8Bits:
      return cleared({{"Es werden nur Wavedateien mit 8 Bits/Sample unterstuetzt !"}});
    case CheckFailure::None:
    case CheckFailure::ReadError:
      break;
  }
  return FailureMessage{};
}

std::string lineText(const PrintLine& line) {
  std::string text;
  for (const std::string& item : line) text += item;
  return text;
}

}  // namespace wav
