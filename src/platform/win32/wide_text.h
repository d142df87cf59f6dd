// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows names are UTF-16; inside, the program keeps every path and text as
// UTF-8, as on other systems. The conversion is exact both ways, also for the
// unpaired surrogates that Windows file names may hold (written as the three
// bytes their code would have, as WTF-8 does), so that every name Explorer can
// hand over opens again.

#include <string>
#include <string_view>

namespace platform {

std::string utf8FromWide(std::wstring_view wide);

// Bytes that are not UTF-8 (or WTF-8) become U+FFFD each.
std::wstring wideFromUtf8(std::string_view utf8);

}  // namespace platform
