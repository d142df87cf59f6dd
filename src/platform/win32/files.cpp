// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/files.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform/emergency_exit.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

using console::FailureCode;

// One call moves at most this much: ReadFile and WriteFile count in 32 bits.
constexpr std::size_t MaxTransfer = std::size_t{1} << 30;
constexpr int TemporaryNameAttempts = 100;
constexpr unsigned TemporaryNameMask = 0xFFFFFF;

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

std::string nameOf(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !isSeparator(path[start - 1]) && path[start - 1] != ':') --start;
  return path.substr(start);
}

bool isFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(wideFromUtf8(path).c_str());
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

class Win32ReadableFile : public console::ReadableFile {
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

 private:
  HANDLE handle_;
  std::uint64_t length_;
  FailureReason reason_;
};

// The image is written under a temporary name in the target folder and moved over
// the final name only when complete, so that the name never shows a half-written
// image; the same folder keeps the move on one volume, where it is a rename.
class Win32NewFile : public console::NewFile {
 public:
  Win32NewFile(HANDLE handle, std::string temporaryPath, std::string finalPath, FailureReason reason)
      : handle_(handle),
        temporaryPath_(std::move(temporaryPath)),
        finalPath_(std::move(finalPath)),
        reason_(std::move(reason)) {}
  ~Win32NewFile() override { discard(); }
  Win32NewFile(const Win32NewFile&) = delete;
  Win32NewFile& operator=(const Win32NewFile&) = delete;

  bool writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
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

  // The move keeps the name from ever showing a half-written image. When it
  // replaces an older file, the new bytes reach the disk first, so that a power
  // cut right after the run cannot leave neither image; a new name risks nothing
  // but this run's work, which is not worth the wait.
  bool commit() override {
    if (handle_ == INVALID_HANDLE_VALUE) return false;
    const bool replacing = ::GetFileAttributesW(wideFromUtf8(finalPath_).c_str()) != INVALID_FILE_ATTRIBUTES;
    if (replacing && !::FlushFileBuffers(handle_)) {
      note(reason_, ::GetLastError());
      discard();
      return false;
    }
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    const DWORD moveFlags = MOVEFILE_REPLACE_EXISTING | (replacing ? MOVEFILE_WRITE_THROUGH : 0);
    if (!::CloseHandle(handle) ||
        !::MoveFileExW(wideFromUtf8(temporaryPath_).c_str(), wideFromUtf8(finalPath_).c_str(), moveFlags)) {
      note(reason_, ::GetLastError());
      discard();
      return false;
    }
    temporaryPath_.clear();
    setTemporaryFileToRemove(nullptr);
    return true;
  }

 private:
  void discard() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
    if (!temporaryPath_.empty()) {
      ::DeleteFileW(wideFromUtf8(temporaryPath_).c_str());
      temporaryPath_.clear();
      setTemporaryFileToRemove(nullptr);
    }
  }

  HANDLE handle_;
  std::string temporaryPath_;  // empty once moved or removed
  std::string finalPath_;
  FailureReason reason_;
};

class Win32FileSystem : public console::FileSystem {
 public:
  // Both slashes end a folder, and so does a drive's colon ("C:a.wav").
  std::string_view folderSeparators() const override { return "\\/:"; }

  console::Opened<console::ReadableFile> openForReading(const std::string& path) override {
    // A folder is no file, whatever error opening it would give.
    if (isFolder(path)) {
      return FailureCode::PathFileAccessError;
    }
    // Others may go on reading and writing the file: it is only ever read here.
    const HANDLE handle = ::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      note(reason_, error);
      return failureOf(error);
    }
    LARGE_INTEGER size{};
    // A pipe or a device (NUL, CON, COM1) would block or never end on reading.
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size)) {
      ::CloseHandle(handle);
      return FailureCode::PathFileAccessError;
    }
    return std::make_unique<Win32ReadableFile>(handle, static_cast<std::uint64_t>(size.QuadPart), reason_);
  }

  console::Opened<console::NewFile> createFile(const std::string& path) override {
    const std::string name = nameOf(path);
    if (name.empty()) {
      return FailureCode::FileNotFound;
    }
    // A folder under the image's name cannot take a file, as with a folder given
    // as input.
    if (isFolder(path)) {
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
          ::CreateFileW(wideFromUtf8(temporary).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
        note(reason_, error);
        // The temporary name is new, so a missing entry can only be the folder.
        return error == ERROR_FILE_NOT_FOUND ? FailureCode::PathNotFound : failureOf(error);
      }
      setTemporaryFileToRemove(temporary.c_str());
      return std::make_unique<Win32NewFile>(handle, temporary, path, reason_);
    }
    return FailureCode::PermissionDenied;
  }

  std::string lastFailureReason() const override { return *reason_; }

  console::FolderState folderState(const std::string& path) override {
    const DWORD attributes = ::GetFileAttributesW(wideFromUtf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                 ? console::FolderState::Missing
                 : console::FolderState::NotWritable;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return console::FolderState::NotAFolder;
    // Windows ignores a folder's read-only attribute and decides by its access
    // list, which only an attempt reads reliably: a file that goes again on close.
    const std::string probe = path + (isSeparator(path.back()) ? "" : "\\") + "~packwerk-" +
                              std::to_string(::GetCurrentProcessId()) + ".tmp";
    const HANDLE handle =
        ::CreateFileW(wideFromUtf8(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return console::FolderState::NotWritable;
    ::CloseHandle(handle);
    return console::FolderState::Writable;
  }

 private:
  FailureReason reason_ = std::make_shared<std::string>();
};

}  // namespace

std::unique_ptr<console::FileSystem> makeWin32FileSystem() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace platform
