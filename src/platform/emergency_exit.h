// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Last-moment cleanup when the process is ended by a signal (Ctrl-C, SIGTERM,
// SIGHUP, a crash): the terminal gets its modes back and a half-written image
// file is removed. Everything here is safe to run inside a signal handler.

#include <cstdint>

namespace platform {

// Installs the handlers once, at program start.
void installEmergencyHandlers();

// The terminal layer hands over the bytes that put the terminal back as it was
// (leave the alternate screen, show the cursor, the person's title and window
// size) and whether to restore the saved terminal modes of standard input; null
// clears them.
void setTerminalRestore(const char* escapeBytes, bool restoreModes);

// The file layer names each temporary file it is writing, to be removed on a
// signal, and takes the name back once the file was committed or removed. Any
// number of files may be named at once; each path is copied. Returns the ticket
// that takes the name back; 0 when the name could not be kept (no memory).
std::uint64_t addTemporaryFileToRemove(const char* path);
void dropTemporaryFileToRemove(std::uint64_t ticket);

}  // namespace platform
