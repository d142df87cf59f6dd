// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The keys as the dialogue sees them: a printable key is its own character, a
// cursor key is a zero byte followed by its scan code, as the keyboard reports it.

#include <string_view>

namespace console {

inline constexpr std::string_view KeyEnter = "\r";
inline constexpr std::string_view KeyUp{"\0H", 2};
inline constexpr std::string_view KeyDown{"\0P", 2};
inline constexpr std::string_view KeyLeft{"\0K", 2};
inline constexpr std::string_view KeyRight{"\0M", 2};

}  // namespace console
