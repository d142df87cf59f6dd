// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/command_line.h"

#include <algorithm>

#include "run/command_options.h"
#include "run/drop_list.h"

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// What ends a folder in a Windows path: both slashes, and the colon of a drive
// (`C:*.wav` is the current folder of drive C:).
constexpr std::string_view FolderSeparators = "\\/:";

}  // namespace

// Skips the program name first: it runs to the first blank outside quotes, each quote toggling,
// with no backslash rule.
std::vector<CommandLineWord> splitCommandLine(std::string_view line) {
  std::size_t at = 0;
  bool inQuotes = false;
  while (at < line.size() && (inQuotes || !isBlank(line[at]))) {
    if (line[at] == '"') inQuotes = !inQuotes;
    ++at;
  }
  std::vector<CommandLineWord> words;
  for (;;) {
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at == line.size()) return words;
    CommandLineWord word;
    inQuotes = false;
    while (at < line.size()) {
      std::size_t backslashes = 0;
      while (at < line.size() && line[at] == '\\') ++backslashes, ++at;
      bool literal = true;
      if (at < line.size() && line[at] == '"') {
        // An even count makes the quote syntax; for example the characters a\\"b give 2
        // backslashes, the quote toggles, and one backslash is kept. The word counts as quoted
        // even when the quote ends up literal.
        if (backslashes % 2 == 0) {
          word.quoted = true;
          // Inside quotes a doubled quote is one literal quote: the first is skipped and the
          // second is appended below.
          if (inQuotes && at + 1 < line.size() && line[at + 1] == '"') {
            ++at;
          } else {
            literal = false;
            inQuotes = !inQuotes;
          }
        }
        // With an odd count, such as 3, this leaves 1 backslash and a literal quote, since literal
        // stayed true.
        backslashes /= 2;
      }
      word.text.append(backslashes, '\\');
      // Backslashes are appended before this check, so trailing ones before a blank or the end are
      // kept whole.
      if (at == line.size() || (!inQuotes && isBlank(line[at]))) break;
      if (literal) word.text += line[at];
      ++at;
    }
    words.push_back(std::move(word));
  }
}

std::vector<std::string> expandWildcards(const std::vector<CommandLineWord>& words, const FolderLister& list) {
  std::vector<std::string> arguments;
  bool optionsEnded = false;
  bool isValue = false;
  for (const CommandLineWord& word : words) {
    const std::string& text = word.text;
    // The value after an option that takes one is passed on unexpanded, even when it holds a
    // wildcard.
    if (isValue) {
      isValue = false;
      arguments.push_back(text);
      continue;
    }
    if (!optionsEnded && text == "--") {
      optionsEnded = true;
      arguments.push_back(text);
      continue;
    }
    if (!optionsEnded && text.starts_with("-")) {
      isValue = run::takesNextArgument(text);
      arguments.push_back(text);
      continue;
    }
    const std::size_t folderEnd = text.find_last_of(FolderSeparators);
    const std::string folder = folderEnd == std::string::npos ? std::string() : text.substr(0, folderEnd + 1);
    // The search starts after the folder part, so "*" or "?" in a folder name alone is no pattern;
    // "C:*.wav" has folder "C:" and is one.
    const bool pattern = text.find_first_of("*?", folder.size()) != std::string::npos;
    if (word.quoted || !pattern || text == "/?") {
      arguments.push_back(text);
      continue;
    }
    std::vector<std::string> files;
    for (const MatchedEntry& entry : list(text)) {
      if (!entry.isFolder && entry.name != "." && entry.name != "..") files.push_back(folder + entry.name);
    }
    // A pattern matching no file stays as written, so the later refusal can name it.
    if (files.empty()) {
      arguments.push_back(text);
      continue;
    }
    files = run::sortedByName(files, FolderSeparators);
    arguments.insert(arguments.end(), files.begin(), files.end());
  }
  return arguments;
}

}  // namespace platform
