// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/long_paths.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// A folder being made must leave room for an 8.3 name below it, so
// CreateDirectoryW stops twelve characters short of MAX_PATH; one threshold for
// every call keeps a path from working with one and failing with the next.
constexpr std::size_t LongPathFirst = MAX_PATH - 12;

constexpr std::wstring_view VerbatimPrefix = L"\\\\?\\";
constexpr std::wstring_view VerbatimUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view DevicePrefix = L"\\\\.\\";
constexpr std::wstring_view UncPrefix = L"\\\\";

std::wstring fullPathOf(const std::wstring& path) {
  // The first call tells the room the path needs, the second fills it.
  std::wstring full(::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr), L'\0');
  if (full.empty()) return {};
  const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return {};
  full.resize(length);
  return full;
}

bool isDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

}  // namespace

std::wstring longPathForm(std::wstring path) {
  // Also `//?/` and `//./`: the system reads both slashes alike there.
  std::wstring start = path.substr(0, VerbatimPrefix.size());
  std::replace(start.begin(), start.end(), L'/', L'\\');
  if (start == VerbatimPrefix || start == DevicePrefix) return path;
  // A short relative path may still end up long in a deep current folder.
  std::wstring full = fullPathOf(path);
  if (full.size() < LongPathFirst) return path;
  // The `\\?\` form is taken literally, so the slashes must already be right.
  std::replace(full.begin(), full.end(), L'/', L'\\');
  if (full.size() >= 3 && isDriveLetter(full[0]) && full[1] == L':' && full[2] == L'\\')
    return std::wstring(VerbatimPrefix) + full;
  if (full.starts_with(UncPrefix) && !full.starts_with(DevicePrefix) && !full.starts_with(VerbatimPrefix))
    return std::wstring(VerbatimUncPrefix) + full.substr(UncPrefix.size());
  return path;
}

std::wstring systemPath(std::string_view utf8) {
  return longPathForm(wideFromUtf8(utf8));
}

}  // namespace platform
