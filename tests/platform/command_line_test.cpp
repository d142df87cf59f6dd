// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(CommandLine, SplitsAsTheCRuntimeAndMarksQuotedArguments) {
  const struct {
    std::string line;
    std::vector<CommandLineWord> words;
  } cases[] = {
      {"prog", {}},
      {"prog  a\tb  ", {{"a", false}, {"b", false}}},
      {R"("C:\Program Files\x.exe" "02 B.wav" *.wav)", {{"02 B.wav", true}, {"*.wav", false}}},
      // A quoted program name ends at its quote; its backslashes count for nothing.
      {R"("C:\x\" *.wav)", {{"*.wav", false}}},
      {R"(prog "*.wav" x"*".wav)", {{"*.wav", true}, {"x*.wav", true}}},
      {R"(prog a"b c"d)", {{"ab cd", true}}},
      {R"(prog "")", {{"", true}}},
      {R"(prog "a""b")", {{"a\"b", true}}},
      {R"(prog a\\\"b c\\"d e" f)", {{"a\\\"b", false}, {"c\\d e", true}, {"f", false}}},
      {R"(prog C:\Music\ "C:\Music\\" a\b)", {{"C:\\Music\\", false}, {"C:\\Music\\", true}, {"a\\b", false}}},
      {R"(prog \"a)", {{"\"a", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<CommandLineWord> words = splitCommandLine(c.line);
    ASSERT_EQ(words.size(), c.words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
      EXPECT_EQ(words[i].text, c.words[i].text);
      EXPECT_EQ(words[i].quoted, c.words[i].quoted) << words[i].text;
    }
  }
}

// A folder as the system lists it under a pattern: what it matched, in the
// order the folder keeps its entries.
const std::map<std::string, std::vector<MatchedEntry>> Matches = {
    {"*.wav", {{".", true}, {"..", true}, {"10 Outro.wav", false}, {"Loops.wav", true}, {"2 Bass.wav", false},
               {"01 Intro.wav", false}}},
    {"C:\\Music\\B*.?av", {{"b.wav", false}, {"Bäss.wav", false}, {"a.wav", false}}},
    {"C:*.flac", {{"x.flac", false}}},
    {"\\\\?\\C:\\deep\\*.wav", {{"a.wav", false}}},
    {"songs/*.mp3", {{"b.mp3", false}, {"a.mp3", false}}},
    {"*.txt", {{"Notes.txt", true}}},
};

std::vector<std::string> expanded(const std::vector<CommandLineWord>& words, std::vector<std::string>& asked) {
  return expandWildcards(words, [&](const std::string& pattern) {
    asked.push_back(pattern);
    const auto found = Matches.find(pattern);
    return found == Matches.end() ? std::vector<MatchedEntry>{} : found->second;
  });
}

TEST(CommandLine, WildcardsBecomeTheMatchingFilesInTheOrderOfSort) {
  const std::vector<std::string> wavs = {"01 Intro.wav", "2 Bass.wav", "10 Outro.wav"};
  const struct {
    std::vector<CommandLineWord> words;
    std::vector<std::string> arguments;
  } cases[] = {
      {{{"--sort"}, {"*.wav"}}, {"--sort", "01 Intro.wav", "2 Bass.wav", "10 Outro.wav"}},
      // Joined to the folder as written; matched as the system matches, ordered as --sort orders.
      {{{"C:\\Music\\B*.?av"}, {"x.wav"}}, {"C:\\Music\\a.wav", "C:\\Music\\b.wav", "C:\\Music\\Bäss.wav", "x.wav"}},
      {{{"C:*.flac"}}, {"C:x.flac"}},
      {{{"songs/*.mp3"}}, {"songs/a.mp3", "songs/b.mp3"}},
      // The long-path prefix holds a "?" that is no wildcard.
      {{{"\\\\?\\C:\\deep\\*.wav"}}, {"\\\\?\\C:\\deep\\a.wav"}},
      // Quoted: as it is.
      {{{"*.wav", true}, {"\"*.wav\"", true}}, {"*.wav", "\"*.wav\""}},
      // Nothing matches, or only a folder: as it is, for the refusal to name it.
      {{{"*.flac"}, {"*.txt"}}, {"*.flac", "*.txt"}},
      // Options and their values are no files; after "--" everything is one.
      {{{"-o"}, {"*.wav"}, {"--keep"}, {"*.wav"}, {"*.wav"}},
       {"-o", "*.wav", "--keep", "*.wav", "01 Intro.wav", "2 Bass.wav", "10 Outro.wav"}},
      {{{"--rate=*"}, {"-*.wav"}, {"--"}, {"-o"}, {"*.wav"}},
       {"--rate=*", "-*.wav", "--", "-o", "01 Intro.wav", "2 Bass.wav", "10 Outro.wav"}},
      {{{"/?"}}, {"/?"}},
      // Only the last part of a path is a pattern.
      {{{"s*\\a.wav"}, {"a.wav"}}, {"s*\\a.wav", "a.wav"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    SCOPED_TRACE(c.words.front().text);
    EXPECT_EQ(expanded(c.words, asked), c.arguments);
  }
}

TEST(CommandLine, OnlyPatternsAreLookedUp) {
  std::vector<std::string> asked;
  expanded({{"a.wav"}, {"\\\\?\\C:\\x\\b.wav"}, {"*.wav", true}, {"-o"}, {"c*.reu"}, {"s*\\d.wav"}, {"e?.wav"}},
           asked);
  EXPECT_EQ(asked, std::vector<std::string>{"e?.wav"});
}

}  // namespace
}  // namespace platform
