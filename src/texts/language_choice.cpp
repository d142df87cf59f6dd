// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/language_choice.h"

namespace texts {

// Exact, case-sensitive match: "EN" or "en_US" give nullopt.
std::optional<Language> languageNamed(std::string_view name) {
  if (name == "en") return Language::English;
  if (name == "de") return Language::German;
  return std::nullopt;
}

std::optional<Language> languageOfEnvironment(const std::function<const char*(std::string_view)>& variable) {
  // An empty lookup function counts as no variable set.
  if (!variable) return std::nullopt;
  for (std::string_view name : LanguageVariables) {
    const char* value = variable(name);
    // An empty value counts as unset, so LANGUAGE="" falls through to LC_ALL, and
    // LANG="en_US.UTF-8" alone gives English.
    if (value == nullptr || *value == '\0') continue;
    // LANGUAGE may list several ("en_GB:de"); the first is the one wanted most.
    return std::string_view(value).starts_with("en") ? Language::English : Language::German;
  }
  return std::nullopt;
}

Language chooseLanguage(std::optional<Language> option,
                        const std::function<const char*(std::string_view)>& variable,
                        const std::function<std::optional<Language>()>& systemLanguage) {
  // An explicit option wins even when the environment names another language.
  if (option) return *option;
  if (const std::optional<Language> environment = languageOfEnvironment(variable)) return *environment;
  // An empty function and a nullopt answer both fall through to German.
  if (systemLanguage) {
    if (const std::optional<Language> system = systemLanguage()) return *system;
  }
  return Language::German;
}

}  // namespace texts
