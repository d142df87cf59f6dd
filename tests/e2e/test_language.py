# SPDX-License-Identifier: GPL-3.0-or-later
"""The dialogue in English beside the German one. One walk goes through every
kind of screen (the header, the usage, a refusal with the summary above it,
the track list with a track switched to 4 bits, every format menu with the
per-track tables, the progress and the end, a failure report answered Yes and
one answered No) in both languages at 80 x 25 and at 80 x 24: the English
screens are as expected here, the German ones as they always were, and the two
languages lay out every screen alike. The image is the same in either
language, with J or with Y."""

import os
import re
import subprocess
import time

from dialogue import IMAGE_WRITTEN, IMAGE_WRITTEN_AFTER_FAILURE, KEY_INPUT_ENDED, NOT_CONTINUED, REFUSED
from harness import TerminalTestCase, run_scripted_meanwhile, scripted_environment, wav_bytes
import test_answers

LEFT = b"\x1b[D"
ENGLISH = ["--language", "en"]


def samples(count, seed):
    return bytes((seed + 29 * i) % 256 for i in range(count))


# A mono track that can be switched to 4 bits, a stereo one (its format menu
# offers 4 and 5, and its table is asked) and a mono one at a rate that cannot.
TRACKS = [("01 Intro.wav", 60000, 7819, 1), ("02 Pad.wav", 40000, 11728, 2), ("03 Lead.wav", 50000, 15638, 1)]
NO_DATA = (b"RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x8b\x1e\x00\x00\x8b\x1e\x00\x00"
           b"\x01\x00\x08\x00LIST\x04\x00\x00\x00abcd")


# The walk's screens at 80 x 25, as the person sees them when the screen stands
# (trailing blanks and the empty rows at the bottom left out). The German ones
# are those the dialogue has always shown.
ENGLISH_SCREENS = {
    "usage": """\
            TUNEKITE v03_v04 Packwerk - made by ostwindKR
-+--------------------------------------------------------------------------+-
Please drag the WAV file(s) you want to convert
and drop them onto TUNEKITE_v03_v04_Packwerk.exe.




















Press any key to continue
""",
    "refusal": """\
            TUNEKITE v03_v04 Packwerk - made by ostwindKR
-+--------------------------------------------------------------------------+-
Size:  60000 bytes, mono, 7819 Hz, 8 bits, 7 sec.
Error: no data chunk found in the file
nodata.wav

An error occurred while reading the WAV file.

















Press any key to continue
""",
    "list": """\
            TUNEKITE v03_v04 Packwerk - made by ostwindKR
-+--------------------------------------------------------------------------+-
>01 Intro                          00:07 Mono   8 bit,  7819 Hz    60000 bytes<
 02 Pad                            00:03 Stereo 8 bit, 11728 Hz    80000 bytes
 03 Lead                           00:03 Mono   8 bit, 15638 Hz    50000 bytes
                                                                --------
                                                                  190000 bytes

Cursor up/down: go to the next track that can be switched
Cursor left/right: switch between 8 and 4 bits
Enter: keep these settings and go on to the conversion
""",
    "list at 4 bits": """\
            TUNEKITE v03_v04 Packwerk - made by ostwindKR
-+--------------------------------------------------------------------------+-
>01 Intro                          00:07 Mono   4 bit,  7819 Hz    30000 bytes<
 02 Pad                            00:03 Stereo 8 bit, 11728 Hz    80000 bytes
 03 Lead                           00:03 Mono   8 bit, 15638 Hz    50000 bytes
                                                                --------
                                                                  160000 bytes

Cursor up/down: go to the next track that can be switched
Cursor left/right: switch between 8 and 4 bits
Enter: keep these settings and go on to the conversion
""",
    "format menu": """\
            TUNEKITE v03_v04 Packwerk - made by ostwindKR
-+--------------------------------------------------------------------------+-
>01 Intro                          00:07 Mono   4 bit,  7819 Hz    30000 bytes<
 02 Pad                            00:03 Stereo 8 bit, 11728 Hz    80000 bytes
 03 Lead                           00:03 Mono   8 bit, 15638 Hz    50000 bytes
                                                                --------
                                                                  160000 bytes

Cursor up/down: go to the next track that can be switched
Cursor left/right: switch between 8 and 4 bits
Enter: keep these settings and go on to the conversion

Which format should the 8-bit tracks be converted to?
  1  Mahoney for SID 6581
  2  Mahoney for SID 8580
  3  Linear  for FPGASID
  4  Mahoney for SID 6581 + 8580 (stereo tracks only; mono tracks get 6581)
  5  Mahoney for SID 8580 + 6581 (stereo tracks only; mono tracks get 8580)
  6  choose for each 8-bit track separately (for testing)
""",
    "format of track 2": """\
 02 Pad                            00:03 Stereo 8 bit, 11728 Hz    80000 bytes
 03 Lead                           00:03 Mono   8 bit, 15638 Hz    50000 bytes
                                                                --------
                                                                  160000 bytes

Cursor up/down: go to the next track that can be switched
Cursor left/right: switch between 8 and 4 bits
Enter: keep these settings and go on to the conversion

Which format should the 8-bit tracks be converted to?
  1  Mahoney for SID 6581
  2  Mahoney for SID 8580
  3  Linear  for FPGASID
  4  Mahoney for SID 6581 + 8580 (stereo tracks only; mono tracks get 6581)
  5  Mahoney for SID 8580 + 6581 (stereo tracks only; mono tracks get 8580)
  6  choose for each 8-bit track separately (for testing)

Which format should track 2 be converted to?
  1  Mahoney for SID 6581
  2  Mahoney for SID 8580
  3  Linear  for FPGASID
  4  Mahoney for SID 6581 + 8580
  5  Mahoney for SID 8580 + 6581
""",
    "table of track 2": """\
Cursor up/down: go to the next track that can be switched
Cursor left/right: switch between 8 and 4 bits
Enter: keep these settings and go on to the conversion

Which format should the 8-bit tracks be converted to?
  1  Mahoney for SID 6581
  2  Mahoney for SID 8580
  3  Linear  for FPGASID
  4  Mahoney for SID 6581 + 8580 (stereo tracks only; mono tracks get 6581)
  5  Mahoney for SID 8580 + 6581 (stereo tracks only; mono tracks get 8580)
  6  choose for each 8-bit track separately (for testing)

Which format should track 2 be converted to?
  1  Mahoney for SID 6581
  2  Mahoney for SID 8580
  3  Linear  for FPGASID
  4  Mahoney for SID 6581 + 8580
  5  Mahoney for SID 8580 + 6581

Which Mahoney table should track 2 use?
  1  256 (of 256) linear levels
  2  128 (of 256) linear levels
  3   64 (of 256) linear levels
""",
    "format of track 3": """\
  1  Mahoney for SID 6581
  2  Mahoney for SID 8580
  3  Linear  for FPGASID
  4  Mahoney for SID 6581 + 8580 (stereo tracks only; mono tracks get 6581)
  5  Mahoney for SID 8580 + 6581 (stereo tracks only; mono tracks get 8580)
  6  choose for each 8-bit track separately (for testing)

Which format should track 2 be converted to?
  1  Mahoney for SID 6581
  2  Mahoney for SID 8580
  3  Linear  for FPGASID
  4  Mahoney for SID 6581 + 8580
  5  Mahoney for SID 8580 + 6581

Which Mahoney table should track 2 use?
  1  256 (of 256) linear levels
  2  128 (of 256) linear levels
  3   64 (of 256) linear levels

Which format should track 3 be converted to?
  1  Mahoney for SID 6581
  2  Mahoney for SID 8580
  3  Linear  for FPGASID
""",
    "end": """\
  1  Mahoney for SID 6581
  2  Mahoney for SID 8580
  3  Linear  for FPGASID
  4  Mahoney for SID 6581 + 8580
  5  Mahoney for SID 8580 + 6581

Which Mahoney table should track 2 use?
  1  256 (of 256) linear levels
  2  128 (of 256) linear levels
  3   64 (of 256) linear levels

Which format should track 3 be converted to?
  1  Mahoney for SID 6581
  2  Mahoney for SID 8580
  3  Linear  for FPGASID

converting track 1 ...   30000 bytes converted
converting track 2 ...   80000 bytes converted
converting track 3 ...   50000 bytes converted

Conversion finished.
The file TUNEKITE.reu
can now be played with TUNEKITE v03 or later.

Press any key to continue
""",
    "failure report": """\
            TUNEKITE v03_v04 Packwerk - made by ostwindKR
-+--------------------------------------------------------------------------+-
Size:  60000 bytes, mono, 7819 Hz, 8 bits, 7 sec.




                        ┌─ Unhandled Error #53 ────────┐
                        │                              │
                        │ Opening file: missing.wav    │
                        │ File not found               │
                        │                              │
                        │ Continue?                    │
                        │                              │
                        │   [  Yes  ]      [  No   ]   │
                        │                              │
                        └──────────────────────────────┘
""",
    "after yes": """\
The input file is not a standard WAV file.

An error occurred while reading the WAV file.





















Press any key to continue
""",
}
GERMAN_SCREENS = {
    "usage": """\
            TUNEKITE v03_v04 Packwerk - erstellt von ostwindKR
-+--------------------------------------------------------------------------+-
Bitte die zu konvertierende(n) wav-Datei(en)
auf die TUNEKITE_v03_v04_Packwerk.exe per Drag & Drop ziehen !




















Press any key to continue
""",
    "refusal": """\
            TUNEKITE v03_v04 Packwerk - erstellt von ostwindKR
-+--------------------------------------------------------------------------+-
Groesse:  60000 Bytes, Mono, 7819 Hz, 8 Bit, 7 Sek.
Fehler: data-Feld nicht gefunden in der Datei
nodata.wav

Es ist ein Fehler beim Lesen der Wave-Datei aufgetreten !

















Press any key to continue
""",
    "list": """\
            TUNEKITE v03_v04 Packwerk - erstellt von ostwindKR
-+--------------------------------------------------------------------------+-
>01 Intro                          00:07 Mono   8 Bit,  7819 Hz    60000 Bytes<
 02 Pad                            00:03 Stereo 8 Bit, 11728 Hz    80000 Bytes
 03 Lead                           00:03 Mono   8 Bit, 15638 Hz    50000 Bytes
                                                                --------
                                                                  190000 Bytes

Mit Cursor hoch/runter zum naechsten einstellbaren Track springen
Mit Cursor links/rechts zwischen 8 und 4 Bit wechseln
Mit Enter Einstellung beenden und mit Konvertierung fortfahren
""",
    "list at 4 bits": """\
            TUNEKITE v03_v04 Packwerk - erstellt von ostwindKR
-+--------------------------------------------------------------------------+-
>01 Intro                          00:07 Mono   4 Bit,  7819 Hz    30000 Bytes<
 02 Pad                            00:03 Stereo 8 Bit, 11728 Hz    80000 Bytes
 03 Lead                           00:03 Mono   8 Bit, 15638 Hz    50000 Bytes
                                                                --------
                                                                  160000 Bytes

Mit Cursor hoch/runter zum naechsten einstellbaren Track springen
Mit Cursor links/rechts zwischen 8 und 4 Bit wechseln
Mit Enter Einstellung beenden und mit Konvertierung fortfahren
""",
    "format menu": """\
            TUNEKITE v03_v04 Packwerk - erstellt von ostwindKR
-+--------------------------------------------------------------------------+-
>01 Intro                          00:07 Mono   4 Bit,  7819 Hz    30000 Bytes<
 02 Pad                            00:03 Stereo 8 Bit, 11728 Hz    80000 Bytes
 03 Lead                           00:03 Mono   8 Bit, 15638 Hz    50000 Bytes
                                                                --------
                                                                  160000 Bytes

Mit Cursor hoch/runter zum naechsten einstellbaren Track springen
Mit Cursor links/rechts zwischen 8 und 4 Bit wechseln
Mit Enter Einstellung beenden und mit Konvertierung fortfahren

In welches Format sollen die 8 Bit-Tracks konvertiert werden ?
  1  Mahoney fuer SID 6581
  2  Mahoney fuer SID 8580
  3  Linear  fuer FPGASID
  4  Mahoney fuer SID 6581 + 8580 (nur bei Stereotracks, bei Mono nur 6581)
  5  Mahoney fuer SID 8580 + 6581 (nur bei Stereotracks, bei Mono nur 8580)
  6  fuer jeden 8 Bit-Track individuell festlegen (zum Testen)
""",
    "format of track 2": """\
 02 Pad                            00:03 Stereo 8 Bit, 11728 Hz    80000 Bytes
 03 Lead                           00:03 Mono   8 Bit, 15638 Hz    50000 Bytes
                                                                --------
                                                                  160000 Bytes

Mit Cursor hoch/runter zum naechsten einstellbaren Track springen
Mit Cursor links/rechts zwischen 8 und 4 Bit wechseln
Mit Enter Einstellung beenden und mit Konvertierung fortfahren

In welches Format sollen die 8 Bit-Tracks konvertiert werden ?
  1  Mahoney fuer SID 6581
  2  Mahoney fuer SID 8580
  3  Linear  fuer FPGASID
  4  Mahoney fuer SID 6581 + 8580 (nur bei Stereotracks, bei Mono nur 6581)
  5  Mahoney fuer SID 8580 + 6581 (nur bei Stereotracks, bei Mono nur 8580)
  6  fuer jeden 8 Bit-Track individuell festlegen (zum Testen)

In welches Format soll Track 2 konvertiert werden ?
  1  Mahoney fuer SID 6581
  2  Mahoney fuer SID 8580
  3  Linear  fuer FPGASID
  4  Mahoney fuer SID 6581 + 8580
  5  Mahoney fuer SID 8580 + 6581
""",
    "table of track 2": """\
Mit Cursor hoch/runter zum naechsten einstellbaren Track springen
Mit Cursor links/rechts zwischen 8 und 4 Bit wechseln
Mit Enter Einstellung beenden und mit Konvertierung fortfahren

In welches Format sollen die 8 Bit-Tracks konvertiert werden ?
  1  Mahoney fuer SID 6581
  2  Mahoney fuer SID 8580
  3  Linear  fuer FPGASID
  4  Mahoney fuer SID 6581 + 8580 (nur bei Stereotracks, bei Mono nur 6581)
  5  Mahoney fuer SID 8580 + 6581 (nur bei Stereotracks, bei Mono nur 8580)
  6  fuer jeden 8 Bit-Track individuell festlegen (zum Testen)

In welches Format soll Track 2 konvertiert werden ?
  1  Mahoney fuer SID 6581
  2  Mahoney fuer SID 8580
  3  Linear  fuer FPGASID
  4  Mahoney fuer SID 6581 + 8580
  5  Mahoney fuer SID 8580 + 6581

Welche Mahoney-Tabelle soll fuer Track 2 verwendet werden ?
  1  256 (von 256) lineare Werte
  2  128 (von 256) lineare Werte
  3   64 (von 256) lineare Werte
""",
    "format of track 3": """\
  1  Mahoney fuer SID 6581
  2  Mahoney fuer SID 8580
  3  Linear  fuer FPGASID
  4  Mahoney fuer SID 6581 + 8580 (nur bei Stereotracks, bei Mono nur 6581)
  5  Mahoney fuer SID 8580 + 6581 (nur bei Stereotracks, bei Mono nur 8580)
  6  fuer jeden 8 Bit-Track individuell festlegen (zum Testen)

In welches Format soll Track 2 konvertiert werden ?
  1  Mahoney fuer SID 6581
  2  Mahoney fuer SID 8580
  3  Linear  fuer FPGASID
  4  Mahoney fuer SID 6581 + 8580
  5  Mahoney fuer SID 8580 + 6581

Welche Mahoney-Tabelle soll fuer Track 2 verwendet werden ?
  1  256 (von 256) lineare Werte
  2  128 (von 256) lineare Werte
  3   64 (von 256) lineare Werte

In welches Format soll Track 3 konvertiert werden ?
  1  Mahoney fuer SID 6581
  2  Mahoney fuer SID 8580
  3  Linear  fuer FPGASID
""",
    "end": """\
  1  Mahoney fuer SID 6581
  2  Mahoney fuer SID 8580
  3  Linear  fuer FPGASID
  4  Mahoney fuer SID 6581 + 8580
  5  Mahoney fuer SID 8580 + 6581

Welche Mahoney-Tabelle soll fuer Track 2 verwendet werden ?
  1  256 (von 256) lineare Werte
  2  128 (von 256) lineare Werte
  3   64 (von 256) lineare Werte

In welches Format soll Track 3 konvertiert werden ?
  1  Mahoney fuer SID 6581
  2  Mahoney fuer SID 8580
  3  Linear  fuer FPGASID

konvertiere Track 1 ...  30000 Bytes konvertiert
konvertiere Track 2 ...  80000 Bytes konvertiert
konvertiere Track 3 ...  50000 Bytes konvertiert

Konvertieren beendet.
Die Datei TUNEKITE.reu
kann nun mit TUNEKITE v03 oder hoeher abgespielt werden.

Press any key to continue
""",
    "failure report": """\
            TUNEKITE v03_v04 Packwerk - erstellt von ostwindKR
-+--------------------------------------------------------------------------+-
Groesse:  60000 Bytes, Mono, 7819 Hz, 8 Bit, 7 Sek.




                        ┌─ Unhandled Error #53 ────────┐
                        │                              │
                        │ Datei oeffnen: missing.wav   │
                        │ File not found               │
                        │                              │
                        │ Continue?                    │
                        │                              │
                        │   [  Yes  ]      [  No   ]   │
                        │                              │
                        └──────────────────────────────┘
""",
    "after yes": """\
Eingabedatei ist keine Standard-Wave-Datei !

Es ist ein Fehler beim Lesen der Wave-Datei aufgetreten !





















Press any key to continue
""",
}

SCREENS = {"de": GERMAN_SCREENS, "en": ENGLISH_SCREENS}

# Words of the German screens that an English screen must not show, besides
# every word of the German walk that is not in SHARED_WORDS.
GERMAN_WORDS = {"datei", "bitte", "taste", "waehlen", "groesse", "sek", "fehler", "abbruch", "beendet",
                "konvertiert", "konvertierung", "tastatureingabe", "oeffnen", "schreiben", "schliessen",
                "erstellen", "lesen", "und", "oder", "mit", "fuer", "von", "nicht", "moeglich", "werden",
                "grund", "bereite", "vor", "eingabe", "weiter", "ja", "nein"}
# Words both screens may show: the English words the German screens always had
# (the failure report, the end prompt, the keys' names), names and units.
SHARED_WORDS = {"any", "bit", "bytes", "continue", "cursor", "enter", "error", "file", "format", "found", "fpgasid",
                "hz", "key", "linear", "mahoney", "mono", "no", "not", "ostwindkr", "packwerk", "press", "reu",
                "sid", "standard", "stereo", "to", "track", "tracks", "tunekite", "unhandled", "v", "wav", "yes",
                "in", "data", "drag", "drop", "exe", "intro", "pad", "lead", "missing", "nodata"}
# English words in which "ae", "oe" or "ue" is no umlaut written out.
ENGLISH_WITH_UMLAUT_LETTERS = {"continue", "does", "goes", "true", "value", "values", "queue"}
UMLAUT_LETTERS = re.compile(r"ae|oe|ue")

def words(lines):
    return {word.lower() for line in lines for word in re.findall(r"[A-Za-z]+", line)}


def last_line(lines):
    filled = [line for line in lines if line.strip()]
    return filled[-1] if filled else ""


def rows_of(screen_text, rows=25):
    lines = screen_text.splitlines()
    return lines + [""] * (rows - len(lines))


class LanguageWalk(TerminalTestCase):
    def folder_with_tracks(self):
        folder = self.make_wav_folder()
        for number, (name, count, rate, channels) in enumerate(TRACKS, start=1):
            folder.add(name, wav_bytes(samples(count * channels, number), rate=rate, channels=channels))
        folder.add("nodata.wav", NO_DATA)
        return folder

    def shown(self, session, language, name):
        """The screen once it shows the last line of `name`'s expected screen."""
        expected = last_line(SCREENS[language][name].splitlines())
        session.wait_until(lambda: last_line(session.screen_lines()) == expected,
                           "the %s screen (%s)" % (name, language))
        # A frame may still be on its way: the screen is read once it stands.
        time.sleep(0.3)
        return session.screen_lines()

    def walk(self, language, rows):
        """Every screen of the walk, in `language` at 80 x `rows`, by name."""
        arguments = ENGLISH if language == "en" else []
        size = (80, rows)
        folder = self.folder_with_tracks()
        names = [track[0] for track in TRACKS]
        screens = {}

        session = self.start_session(arguments, cwd=folder.path, size=size)
        screens["usage"] = self.shown(session, language, "usage")
        session.send_text("x")
        self.assertEqual(session.wait_exit(), REFUSED)

        session = self.start_session([*arguments, names[0], "nodata.wav"], cwd=folder.path, size=size)
        screens["refusal"] = self.shown(session, language, "refusal")
        session.send_text("x")
        self.assertEqual(session.wait_exit(), REFUSED)

        session = self.start_session([*arguments, *names], cwd=folder.path, size=size)
        screens["list"] = self.shown(session, language, "list")
        session.send_keys("Left")
        session.wait_until(lambda: " 4 " in session.screen_lines()[2], "track 1 at 4 bits")
        screens["list at 4 bits"] = self.shown(session, language, "list at 4 bits")
        for key, name in (("Enter", "format menu"), ("6", "format of track 2"), ("1", "table of track 2"),
                          ("2", "format of track 3"), ("3", "end")):
            if key == "Enter":
                session.send_keys(key)
            else:
                session.send_text(key)
            screens[name] = self.shown(session, language, name)
        session.send_text("x")
        self.assertEqual(session.wait_exit(), IMAGE_WRITTEN)
        self.assertTrue(os.path.isfile(folder.file("TUNEKITE.reu")))

        # A failure report answered Yes, and one answered No.
        session = self.start_session([*arguments, names[0], "missing.wav"], cwd=folder.path, size=size)
        screens["failure report"] = self.shown(session, language, "failure report")
        session.send_text("y")
        screens["after yes"] = self.shown(session, language, "after yes")
        session.send_text("x")
        self.assertEqual(session.wait_exit(), REFUSED)
        session = self.start_session([*arguments, names[0], "missing.wav"], cwd=folder.path, size=size)
        self.shown(session, language, "failure report")
        session.send_text("n")
        self.assertEqual(session.wait_exit(), NOT_CONTINUED)
        place = "Opening file" if language == "en" else "Datei oeffnen"
        self.assertIn("Unhandled Error #53: File not found (%s: missing.wav): No such file or directory" % place,
                      session.stderr_text())
        return screens

    def test_every_screen_in_both_languages_at_both_heights(self):
        walks = {(language, rows): self.walk(language, rows) for language in ("de", "en") for rows in (25, 24)}
        for language in ("de", "en"):
            for name, expected in SCREENS[language].items():
                with self.subTest(language=language, screen=name):
                    full = walks[(language, 25)][name]
                    self.assertEqual("\n".join(full), "\n".join(rows_of(expected)))
                    # A window one row short shows rows 1 to 24, and rows 2 to
                    # 25 once the end prompt stands on the last: no line moves.
                    short = walks[(language, 24)][name]
                    self.assertEqual(short, full[1:] if full[-1] else full[:24])

        # The English screens are laid out as the German ones: the same rows
        # filled, each from the same column, no line longer than the screen.
        for name in ENGLISH_SCREENS:
            german, english = walks[("de", 25)][name], walks[("en", 25)][name]
            with self.subTest(layout=name):
                for row, (de_line, en_line) in enumerate(zip(german, english), start=1):
                    self.assertEqual(bool(de_line.strip()), bool(en_line.strip()), "row %d" % row)
                    self.assertEqual(len(de_line) - len(de_line.lstrip()), len(en_line) - len(en_line.lstrip()),
                                     "row %d" % row)
                    self.assertLessEqual(len(en_line), 80)
                # The track list stands in the same columns, only its units in English.
                for de_line, en_line in zip(german, english):
                    if re.match(r"[> ]\d\d ", de_line):
                        self.assertEqual(de_line.replace(" Bit, ", " bit, ").replace(" Bytes", " bytes"), en_line)
                    if de_line.endswith(" Bytes") and de_line.startswith(" " * 64):
                        self.assertEqual(de_line.replace(" Bytes", " bytes"), en_line)
                    # The progress counts stand from column 25 on.
                    if de_line.startswith("konvertiere Track"):
                        self.assertEqual(de_line[24:].split()[0], en_line[24:].split()[0])
                        self.assertEqual(en_line[23], " ")

        # No German on any English screen.
        german_vocabulary = (words(line for screens in (walks[("de", 25)], walks[("de", 24)])
                                   for screen in screens.values() for line in screen) - SHARED_WORDS) | GERMAN_WORDS
        for rows in (25, 24):
            for name, screen in walks[("en", rows)].items():
                with self.subTest(german_words=name, rows=rows):
                    shown = words(screen)
                    self.assertEqual(shown & german_vocabulary, set())
                    self.assertEqual({word for word in shown if UMLAUT_LETTERS.search(word)}
                                     - ENGLISH_WITH_UMLAUT_LETTERS, set())


class LanguageChoice(TerminalTestCase):
    """`--language` before the environment, the environment as gettext reads it."""

    def run_in(self, arguments, environment, keys=b"x"):
        env = scripted_environment()
        env.update(environment)
        folder = self.make_wav_folder()
        folder.add("a.wav", wav_bytes(samples(30000, 1)))
        return subprocess.run([self.binary, *arguments, "a.wav"], input=keys, capture_output=True, cwd=folder.path,
                              env=env, timeout=60)

    def test_the_option_wins_and_the_first_variable_set_decides(self):
        english, german = ENGLISH_SCREENS["usage"].splitlines()[0], GERMAN_SCREENS["usage"].splitlines()[0]
        cases = [
            ([], {}, german),
            ([], {"LC_ALL": "en_US.UTF-8"}, english),
            ([], {"LC_ALL": "", "LANG": "en_GB.UTF-8"}, english),
            ([], {"LANGUAGE": "en", "LC_ALL": "de_DE.UTF-8"}, english),
            ([], {"LANGUAGE": "de:en", "LC_ALL": "en_US.UTF-8"}, german),
            ([], {"LC_ALL": "C", "LANG": "en_US.UTF-8"}, german),
            ([], {"LC_ALL": "", "LC_MESSAGES": "POSIX", "LANG": "en_US.UTF-8"}, german),
            (["--language", "de"], {"LANGUAGE": "en"}, german),
            (["--language=en"], {"LC_ALL": "de_DE.UTF-8"}, english),
        ]
        for arguments, environment, header in cases:
            with self.subTest(arguments=arguments, environment=environment):
                result = self.run_in(arguments, environment, b"")
                self.assertEqual(result.returncode, KEY_INPUT_ENDED, result.stderr)
                self.assertEqual(result.stdout.decode().splitlines()[0], header)
                # The notes after the dialogue stay English either way.
                self.assertIn(b"key input ended while the dialogue waited for a key", result.stderr)
                ended = "Keyboard input ended - stopped." if header == english else "Tastatureingabe beendet - Abbruch."
                self.assertIn(ended, result.stdout.decode())

    def test_an_unknown_language_is_refused(self):
        for value in ("fr", "EN", ""):
            with self.subTest(value=value):
                result = self.run_in(["--language=" + value], {})
                self.assertEqual(result.returncode, REFUSED)
                self.assertIn(b"--language " + value.encode() + b": the language is en or de", result.stderr)


class SameImageInEitherLanguage(TerminalTestCase):
    def answers_folder(self, files):
        """The files of an answer case, made as test_answers makes them."""
        folder = self.make_wav_folder()
        names = []
        for number, (count, rate, channels) in enumerate(files, start=1):
            name = "%02d Take.wav" % number
            folder.add(name, wav_bytes(test_answers.samples(count * channels, number), rate=rate, channels=channels))
            names.append(name)
        return folder, names

    def test_the_answer_cases_make_the_same_image_in_both_languages(self):
        for name, files, options, keys, image in test_answers.CASES:
            with self.subTest(case=name):
                made = {}
                for language, arguments in (("de", []), ("en", ENGLISH)):
                    folder, names = self.answers_folder(files)
                    keyed = self.run_scripted([*arguments, *names], keys + b"x", cwd=folder.path)
                    self.assertEqual(keyed.returncode, IMAGE_WRITTEN, keyed.stderr)
                    with open(folder.file(image), "rb") as f:
                        made[language] = (f.read(), keyed.stdout)
                    # Answered as options, the run makes it too, with the same screen.
                    answered_folder, names = self.answers_folder(files)
                    answered = subprocess.run([self.binary, *arguments, *options, *names], stdin=subprocess.DEVNULL,
                                              capture_output=True, cwd=answered_folder.path,
                                              env=scripted_environment(), timeout=60)
                    self.assertEqual(answered.returncode, IMAGE_WRITTEN, answered.stderr)
                    self.assertEqual(answered.stdout, keyed.stdout)
                    with open(answered_folder.file(image), "rb") as f:
                        self.assertTrue(f.read() == made[language][0], "the answered image differs")
                self.assertTrue(made["de"][0] == made["en"][0], "the images differ between the languages")
                self.assertNotEqual(made["de"][1], made["en"][1])

    def test_j_and_y_answer_yes_in_both_languages(self):
        images = {}
        for language, arguments in (("de", []), ("en", ENGLISH)):
            for yes in (b"J", b"Y", b"j", b"y"):
                folder = self.folder_with_tracks()
                names = [track[0] for track in TRACKS]
                result = self.run_deleting(folder, [*arguments, *names], names[2], b"\r1" + yes + b"x")
                self.assertEqual(result.returncode, IMAGE_WRITTEN_AFTER_FAILURE, result.stderr)
                keys = b"(Y/N)" if language == "en" else b"(J/N)"
                self.assertIn(b"Continue? " + keys, result.stderr)
                with open(folder.file("TUNEKITE_6581.reu"), "rb") as f:
                    images[(language, yes)] = (f.read(), result.stdout)
        first = images[("de", b"J")][0]
        for key, (image, screen) in images.items():
            with self.subTest(answer=key):
                self.assertTrue(image == first, "the images differ")
                self.assertEqual(screen, images[(key[0], b"J")][1])

    def folder_with_tracks(self):
        folder = self.make_wav_folder()
        for number, (name, count, rate, channels) in enumerate(TRACKS, start=1):
            folder.add(name, wav_bytes(samples(count * channels, number), rate=rate, channels=channels))
        return folder

    def run_deleting(self, folder, arguments, removed, keys):
        """The program with keys from a pipe; `removed` is deleted once the track
        list waits for its first key, so that converting it meets a failure."""
        def remove():
            os.remove(folder.file(removed))
            folder.inputs.pop(removed, None)
        return run_scripted_meanwhile([self.binary, *arguments], keys, folder.path, remove)
