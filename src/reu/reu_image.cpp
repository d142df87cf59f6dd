// SPDX-License-Identifier: GPL-3.0-or-later
#include "reu/reu_image.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "rules/c64_rules.h"

namespace reu {
namespace {

// outputFileName joins this word, the suffix and ImageExtension; a suffix "_A" gives
// "TUNEKITE_A.reu".
constexpr std::string_view ProductWord = "TUNEKITE";
constexpr std::string_view ImageExtension = ".reu";

// The zero fill goes out in blocks of this size, so the 16 MiB never sit in memory.
constexpr std::size_t ZeroBlockSize = 64 * 1024;

// Header, reserved slots and zeros for slot 15 and the records of absent tracks:
// the whole front of the image in one write.
std::vector<std::uint8_t> imageFront() {
  // Every byte up to DataStart starts as zero, so the records and slot 15 stay zero until
  // writeDirectory overwrites them for the tracks actually present.
  std::vector<std::uint8_t> front(static_cast<std::size_t>(DataStart), 0);
  putText(front, 0, FileSystemMagic);
  front[SlotCountOffset] = SlotCountByte;
  // Slots from 1 up to, but not including, DirectorySlots get the reserved text; writeDirectory
  // later replaces the entries of real tracks.
  for (int slot = 1; slot < DirectorySlots; ++slot) {
    putText(front, static_cast<std::size_t>(entryOffset(slot)), ReservedEntry);
  }
  return front;
}

// The plan keeps every track inside the image; a track that would end past it is
// refused rather than written beyond the 16 MiB.
bool fitsInImage(std::int64_t address, std::int64_t reservedBytes) {
  // Ending exactly at ImageSize fits: from ImageSize - 100, a slot of 100 bytes passes and one of
  // 101 is refused; a negative size is refused too.
  return reservedBytes >= 0 && address + reservedBytes <= rules::ImageSize;
}

const std::array<std::uint8_t, ZeroBlockSize>& zeroBlock() {
  // One static block of zeros, built once and shared by endTrack and complete, each of which
  // writes only the first count bytes of it.
  static const std::array<std::uint8_t, ZeroBlockSize> block{};
  return block;
}

}  // namespace

std::string outputFileName(std::string_view fileNameSuffix) {
  return std::string(ProductWord) + std::string(fileNameSuffix) + std::string(ImageExtension);
}

WriteStatus ReuImage::lose() {
  // With lost_ set, every later public operation returns nothing, so the failure is reported only
  // by this call.
  lost_ = true;
  waitsForCommit_ = false;
  // Dropping the file uncommitted removes it at once, not only when the run ends.
  file_.reset();
  return fileio::FailureCode::PathFileAccessError;
}

WriteStatus ReuImage::write(std::int64_t offset, std::span<const std::uint8_t> bytes) {
  // There is no file before create, or after a successful commit.
  if (!file_) return fileio::FailureCode::BadFileNameOrNumber;
  // The range is checked before writeAt, so a write out of the image loses it just as a failed
  // writeAt does.
  if (offset < 0 || offset + static_cast<std::int64_t>(bytes.size()) > rules::ImageSize ||
      !file_->writeAt(static_cast<std::uint64_t>(offset), bytes)) {
    return lose();
  }
  return std::nullopt;
}

WriteStatus ReuImage::create(std::unique_ptr<fileio::NewFile> file) {
  file_ = std::move(file);
  dataWriteAddress_ = DataStart;
  writtenDataEnd_ = DataStart;
  // A null file means creation already failed and was reported, so the image is lost without a
  // second report.
  lost_ = !file_;
  if (lost_) return std::nullopt;
  return write(0, imageFront());
}

WriteStatus ReuImage::writeDirectory(const wav::TrackTable& tracks, wav::VideoStandard standard) {
  if (lost_) return std::nullopt;
  if (!file_) return fileio::FailureCode::BadFileNameOrNumber;
  // These addresses must be the ones endTrack reaches by adding each reservedBytes to
  // dataWriteAddress_, or entries would point away from the data.
  std::int64_t address = DataStart;
  for (int track = 1; track <= tracks.trackCount; ++track) {
    const wav::TrackRecord& record = tracks[track];
    // An address or length reaching FieldLimit cannot be held in the entry, so it loses the image
    // like a track that ends outside it.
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
  if (!file_) return fileio::FailureCode::BadFileNameOrNumber;
  if (!fitsInImage(dataWriteAddress_, reservedBytes)) return lose();
  if (offset < 0) return lose();
  // Pieces are clipped to the slot: with reservedBytes 1000, offset 900 and 200 bytes, slotEnd is
  // 1000 and 100 bytes go out; an offset past 1000 gives none.
  const std::int64_t slotEnd =
      std::min<std::int64_t>(offset + static_cast<std::int64_t>(bytes.size()), reservedBytes);
  const auto taken = static_cast<std::size_t>(std::max<std::int64_t>(slotEnd - offset, 0));
  // Assigned, not raised, so a conversion that starts over at offset 0 pulls it back and endTrack
  // zero-fills after the replacing pieces.
  slotWritten_ = std::max<std::int64_t>(slotEnd, offset);
  writtenDataEnd_ = dataWriteAddress_ + reservedBytes;
  return write(dataWriteAddress_ + offset, bytes.first(taken));
}

WriteStatus ReuImage::endTrack(std::int32_t reservedBytes) {
  const std::int64_t address = dataWriteAddress_;
  const std::int64_t written = slotWritten_;
  // The address moves on before the lost check, so it stays in step with the directory even for a
  // lost image.
  dataWriteAddress_ += std::max<std::int64_t>(reservedBytes, 0);
  slotWritten_ = 0;
  if (lost_) return std::nullopt;
  if (!file_) return fileio::FailureCode::BadFileNameOrNumber;
  if (!fitsInImage(address, reservedBytes)) return lose();

  // Zeros stand in for any bytes the conversion did not deliver, so that the
  // track still takes exactly its slot.
  writtenDataEnd_ = address + reservedBytes;
  // From 70000 written of 200000 reserved, the fill writes 65536 bytes and then 64464.
  for (std::int64_t done = written; done < reservedBytes;) {
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(ZeroBlockSize, reservedBytes - done));
    if (auto failure = write(address + done, std::span(zeroBlock()).first(count))) return failure;
    done += static_cast<std::int64_t>(count);
  }
  return std::nullopt;
}

WriteStatus ReuImage::complete() {
  if (lost_) return std::nullopt;
  if (!file_) return fileio::FailureCode::BadFileNameOrNumber;
  // Everything before writtenDataEnd_ is already written, so zeros go only from there to
  // ImageSize.
  std::int64_t offset = writtenDataEnd_;
  while (offset < rules::ImageSize) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::int64_t>(ZeroBlockSize, rules::ImageSize - offset));
    if (auto failure = write(offset, std::span(zeroBlock()).first(count))) return failure;
    offset += static_cast<std::int64_t>(count);
  }
  writtenDataEnd_ = rules::ImageSize;
  return std::nullopt;
}

WriteStatus ReuImage::commit() {
  if (lost_) return std::nullopt;
  if (!file_) return fileio::FailureCode::BadFileNameOrNumber;
  // A refused commit keeps file_, so commit can be tried again; success releases it, and later
  // calls then give BadFileNameOrNumber.
  waitsForCommit_ = !file_->commit();
  if (waitsForCommit_) return fileio::FailureCode::PathFileAccessError;
  file_.reset();
  return std::nullopt;
}

WriteStatus ReuImage::finish() {
  // When complete fails, commit is not tried.
  if (auto failure = complete()) return failure;
  return commit();
}

void ReuImage::drop() {
  // A lost image has no file left to drop.
  if (lost_) return;
  waitsForCommit_ = false;
  lost_ = true;
  file_.reset();
}

}  // namespace reu
