// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/language_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

using texts::Language;

// One row of the table: the variables that are set, by name, what the system reports (none for an
// empty optional), and the language expected when no option is given.
struct EnvironmentCase {
  const char* name;
  std::map<std::string, std::string> variables;
  std::optional<Language> system;  // what Windows says of its user; none elsewhere
  Language chosen;
};

// The cases fix the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG, with an empty value skipped as if
// unset. A value that names no known language (C, POSIX, "EN_US" in its given case) still gives
// German, and still keeps the system from being asked.
const EnvironmentCase EnvironmentCases[] = {
    {"nothing set", {}, std::nullopt, Language::German},
    {"LANG English", {{"LANG", "en_US.UTF-8"}}, std::nullopt, Language::English},
    {"LANG German", {{"LANG", "de_DE.UTF-8"}}, std::nullopt, Language::German},
    {"LANG C", {{"LANG", "C"}}, std::nullopt, Language::German},
    {"LANG C.UTF-8", {{"LANG", "C.UTF-8"}}, std::nullopt, Language::German},
    {"LANG POSIX", {{"LANG", "POSIX"}}, std::nullopt, Language::German},
    {"LANG bare en", {{"LANG", "en"}}, std::nullopt, Language::English},
    {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "en_GB.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, std::nullopt,
     Language::English},
    {"LC_ALL before LC_MESSAGES", {{"LC_ALL", "de_AT.UTF-8"}, {"LC_MESSAGES", "en_GB.UTF-8"}}, std::nullopt,
     Language::German},
    {"LANGUAGE first", {{"LANGUAGE", "en_US:de"}, {"LC_ALL", "de_DE.UTF-8"}}, std::nullopt, Language::English},
    {"LANGUAGE German before English LC_ALL", {{"LANGUAGE", "de"}, {"LC_ALL", "en_US.UTF-8"}}, std::nullopt,
     Language::German},
    {"empty counts as not set", {{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, std::nullopt,
     Language::English},
    {"case as given", {{"LANG", "EN_US"}}, std::nullopt, Language::German},
    {"system English when nothing set", {}, Language::English, Language::English},
    {"system German when nothing set", {}, Language::German, Language::German},
    {"environment before the system", {{"LANG", "C"}}, Language::English, Language::German},
    {"environment English over a German system", {{"LC_ALL", "en_IE.UTF-8"}}, Language::German,
     Language::English},
};

class LanguageFromEnvironment : public testing::TestWithParam<EnvironmentCase> {};

TEST_P(LanguageFromEnvironment, FollowsTheFirstVariableSetThenTheSystem) {
  const EnvironmentCase& c = GetParam();
  // Unset names give nullptr. Set ones give a pointer into the static case table, so it stays
  // valid for the whole call.
  const auto variable = [&](std::string_view name) -> const char* {
    const auto found = c.variables.find(std::string(name));
    return found == c.variables.end() ? nullptr : found->second.c_str();
  };
  // Left empty when the case has no system answer, so chooseLanguage sees an empty function, as it
  // does where the system is never asked.
  std::function<std::optional<Language>()> system;
  if (c.system) system = [&] { return c.system; };
  // With no option, the expected language comes from the variables first, then the system, then
  // German.
  EXPECT_EQ(texts::chooseLanguage(std::nullopt, variable, system), c.chosen) << c.name;
  // The option wins over all of it, either way.
  EXPECT_EQ(texts::chooseLanguage(Language::English, variable, system), Language::English) << c.name;
  // Both option values are checked, so a case whose chosen language matches the option still shows
  // the option overriding a differing environment.
  EXPECT_EQ(texts::chooseLanguage(Language::German, variable, system), Language::German) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LanguageFromEnvironment, testing::ValuesIn(EnvironmentCases));

// Empty functions for both the variables and the system are accepted and give the German default.
TEST(LanguageFromEnvironment, NoEnvironmentAndNoSystemIsGerman) {
  EXPECT_EQ(texts::chooseLanguage(std::nullopt, {}, {}), Language::German);
  EXPECT_EQ(texts::chooseLanguage(Language::English, {}, {}), Language::English);
}

// Only the exact lower-case codes are taken. Any other spelling, region suffix, full name or
// unknown code gives nullopt.
TEST(LanguageNamed, TakesTheTwoCodesOnly) {
  EXPECT_EQ(texts::languageNamed("en"), Language::English);
  EXPECT_EQ(texts::languageNamed("de"), Language::German);
  for (const char* other : {"", "EN", "english", "en_US", "fr", "deutsch"})
    EXPECT_EQ(texts::languageNamed(other), std::nullopt) << other;
}

}  // namespace
