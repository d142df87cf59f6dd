// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/arguments.h"

#include <windows.h>

#include "platform/win32/long_paths.h"
#include "platform/win32/wide_text.h"

namespace platform {

std::vector<MatchedEntry> matchingEntries(const std::string& pattern) {
  std::vector<MatchedEntry> entries;
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(systemPath(pattern).c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, 0);
  // No match, a missing folder or an invalid name fails the search: the list comes back empty and
  // there is no handle to close.
  if (search == INVALID_HANDLE_VALUE) return entries;
  do {
    // FindExInfoBasic leaves the short name unfilled; only cFileName, the long name, is used.
    entries.push_back({utf8FromWide(found.cFileName), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return entries;
}

std::vector<std::string> programArguments(int argc, wchar_t** argv) {
  std::vector<std::string> given;
  for (int i = 1; i < argc; ++i) given.push_back(utf8FromWide(argv[i]));
  const std::vector<CommandLineWord> words = splitCommandLine(utf8FromWide(::GetCommandLineW()));
  // `given` starts after argv[0], so the counts agree only where the split leaves out the
  // program's name as well.
  if (words.size() != given.size()) return given;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].text != given[i]) return given;
  }
  // Only the split words, not `given`, carry which arguments stood in quotes; matchingEntries is
  // handed over for looking up the matches.
  return expandWildcards(words, matchingEntries);
}

}  // namespace platform
