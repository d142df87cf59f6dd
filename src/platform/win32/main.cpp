// SPDX-License-Identifier: GPL-3.0-or-later
// The program entry on Windows: picks the terminal (the console, or keys from a
// pipe), runs the dialogue once, and leaves the final screen as text on standard
// output, where it outlives the program's own screen buffer.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/emergency_exit.h"
#include "platform/program.h"
#include "platform/terminals.h"
#include "platform/win32/arguments.h"
#include "platform/win32/console.h"
#include "platform/win32/files.h"
#include "platform/win32/standard_streams.h"
#include "platform/win32/user_language.h"
#include "platform/win32/wide_text.h"

#ifndef PACKWERK_VERSION
#error "PACKWERK_VERSION must be defined by the build"
#endif

// The program expands wildcards itself (platform/win32/arguments.h), where it
// knows which arguments were quoted and orders the files as `--sort` does; the C
// runtime must not have done it before (the wide entry reads the same switch).
extern "C" {
int _dowildcard = 0;
}

namespace {

constexpr std::string_view DefaultName = "TUNEKITE_v03_v04_Packwerk.exe";
// Windows has no manual pages; the README travels with the program.
constexpr std::string_view HelpReference =
    "See the README for dropping files, a shortcut with --prepare, the keys and the\n"
    "exit statuses.";

// False when the text did not reach standard output in full.
bool writeOut(const std::string& text) {
  return platform::writeStandardText(::GetStdHandle(STD_OUTPUT_HANDLE), stdout, text);
}

// Standard error has nowhere to report its own failure.
void writeError(const std::string& text) {
  platform::writeStandardText(::GetStdHandle(STD_ERROR_HANDLE), stderr, text);
}

}  // namespace

// The wide entry: the narrow arguments would hold only the names that the ANSI
// code page can spell, and "?" for every other character. Inside, paths are UTF-8.
int wmain(int argc, wchar_t** argv) {
  platform::installEmergencyHandlers();
  // The text of the final screen is the same bytes as on other systems, without
  // line ends turned into CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  const std::vector<std::string> arguments = platform::programArguments(argc, argv);
  const std::string started = argc > 0 ? platform::utf8FromWide(argv[0]) : std::string();
  return platform::runProgram(arguments, PACKWERK_VERSION,
                              {{run::programNameFrom(started, true, DefaultName), HelpReference, true},
                               [] {
                                 return platform::standardInputIsConsole()
                                            ? platform::makeWin32ConsoleTerminal()
                                            : platform::makeScriptedTerminal();
                               },
                               platform::makeWin32FileSystem,
                               writeOut,
                               platform::loadAudioLibrary,
                               writeError,
                               platform::ownsConsoleWindow,
                               platform::waitForConsoleKey,
                               platform::standardInputIsConsole,
                               [](std::string_view name) { return std::getenv(std::string(name).c_str()); },
                               platform::userInterfaceLanguage});
}
