// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Last-moment cleanup when the process is ended by a signal (Ctrl-C, SIGTERM,
// SIGHUP, a crash): the terminal gets its modes back and a half-written image
// file is removed. Everything here is safe to run inside a signal handler.

namespace platform {

// Installs the handlers once, at program start.
void installEmergencyHandlers();

// The terminal layer hands over the bytes that put the terminal back as it was
// (leave the alternate screen, show the cursor, the person's title and window
// size) and whether to restore the saved terminal modes of standard input; null
// clears them.
void setTerminalRestore(const char* escapeBytes, bool restoreModes);

// The image layer names the temporary file to remove on a signal; null clears it.
// The path is copied into a fixed buffer.
void setTemporaryFileToRemove(const char* path);

}  // namespace platform
