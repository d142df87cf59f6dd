// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/user_language.h"

#include <windows.h>

namespace platform {

std::optional<texts::Language> userInterfaceLanguage() {
  // The primary language alone: English of any country (en-US, en-GB...).
  return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_ENGLISH ? texts::Language::English
                                                                     : texts::Language::German;
}

}  // namespace platform
