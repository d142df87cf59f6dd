// SPDX-License-Identifier: GPL-3.0-or-later
#include "planning/track_list_editor.h"

#include <cstdint>
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/text_forms.h"
#include "planning/track_bytes.h"
#include "rules/c64_rules.h"

namespace planning {
namespace {

constexpr int FirstListRow = 3;  // rows 1 and 2 hold the header and the ruler
constexpr int ByteColumn = 65;   // where the byte counts and the total start
constexpr int ByteColumnWidth = 8;
constexpr int SampleRateWidth = 5;
constexpr int HelpLineWidth = 79;
constexpr int NoCursor = -1;

constexpr std::string_view CursorLeft = ">";
constexpr std::string_view CursorRight = "<";
constexpr std::string_view NoMarker = " ";
constexpr std::string_view Dashes = "--------";

std::string lastChars(const std::string& text, std::size_t count) {
  return text.size() <= count ? text : text.substr(text.size() - count);
}

// Counts come from 32-bit fields in practice; the wider type only keeps a
// hostile header from wrapping the total around.
std::string integerText(std::int64_t value) {
  if (value >= std::numeric_limits<std::int32_t>::min() &&
      value <= std::numeric_limits<std::int32_t>::max()) {
    return console::formatInteger(static_cast<std::int32_t>(value));
  }
  return (value < 0 ? "" : " ") + std::to_string(value);
}

std::string byteCountText(std::int64_t bytes) {
  return lastChars(std::string(ByteColumnWidth, ' ') + integerText(bytes), ByteColumnWidth);
}

struct Editor {
  wav::TrackTable& tracks;
  console::Console& console;
  int cursor = NoCursor;  // the track under the cursor, or NoCursor when nothing is adjustable
  std::int64_t plannedTotal = 0;
};

void printRow(Editor& editor, int t) {
  console::Console& console = editor.console;
  const wav::TrackRecord& track = editor.tracks[t];
  const texts::TrackListWords& words = console.texts().trackList;
  const bool underCursor = t == editor.cursor;
  console.printItem(underCursor ? CursorLeft : NoMarker);
  console.printItem(console::twoDigitText(static_cast<float>(t)));
  console.printItem(" ");
  console.printItem(console::nameOnScreen(track.displayName));
  console.printItem("  ");
  console.printItem(track.durationText);
  console.printItem(" ");
  console.printItem(track.channels == rules::MonoChannels ? words.mono : words.stereo);
  console.printItem(console::formatSingle(static_cast<float>(track.bits)));
  console.printItem(words.bitsAndComma);
  console.printItem(lastChars(console::formatSingle(static_cast<float>(track.sampleRate)), SampleRateWidth));
  console.printItem(words.hertz);
  console.printItem(" ");
  console.printItem(byteCountText(track.reservedBytes));
  console.printItem(words.bytes);
  console.printItem(underCursor ? CursorRight : NoMarker);
  console.endLine();
}

// Draws the list, the total and, when keys are read afterwards, the help lines.
void draw(Editor& editor) {
  console::Console& console = editor.console;
  editor.plannedTotal = planTrackBytes(editor.tracks);
  const bool fits = editor.plannedTotal <= rules::SampleAreaSize;

  // No clearing: the list overwrites the summary lines and any earlier list.
  console.moveTo(FirstListRow, 1);
  for (int t = 1; t <= editor.tracks.trackCount; ++t) printRow(editor, t);

  console.tabTo(ByteColumn);
  console::printLine(console, Dashes);

  if (!fits) console.setForeground(console::WarningForeground);
  console.tabTo(ByteColumn);
  console.printItem(byteCountText(editor.plannedTotal));
  console.printItem(console.texts().trackList.bytes);
  console.endLine();
  console.setForeground(console::DefaultForeground);

  if (editor.cursor == NoCursor) return;
  console.endLine();
  const texts::TrackListWords& words = console.texts().trackList;
  console::printLine(console, words.moveHelp);
  console::printLine(console, words.toggleHelp);
  // Blanks, not nothing: an earlier drawing may have left the Enter line here.
  console::printLine(console, fits ? std::string(words.enterHelp) : std::string(HelpLineWidth, ' '));
}

bool isAdjustable(const wav::TrackTable& tracks, int t) {
  return tracks[t].adjustable;
}

int firstAdjustable(const wav::TrackTable& tracks) {
  for (int t = 1; t <= tracks.trackCount; ++t) {
    if (isAdjustable(tracks, t)) return t;
  }
  return NoCursor;
}

// Moves by `step` with wrap-around until an adjustable track is reached; the
// cursor only ever stands on one, so the search always ends.
void moveCursor(Editor& editor, int step) {
  const int count = editor.tracks.trackCount;
  do {
    editor.cursor += step;
    if (editor.cursor < 1) editor.cursor = count;
    if (editor.cursor > count) editor.cursor = 1;
  } while (!isAdjustable(editor.tracks, editor.cursor));
}

void toggleBits(wav::TrackRecord& track) {
  track.bits = track.bits == rules::FullBits ? rules::PackedBits : rules::FullBits;
}

enum class Action { Redraw, Leave, InputEnded };

// Waits for one of the five keys of the list; every other key is dropped
// without a trace on screen.
Action handleNextKey(Editor& editor) {
  for (;;) {
    const std::optional<std::string> polled = editor.console.pollKey();
    if (!polled) return Action::InputEnded;
    const std::string& key = *polled;
    if (key == console::KeyUp) {
      moveCursor(editor, -1);
    } else if (key == console::KeyDown) {
      moveCursor(editor, +1);
    } else if (key == console::KeyLeft || key == console::KeyRight) {
      toggleBits(editor.tracks[editor.cursor]);
    } else if (key == console::KeyEnter) {
      return editor.plannedTotal <= rules::SampleAreaSize ? Action::Leave : Action::Redraw;
    } else {
      continue;
    }
    return Action::Redraw;
  }
}

}  // namespace

bool runTrackListEditor(wav::TrackTable& tracks, int adjustableCount, console::Console& console,
                        const std::optional<std::vector<int>>& packedTracks) {
  Editor editor{tracks, console};
  // Trusting only the count could leave the cursor searching for a track that
  // is not there, so both must agree before keys are read.
  if (adjustableCount > 0) editor.cursor = firstAdjustable(tracks);
  if (packedTracks) {
    for (int t = 1; t <= tracks.trackCount; ++t) {
      if (isAdjustable(tracks, t))
        tracks[t].bits = std::ranges::find(*packedTracks, t) != packedTracks->end() ? rules::PackedBits
                                                                                   : rules::FullBits;
    }
  }
  for (;;) {
    draw(editor);
    if (editor.cursor == NoCursor) return true;
    // The answer is the Enter on a list that fits; one that does not is asked.
    if (packedTracks && editor.plannedTotal <= rules::SampleAreaSize) return true;
    switch (handleNextKey(editor)) {
      case Action::Redraw:
        break;
      case Action::Leave:
        return true;
      case Action::InputEnded:
        return false;
    }
  }
}

}  // namespace planning
