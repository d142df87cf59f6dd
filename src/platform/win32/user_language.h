// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The language Windows shows its user, for a dialogue whose environment names none.

#include <optional>

#include "texts/screen_texts.h"

namespace platform {

// English where the user's interface language is one of English's, German for
// any other.
std::optional<texts::Language> userInterfaceLanguage();

}  // namespace platform
