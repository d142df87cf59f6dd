// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/screen_texts.h"

namespace texts {

// Any language but English gets the German table.
const ScreenTexts& screenTexts(Language language) {
  return language == Language::English ? english() : german();
}

}  // namespace texts
