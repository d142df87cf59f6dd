// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The screen's code page 437 bytes as Unicode text: the terminal layers draw
// every byte with its glyph (console/cp437.h), and the final screen is handed on
// as UTF-8 text.

#include <string>
#include <string_view>

#include "console/screen.h"

namespace console {

// Every byte of `bytes` as its glyph, in UTF-8.
std::string cp437ToUtf8(std::string_view bytes);

// The screen as UTF-8 text: one line per row ending in "\n", each row without its
// trailing blanks, and without the empty rows at the bottom. Colours are dropped.
std::string screenAsText(const Screen& screen);

}  // namespace console
