// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The REU image: the 16 MiB content of a RAM Expansion Unit as the player reads
// it, with a 256-byte directory at address 0, the track information records from
// InfoAreaStart and the tracks' sample data from DataStart, one after another
// (reu/image_layout.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fileio/failure_codes.h"
#include "fileio/file_access.h"
#include "reu/image_layout.h"
#include "reu/track_info.h"
#include "wav/track_table.h"

namespace reu {

// "TUNEKITE" + suffix + ".reu", the name of the image inside the source folder.
std::string outputFileName(std::string_view fileNameSuffix);

// What an image operation reports: nothing when it succeeded, otherwise the code
// the run flow shows in its failure report.
using WriteStatus = std::optional<fileio::FailureCode>;

// The image file being built, used in the order create, writeDirectory, then
// per track in track order its pieces of data and endTrack, finish (or
// complete and commit, when the caller looks at the name in between).
// The first failure loses the image: its file is dropped at once, which leaves
// no image and no temporary file, and the failure is reported once. When the
// person goes on, every later operation does nothing and reports nothing;
// lost() tells that no image will come of this run.
class ReuImage {
 public:
  // Takes the file that fileio::FileSystem::createFile gave for sourceFolder +
  // outputFileName, or null when that creation failed (and was reported) and the
  // person chose to go on: the image is then lost from the start. Writes the
  // header, the reserved text in slots 1 to 14 and zeros up to DataStart; a failed
  // write is PathFileAccessError.
  WriteStatus create(std::unique_ptr<fileio::NewFile> file);

  // Writes the entry and information record of tracks 1 to trackCount, placing
  // the tracks one after another from DataStart by their reservedBytes, and the
  // entry of the information area in slot 15. A track that would not end inside
  // the image is not entered and is reported as PathFileAccessError.
  WriteStatus writeDirectory(const wav::TrackTable& tracks, wav::VideoStandard standard);

  // The current track's slot is `reservedBytes` long from the data write
  // address. A slot that would reach past the end of the image is not written
  // and is reported as PathFileAccessError.
  //
  // Writes `bytes` `offset` bytes into the slot; any that reach past the slot are
  // left out. The pieces of one track's data are written in order, from offset
  // 0, each where the one before ended; when the track's conversion starts over
  // (as silence after a read failure), its pieces start at 0 again and replace
  // the earlier ones.
  WriteStatus writeTrackData(std::int64_t offset, std::span<const std::uint8_t> bytes,
                             std::int32_t reservedBytes);
  // Completes the slot with zeros after the last piece written and moves the data
  // write address past it.
  WriteStatus endTrack(std::int32_t reservedBytes);

  // Fills the rest of the image with zeros, so that the file is exactly
  // rules::ImageSize bytes. A failed fill is PathFileAccessError and loses the image.
  WriteStatus complete();
  // Puts the completed image under its final name and closes it. A refused
  // commit (another program holds the older image open) is PathFileAccessError
  // and keeps the finished image aside: waitsForCommit() tells so, commit may be
  // tried again, and drop() gives the image up. An operation after a successful
  // commit is BadFileNameOrNumber: there is no file.
  WriteStatus commit();
  // complete, then commit.
  WriteStatus finish();

  // A finished image whose commit was refused and that has not been given up.
  bool waitsForCommit() const { return waitsForCommit_; }
  // Gives up the image: its file is dropped at once and the image is lost.
  void drop();

  // Whether a failure has lost the image: no file stands under its name, nor will.
  bool lost() const { return lost_; }

 private:
  WriteStatus write(std::int64_t offset, std::span<const std::uint8_t> bytes);
  WriteStatus lose();

  std::unique_ptr<fileio::NewFile> file_;
  // Where the current track's slot begins: DataStart plus the reserved bytes of
  // the tracks before it.
  std::int64_t dataWriteAddress_ = DataStart;
  // End of the data written in one run from DataStart; finish writes zeros from
  // here, since nothing else will be written there.
  std::int64_t writtenDataEnd_ = DataStart;
  // How far into the current track's slot its pieces reach.
  std::int64_t slotWritten_ = 0;
  bool lost_ = false;
  bool waitsForCommit_ = false;
};

}  // namespace reu
