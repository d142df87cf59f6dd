// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Wildcards on a Windows command line. The console hands a program its command
// line as one text, quotes and all, and each program expands `*` and `?` itself
// (the C runtime does it for most). The program does it here rather than in the
// C runtime, whose order is the folder's and which lists folders too: the names
// a pattern matches become files in the order of `--sort`, and a quoted argument
// stays as it is. The split and the expansion are the same text on every
// system; only the listing of a folder is the system's.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One argument of a command line, and whether any part of it stood in quotes.
struct CommandLineWord {
  std::string text;
  bool quoted = false;
};

// The arguments of `commandLine` (UTF-8) after the program's name, split as the
// C runtime splits them: blanks and tabs outside quotes part them, a quote
// opens or closes a quoted part, `""` inside one is a quote, and backslashes
// count only before a quote (2n and a quote: n backslashes and the quote's
// meaning; 2n+1: n backslashes and a quote). The name goes to the first blank
// after it, a quoted part taken whole, without any backslash rule.
std::vector<CommandLineWord> splitCommandLine(std::string_view commandLine);

// What a folder holds under a pattern, as the system matched it.
struct MatchedEntry {
  std::string name;  // without the folder
  bool isFolder = false;
};
// Lists the entries matching `pattern` (a path whose last part holds `*` or
// `?`); nothing where the folder is missing or the pattern is no valid name.
using FolderLister = std::function<std::vector<MatchedEntry>(const std::string& pattern)>;

// `words` with each unquoted argument whose last part holds `*` or `?` replaced
// by the files it matches (not folders, not `.` and `..`), in the order of
// `--sort`, each joined to the folder as the argument wrote it. Options and
// the value after an option that takes one (`-o`, `--keep`...) stay as they
// are, up to `--`; after it every argument is a file. `/?` stays, and so does a
// pattern that matches no file, so that the refusal names it.
std::vector<std::string> expandWildcards(const std::vector<CommandLineWord>& words, const FolderLister& list);

}  // namespace platform
