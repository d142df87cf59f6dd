#include "reu/reu_image.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "console/text_forms.h"

namespace reu {
namespace {

constexpr std::string_view ProductWord = "TUNEKITE";
constexpr std::string_view ImageExtension = ".reu";

constexpr std::string_view FileSystemMagic = "TUNEKITE03REUFS";
constexpr std::uint8_t SlotCountByte = DirectorySlots;
constexpr std::string_view ReservedEntry = "reserved entry  ";
constexpr std::string_view TrackEntryPrefix = "TRACK ";
constexpr std::string_view TrackEntrySuffix = "  ";
constexpr std::string_view InfoAreaName = "TRACKINFOS";
constexpr std::int64_t InfoAreaSlot = 15;

constexpr std::size_t EntryNameLength = 10;
constexpr std::size_t EntryAddressOffset = 10;
constexpr std::size_t EntryLengthOffset = 13;
constexpr int FieldBytes = 3;
constexpr std::int64_t FieldLimit = std::int64_t{1} << (8 * FieldBytes);
constexpr std::int64_t HeaderSize = DirectoryEntrySize;
static_assert(FieldLimit == ImageSize, "every address of the image fits a three-byte field");
static_assert(InfoAreaStart == DirectoryEntrySize * (DirectorySlots + 1),
              "the directory ends where the records begin");
static_assert(DataStart == InfoAreaStart + InfoAreaSize, "the data follows the records");
static_assert(TrackEntryPrefix.size() + 2 + TrackEntrySuffix.size() == EntryNameLength &&
                  InfoAreaName.size() == EntryNameLength && EntryNameLength == EntryAddressOffset,
              "entry names fill the ten bytes before the address");

// The zero fill goes out in blocks of this size, so the 16 MiB never sit in memory.
constexpr std::size_t ZeroBlockSize = 64 * 1024;

using Entry = std::array<std::uint8_t, DirectoryEntrySize>;

void putText(std::span<std::uint8_t> out, std::size_t offset, std::string_view text) {
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Image fields are most significant byte first: bank, then the offset in the bank.
void putField(std::span<std::uint8_t> out, std::size_t offset, std::int64_t value) {
  for (int i = FieldBytes - 1; i >= 0; --i) {
    out[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

Entry trackEntry(int track, std::int64_t address, std::int64_t dataBytes) {
  Entry entry{};
  putText(entry, 0,
          std::string(TrackEntryPrefix) + console::twoDigitText(static_cast<float>(track)) +
              std::string(TrackEntrySuffix));
  putField(entry, EntryAddressOffset, address);
  putField(entry, EntryLengthOffset, dataBytes);
  return entry;
}

Entry infoAreaEntry() {
  Entry entry{};
  putText(entry, 0, InfoAreaName);
  putField(entry, EntryAddressOffset, InfoAreaStart);
  putField(entry, EntryLengthOffset, InfoAreaSize);
  return entry;
}

// Header, reserved slots and zeros for slot 15 and the records of absent tracks:
// the whole front of the image in one write.
std::vector<std::uint8_t> imageFront() {
  std::vector<std::uint8_t> front(static_cast<std::size_t>(DataStart), 0);
  putText(front, 0, FileSystemMagic);
  front[FileSystemMagic.size()] = SlotCountByte;
  for (int slot = 1; slot < DirectorySlots; ++slot) {
    putText(front, static_cast<std::size_t>(HeaderSize + DirectoryEntrySize * (slot - 1)), ReservedEntry);
  }
  return front;
}

std::int64_t entryOffset(std::int64_t slot) {
  return HeaderSize + DirectoryEntrySize * (slot - 1);
}

std::int64_t recordOffset(int track) {
  return InfoAreaStart + std::int64_t{TrackInfoRecordSize} * (track - 1);
}

// The plan keeps every track inside the image; a track that would end past it is
// refused rather than written beyond the 16 MiB.
bool fitsInImage(std::int64_t address, std::int64_t reservedBytes) {
  return reservedBytes >= 0 && address + reservedBytes <= ImageSize;
}

const std::array<std::uint8_t, ZeroBlockSize>& zeroBlock() {
  static const std::array<std::uint8_t, ZeroBlockSize> block{};
  return block;
}

}  // namespace

std::string outputFileName(std::string_view fileNameSuffix) {
  return std::string(ProductWord) + std::string(fileNameSuffix) + std::string(ImageExtension);
}

WriteStatus ReuImage::lose() {
  lost_ = true;
  // Dropping the file uncommitted removes it at once, not only when the run ends.
  file_.reset();
  return console::FailureCode::PathFileAccessError;
}

WriteStatus ReuImage::write(std::int64_t offset, std::span<const std::uint8_t> bytes) {
  if (!file_) return console::FailureCode::BadFileNameOrNumber;
  if (offset < 0 || offset + static_cast<std::int64_t>(bytes.size()) > ImageSize ||
      !file_->writeAt(static_cast<std::uint64_t>(offset), bytes)) {
    return lose();
  }
  return std::nullopt;
}

WriteStatus ReuImage::create(std::unique_ptr<console::NewFile> file) {
  file_ = std::move(file);
  dataWriteAddress_ = DataStart;
  writtenDataEnd_ = DataStart;
  lost_ = !file_;
  if (lost_) return std::nullopt;
  return write(0, imageFront());
}

WriteStatus ReuImage::writeDirectory(const wav::TrackTable& tracks, wav::VideoStandard standard) {
  if (lost_) return std::nullopt;
  if (!file_) return console::FailureCode::BadFileNameOrNumber;
  std::int64_t address = DataStart;
  for (int track = 1; track <= tracks.trackCount; ++track) {
    const wav::TrackRecord& record = tracks[track];
    if (!fitsInImage(address, record.reservedBytes) || address >= FieldLimit || record.dataBytes < 0 ||
        record.dataBytes >= FieldLimit) {
      return lose();
    }
    if (auto failure = write(entryOffset(track), trackEntry(track, address, record.dataBytes)))
      return failure;
    if (auto failure = write(recordOffset(track), buildTrackInfoRecord(record, standard))) return failure;
    address += record.reservedBytes;
  }
  return write(entryOffset(InfoAreaSlot), infoAreaEntry());
}

WriteStatus ReuImage::writeTrackData(std::int64_t offset, std::span<const std::uint8_t> bytes,
                                     std::int32_t reservedBytes) {
  if (lost_) return std::nullopt;
  if (!file_) return console::FailureCode::BadFileNameOrNumber;
  if (!fitsInImage(dataWriteAddress_, reservedBytes)) return lose();
  if (offset < 0) return lose();
  const std::int64_t slotEnd =
      std::min<std::int64_t>(offset + static_cast<std::int64_t>(bytes.size()), reservedBytes);
  const auto taken = static_cast<std::size_t>(std::max<std::int64_t>(slotEnd - offset, 0));
  slotWritten_ = std::max<std::int64_t>(slotEnd, offset);
  writtenDataEnd_ = dataWriteAddress_ + reservedBytes;
  return write(dataWriteAddress_ + offset, bytes.first(taken));
}

WriteStatus ReuImage::endTrack(std::int32_t reservedBytes) {
  const std::int64_t address = dataWriteAddress_;
  const std::int64_t written = slotWritten_;
  dataWriteAddress_ += std::max<std::int64_t>(reservedBytes, 0);
  slotWritten_ = 0;
  if (lost_) return std::nullopt;
  if (!file_) return console::FailureCode::BadFileNameOrNumber;
  if (!fitsInImage(address, reservedBytes)) return lose();

  // Zeros stand in for any bytes the conversion did not deliver, so that the
  // track still takes exactly its slot.
  writtenDataEnd_ = address + reservedBytes;
  for (std::int64_t done = written; done < reservedBytes;) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(ZeroBlockSize, reservedBytes - done));
    if (auto failure = write(address + done, std::span(zeroBlock()).first(count))) return failure;
    done += static_cast<std::int64_t>(count);
  }
  return std::nullopt;
}

WriteStatus ReuImage::finish() {
  if (lost_) return std::nullopt;
  if (!file_) return console::FailureCode::BadFileNameOrNumber;
  std::int64_t offset = writtenDataEnd_;
  while (offset < ImageSize) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::int64_t>(ZeroBlockSize, ImageSize - offset));
    if (auto failure = write(offset, std::span(zeroBlock()).first(count))) return failure;
    offset += static_cast<std::int64_t>(count);
  }
  if (!file_->commit()) return lose();
  file_.reset();
  return std::nullopt;
}

}  // namespace reu
