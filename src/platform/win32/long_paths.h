// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Deep music folders reach past MAX_PATH. Windows opens such a path only where
// both the program's manifest (longPathAware) and the system's long-path
// setting allow it, but always when it comes in the `\\?\` form, which skips the
// limit along with all normalisation.

#include <string>
#include <string_view>

namespace platform {

// The form of `path` to hand to the system's file calls: as it is while its full
// form is short enough for every call; longer, that full form (absolute, `.` and
// `..` resolved, backslashes only) under `\\?\`, or `\\?\UNC\` for a path on a
// server's share. A path that already names a device or is in the `\\?\` form
// stays as it is.
std::wstring longPathForm(std::wstring path);

// The UTF-8 path of the program's own spelling, ready for the system's wide file
// calls: wideFromUtf8, then longPathForm.
std::wstring systemPath(std::string_view utf8);

}  // namespace platform
