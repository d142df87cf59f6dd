// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which language the dialogue speaks: `--language` first, then the environment
// as gettext reads it, then what the system says of its user (Windows only),
// else German, the dialogue's own language.

#include <functional>
#include <optional>
#include <string_view>

#include "texts/screen_texts.h"

namespace texts {

// "en" and "de", the values of `--language`; nullopt for anything else.
std::optional<Language> languageNamed(std::string_view name);

// The variables gettext reads, in its order.
inline constexpr std::string_view LanguageVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// The first of LanguageVariables that `variable` finds set and not empty
// decides: a value starting with "en" is English, anything else ("de_DE", "C",
// "POSIX") German. nullopt when none is set. `variable` returns nullptr for a
// variable that is not set.
std::optional<Language> languageOfEnvironment(const std::function<const char*(std::string_view)>& variable);

// The option wins, then the environment, then `systemLanguage` (empty: the
// system says nothing), then German.
Language chooseLanguage(std::optional<Language> option,
                        const std::function<const char*(std::string_view)>& variable,
                        const std::function<std::optional<Language>()>& systemLanguage);

}  // namespace texts
