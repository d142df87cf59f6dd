// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a terminal shows beyond the dialogue's own screen, laid out here so that
// tests read it without a terminal: which rows a window shows, the note for a
// window too small, and the failure question drawn over the screen (failure_question.h
// decides its texts and keys).

#include <string>
#include <vector>

#include "console/screen.h"
#include "console/terminal.h"
#include "texts/screen_texts.h"

namespace console {

// The dialogue's 25 rows fit through a view of one row less, so a window may
// lack one row, but not two, and no column.
bool windowTooSmall(int windowRows, int windowColumns);

// The first screen row in view when a window shows `rowsInView` rows (24 or
// more). A window one row short shows rows 1 to 24, where the dialogue writes,
// until the end-of-run prompt stands on row 25: then rows 2 to 25, so that the
// prompt and the last lines above it are seen.
int firstRowInView(const Screen& screen, int rowsInView);

// Whether a row holds anything but blanks.
bool rowHasText(const Screen& screen, int row);

// The note a window too small shows instead of the screen, in lines of at most
// `windowColumns` characters, as many as `windowRows` can show.
std::vector<std::string> tooSmallNote(int windowRows, int windowColumns,
                                      const texts::ScreenTexts& texts = texts::german());

// The failure question as a framed box in the middle of the rows
// `firstRow` .. `firstRow + rowCount - 1` (the rows in view): the title in the
// top edge, the report's lines wrapped at words (as many as fit), the question,
// and Yes and No with the marked one highlighted.
void drawFailureBox(Screen& screen, const FailureReport& report, bool yesMarked, int firstRow, int rowCount,
                    const texts::ScreenTexts& texts = texts::german());

// The failure question as plain lines on grey across the middle of the screen,
// for a console that has no message box to show: the title, the report's lines
// cut at the width, and the question with its keys.
void drawFailurePrompt(Screen& screen, const FailureReport& report,
                       const texts::ScreenTexts& texts = texts::german());

}  // namespace console
