// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a terminal's raw input means as the dialogue's key codes (console.h):
// a typed character, a key the terminal names (a cursor key, Home, F5), or the
// rest of an escape sequence the terminal does not know. The terminals only read
// the input and name what they read; the codes are decided here once.

#include <cstdint>
#include <string>

namespace console {

// The keys without a character that terminals report by name.
enum class NamedKey {
  Up,
  Down,
  Left,
  Right,
  Enter,
  Backspace,
  ShiftTab,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
};

std::string namedKeyCode(NamedKey key);

// F1 to F12 by their number; any other number is a key without a PC code.
std::string functionKeyCode(int number);

// A key that comes as zero and its PC scan code; scan code 0 (none) still
// counts as a key press.
std::string scanKeyCode(std::uint8_t scan);

// A key the PC keyboard has no code for.
std::string otherKeyCode();

// A typed character as Unicode: ASCII as it is, Return and Line Feed as Enter,
// anything else as its code page 437 byte, or as a key without a code.
std::string characterKeyCode(char32_t character);

// After Escape: whether `introducer` begins a control sequence (CSI, "[") or a
// single shift (SS3, "O"), and whether `byte` is the last of that sequence. A
// single shift takes exactly one byte; a control sequence runs to its final byte.
bool beginsSequence(char32_t introducer);
bool endsSequence(char32_t introducer, char32_t byte);
// No key sends a longer sequence; a stream of junk must not hold the dialogue.
inline constexpr int MaxSequenceBytes = 16;

}  // namespace console
