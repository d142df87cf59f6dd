# SPDX-License-Identifier: GPL-3.0-or-later
"""The dialogue's fixed texts, the program's exit statuses and the image's
layout, as the end-to-end tests look for them."""

TITLE = "TUNEKITE v03-v04 Packwerk - erstellt von ostwindKR (2020)"
HEADER = "            TUNEKITE v03_v04 Packwerk - erstellt von ostwindKR"
RULER = "-+" + "-" * 74 + "+-"
USAGE = [
    "Bitte die zu konvertierende(n) wav-Datei(en)",
    "auf die TUNEKITE_v03_v04_Packwerk.exe per Drag & Drop ziehen !",
]
WAV_ERROR = "Es ist ein Fehler beim Lesen der Wave-Datei aufgetreten !"
# The track list's three help lines; the middle one stands while the editor
# waits, also over the capacity.
HELP = [
    "Mit Cursor hoch/runter zum naechsten einstellbaren Track springen",
    "Mit Cursor links/rechts zwischen 8 und 4 Bit wechseln",
    "Mit Enter Einstellung beenden und mit Konvertierung fortfahren",
]
HELP_MOVE, HELP_SWITCH, HELP_FINISH = HELP
FORMAT_QUESTION = "In welches Format sollen die 8 Bit-Tracks konvertiert werden ?"
# The options of the format menu, by the key that chooses them.
FORMAT_OPTIONS = {
    "1": "  1  Mahoney fuer SID 6581",
    "2": "  2  Mahoney fuer SID 8580",
    "3": "  3  Linear  fuer FPGASID",
    "4": "  4  Mahoney fuer SID 6581 + 8580 (nur bei Stereotracks, bei Mono nur 6581)",
    "5": "  5  Mahoney fuer SID 8580 + 6581 (nur bei Stereotracks, bei Mono nur 8580)",
    "6": "  6  fuer jeden 8 Bit-Track individuell festlegen (zum Testen)",
}
PROMPT = "Press any key to continue"

IMAGE_WRITTEN = 0
REFUSED = 1
NOT_CONTINUED = 2
KEY_INPUT_ENDED = 3
UNEXPECTED_FAILURE = 4
IMAGE_WRITTEN_AFTER_FAILURE = 5

IMAGE_SIZE = 16 * 1024 * 1024
DATA_START = 704
SAMPLE_AREA_CAPACITY = IMAGE_SIZE - DATA_START
