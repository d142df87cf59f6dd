// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/files.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/emergency_exit.h"
#include "platform/win32/long_paths.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

using fileio::FailureCode;

// One call moves at most this much: ReadFile and WriteFile count in 32 bits.
constexpr std::size_t MaxTransfer = std::size_t{1} << 30;
constexpr int TemporaryNameAttempts = 100;
constexpr unsigned TemporaryNameMask = 0xFFFFFF;
// "An operation is not supported on a directory": why a folder given where a
// file belongs is refused. Newer than the compiler's headers.
constexpr DWORD ErrorDirectoryNotSupported = 336;

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string nameOf(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !isSeparator(path[start - 1]) && path[start - 1] != ':') --start;
  return path.substr(start);
}

bool isFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

FailureCode failureOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return FailureCode::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
      return FailureCode::PathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return FailureCode::PermissionDenied;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
      return FailureCode::DeviceUnavailable;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FailureCode::PathFileAccessError;
    default:
      return FailureCode::FileNotFound;
  }
}

// Where a file system and the files it opened keep the system's words for their
// last failure.
using FailureReason = std::shared_ptr<std::string>;

void note(const FailureReason& reason, DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length > 0 ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) ::LocalFree(text);
  // The system ends its words with a full stop and a line end.
  while (!words.empty() &&
         (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' ' || words.back() == L'.'))
    words.pop_back();
  *reason = utf8FromWide(words);
}

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

class Win32ReadableFile : public fileio::ReadableFile {
 public:
  Win32ReadableFile(HANDLE handle, std::uint64_t length, FailureReason reason)
      : handle_(handle), length_(length), reason_(std::move(reason)) {}
  ~Win32ReadableFile() override { ::CloseHandle(handle_); }
  Win32ReadableFile(const Win32ReadableFile&) = delete;
  Win32ReadableFile& operator=(const Win32ReadableFile&) = delete;

  std::uint64_t length() const override { return length_; }

  std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    std::size_t done = 0;
    while (done < into.size()) {
      const std::uint64_t position = offset + done;
      if (position < offset) break;
      const auto ask = static_cast<DWORD>(std::min(into.size() - done, MaxTransfer));
      OVERLAPPED where = at(position);
      DWORD got = 0;
      if (!::ReadFile(handle_, into.data() + done, ask, &got, &where)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) break;
        note(reason_, error);
        return std::nullopt;
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  // Asks the file system which ranges of the file hold anything: a hole of a
  // sparse file has none and reads as zeros without being read.
  std::uint64_t nextDataAt(std::uint64_t offset) override {
    if (offset >= length_) return length_;
    FILE_ALLOCATED_RANGE_BUFFER asked{};
    asked.FileOffset.QuadPart = static_cast<LONGLONG>(offset);
    asked.Length.QuadPart = static_cast<LONGLONG>(length_ - offset);
    // Room for the first range only; with more to tell, the call says
    // ERROR_MORE_DATA and fills in that one.
    FILE_ALLOCATED_RANGE_BUFFER first{};
    DWORD returned = 0;
    if (!::DeviceIoControl(handle_, FSCTL_QUERY_ALLOCATED_RANGES, &asked, sizeof asked, &first, sizeof first,
                           &returned, nullptr)) {
      // A file system without sparse files (FAT, many network shares) cannot
      // tell: the file is read as it is.
      if (::GetLastError() != ERROR_MORE_DATA || returned < sizeof first) return offset;
    }
    return nextDataFrom(offset, length_,
                        returned >= sizeof first ? std::optional(static_cast<std::uint64_t>(first.FileOffset.QuadPart))
                                                 : std::nullopt);
  }

 private:
  HANDLE handle_;
  std::uint64_t length_;
  FailureReason reason_;
};

// Whether a finished file may take the place of a file that stands under its
// name: the image replaces an older image, a kept or extracted track never
// replaces anything.
enum class OnTaken { Replace, Refuse };

// The file is written under a temporary name in the target folder and moved to
// the final name only when complete, so that the name never shows a
// half-written file; the same folder keeps the move on one volume, where it is
// a rename.
class Win32NewFile : public fileio::NewFile {
 public:
  Win32NewFile(HANDLE handle, std::string temporaryPath, std::uint64_t cleanupTicket, std::string finalPath,
               OnTaken onTaken, FailureReason reason)
      : handle_(handle),
        temporaryPath_(std::move(temporaryPath)),
        cleanupTicket_(cleanupTicket),
        finalPath_(std::move(finalPath)),
        onTaken_(onTaken),
        reason_(std::move(reason)) {}
  ~Win32NewFile() override { discard(); }
  Win32NewFile(const Win32NewFile&) = delete;
  Win32NewFile& operator=(const Win32NewFile&) = delete;

  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (handle_ == INVALID_HANDLE_VALUE || finished_) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const auto ask = static_cast<DWORD>(std::min(bytes.size() - done, MaxTransfer));
      OVERLAPPED where = at(offset + done);
      DWORD put = 0;
      if (!::WriteFile(handle_, bytes.data() + done, ask, &put, &where) || put == 0) {
        note(reason_, put == 0 && ::GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : ::GetLastError());
        return false;
      }
      done += put;
    }
    return true;
  }

  // A refused move (an emulator holds the older image open) keeps the finished
  // file aside under its temporary name, so that a later commit only moves it.
  bool commit() override {
    if (temporaryPath_.empty()) return false;
    finished_ = true;
    return onTaken_ == OnTaken::Replace ? commitReplacing() : commitBesideOthers();
  }

 private:
  // The move keeps the name from ever showing a half-written image. When it
  // replaces an older file, the new bytes reach the disk first, so that a power
  // cut right after the run cannot leave neither image; a new name risks nothing
  // but this run's work, which is not worth the wait. A file closed by an earlier,
  // refused commit was flushed then when a file stood there; the move writes
  // through all the same.
  bool commitReplacing() {
    const bool replacing = ::GetFileAttributesW(systemPath(finalPath_).c_str()) != INVALID_FILE_ATTRIBUTES;
    if (replacing && handle_ != INVALID_HANDLE_VALUE && !::FlushFileBuffers(handle_)) {
      note(reason_, ::GetLastError());
      discard();
      return false;
    }
    return closeAndMove(MOVEFILE_REPLACE_EXISTING | (replacing ? MOVEFILE_WRITE_THROUGH : 0));
  }

  // Without MOVEFILE_REPLACE_EXISTING the move itself refuses a taken name
  // (ERROR_ALREADY_EXISTS), so nothing can take the name between a check and
  // the move: whatever stands there stays as it was, and the temporary file goes.
  bool commitBesideOthers() { return closeAndMove(MOVEFILE_WRITE_THROUGH); }

  // A failed close may have lost bytes: the file goes. A refused move leaves it.
  bool closeAndMove(DWORD moveFlags) {
    if (handle_ != INVALID_HANDLE_VALUE && !::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE))) {
      note(reason_, ::GetLastError());
      discard();
      return false;
    }
    if (!::MoveFileExW(systemPath(temporaryPath_).c_str(), systemPath(finalPath_).c_str(), moveFlags)) {
      note(reason_, ::GetLastError());
      return false;
    }
    temporaryPath_.clear();
    dropTemporaryFileToRemove(std::exchange(cleanupTicket_, 0));
    return true;
  }

  void discard() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    if (!temporaryPath_.empty()) {
      ::DeleteFileW(systemPath(temporaryPath_).c_str());
      temporaryPath_.clear();
      dropTemporaryFileToRemove(std::exchange(cleanupTicket_, 0));
    }
  }

  HANDLE handle_;
  std::string temporaryPath_;  // empty once moved or removed
  std::uint64_t cleanupTicket_;
  std::string finalPath_;
  OnTaken onTaken_;
  FailureReason reason_;
  bool finished_ = false;  // a commit was tried: nothing more is written
};

// Opens what stands under `path` for nothing but asking who it is: a folder
// opens too (backup semantics), and so does a file that others hold open
// without sharing it.
HANDLE openForLookUp(const std::wstring& path, DWORD flags) {
  return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// Whether the name itself is a symbolic link, which a move onto the name
// replaces; other reparse points (a cloud file's placeholder) are files.
bool isSymbolicLink(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  ::FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

class Win32FileSystem : public fileio::FileSystem {
 public:
  // Both slashes end a folder, and so does a drive's colon ("C:a.wav").
  std::string_view folderSeparators() const override { return "\\/:"; }

  fileio::Opened<fileio::ReadableFile> openForReading(const std::string& path) override {
    // A folder is no file, whatever error opening it would give.
    if (isFolder(path)) {
      note(reason_, ErrorDirectoryNotSupported);
      return FailureCode::PathFileAccessError;
    }
    // Others may go on reading and writing the file: it is only ever read here.
    const HANDLE handle = ::CreateFileW(systemPath(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      note(reason_, error);
      return failureOf(error);
    }
    // A pipe or a device (NUL, CON, COM1) would block or never end on reading.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
      ::CloseHandle(handle);
      note(reason_, ERROR_NOT_SUPPORTED);
      return FailureCode::PathFileAccessError;
    }
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) {
      note(reason_, ::GetLastError());
      ::CloseHandle(handle);
      return FailureCode::PathFileAccessError;
    }
    return std::make_unique<Win32ReadableFile>(handle, static_cast<std::uint64_t>(size.QuadPart), reason_);
  }

  fileio::Opened<fileio::NewFile> createFile(const std::string& path) override {
    return startFile(path, OnTaken::Replace);
  }

  fileio::Opened<fileio::NewFile> createNewFile(const std::string& path) override {
    return startFile(path, OnTaken::Refuse);
  }

  fileio::PathLookup lookUp(const std::string& path) override {
    const std::wstring wide = systemPath(path);
    HANDLE handle = openForLookUp(wide, 0);
    // A link whose target is gone still stands under the name.
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND)
      handle = openForLookUp(wide, FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
      note(reason_, error);
      return {fileio::PathLookup::State::Failed, {}};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(handle, &information);
    const DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    if (!known) {
      note(reason_, error);
      return {fileio::PathLookup::State::Failed, {}};
    }
    return {fileio::PathLookup::State::Taken,
            {information.dwVolumeSerialNumber,
             (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow},
            isSymbolicLink(wide)};
  }

  std::string lastFailureReason() const override { return *reason_; }

  fileio::FolderState folderState(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return fileio::FolderState::Missing;
      note(reason_, error);
      return fileio::FolderState::NotWritable;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return fileio::FolderState::NotAFolder;
    // Windows ignores a folder's read-only attribute and decides by its access
    // list, which only an attempt reads reliably: a file that goes again on close.
    const std::string probe = path + (isSeparator(path.back()) ? "" : "\\") + "~packwerk-" +
                              std::to_string(::GetCurrentProcessId()) + ".tmp";
    const HANDLE handle =
        ::CreateFileW(systemPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      note(reason_, ::GetLastError());
      return fileio::FolderState::NotWritable;
    }
    ::CloseHandle(handle);
    return fileio::FolderState::Writable;
  }

  // What this user may still fill, which a quota can make less than what the
  // drive has free.
  std::optional<std::uint64_t> freeSpace(const std::string& folder) override {
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(systemPath(folder).c_str(), &available, nullptr, nullptr)) {
      note(reason_, ::GetLastError());
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(available.QuadPart);
  }

  std::string fullPath(const std::string& path) override {
    const std::wstring wide = wideFromUtf8(path);
    // The first call tells the room the path needs, the second fills it; the
    // current folder can change in between only from another thread.
    std::wstring full(::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
    if (full.empty()) return path;
    const DWORD length =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return path;
    full.resize(length);
    return utf8FromWide(full);
  }

  bool makeFolder(const std::string& path) override {
    if (::CreateDirectoryW(systemPath(path).c_str(), nullptr)) return true;
    note(reason_, ::GetLastError());
    return false;
  }

 private:
  fileio::Opened<fileio::NewFile> startFile(const std::string& path, OnTaken onTaken) {
    const std::string name = nameOf(path);
    if (name.empty()) {
      note(reason_, ERROR_INVALID_NAME);
      return FailureCode::FileNotFound;
    }
    // A folder under the file's name cannot take a file, as with a folder given
    // as input.
    if (isFolder(path)) {
      note(reason_, ErrorDirectoryNotSupported);
      return FailureCode::PathFileAccessError;
    }
    const std::string stem = path.substr(0, path.size() - name.size()) + "~" + name + ".";
    unsigned seed = static_cast<unsigned>(::GetCurrentProcessId()) * 2654435761u ^ ::GetTickCount();
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "%06x",
                    (seed + static_cast<unsigned>(attempt)) & TemporaryNameMask);
      const std::string temporary = stem + suffix;
      // New and exclusive: an existing name is someone else's file and is left
      // alone. Shared for deletion only, so that the handler of Ctrl-C or a closed
      // console window can remove it while this handle is still open: the name
      // goes at once, the file with the process.
      const HANDLE handle =
          ::CreateFileW(systemPath(temporary).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        note(reason_, error);
        // The temporary name is new, so a missing entry can only be the folder.
        return error == ERROR_FILE_NOT_FOUND ? FailureCode::PathNotFound : failureOf(error);
      }
      const std::uint64_t ticket = addTemporaryFileToRemove(temporary.c_str());
      return std::make_unique<Win32NewFile>(handle, temporary, ticket, path, onTaken, reason_);
    }
    note(reason_, ERROR_FILE_EXISTS);
    return FailureCode::PermissionDenied;
  }

  FailureReason reason_ = std::make_shared<std::string>();
};

}  // namespace

std::uint64_t nextDataFrom(std::uint64_t offset, std::uint64_t length, std::optional<std::uint64_t> allocatedFrom) {
  if (offset >= length || !allocatedFrom) return length;
  return std::max(offset, std::min(length, *allocatedFrom));
}

std::unique_ptr<fileio::FileSystem> makeWin32FileSystem() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace platform
