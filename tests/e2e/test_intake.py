# SPDX-License-Identifier: GPL-3.0-or-later
"""Taking in the dropped files, in a real terminal: the summary lines, the WAV
check's refusals with their closing line, the refusal of tracks too long for
the image, and the failure report for a file that cannot be opened. None of
these runs may leave a file behind or change an input."""

import os
import struct
import time
import unittest

from dialogue import (
    HEADER, HELP_MOVE, KEY_INPUT_ENDED, NOT_CONTINUED, PROMPT, REFUSED, RULER, SAMPLE_AREA_CAPACITY,
    WAV_ERROR,
)
from harness import ROWS, TerminalTestCase, wav_bytes

TOO_LONG = [
    "Gewaehlte wav-Datei(en) sind zu lang, Konvertierung nicht moeglich.",
    "Bitte weniger bzw. kuerzere wav-Datei(en) waehlen.",
]
QUIET_SECONDS = 0.4


def screen(*top_rows):
    """A whole screen: the rows given from row 1 on, blank rows, the end prompt."""
    rows = list(top_rows)
    return rows + [""] * (ROWS - 1 - len(rows)) + [PROMPT]


def samples(count, seed=0):
    return bytes((seed + 37 * i) % 256 for i in range(count))


def without_data_chunk(rate=7819):
    """RIFF, WAVE, fmt and a LIST chunk that runs to the end of the file."""
    return wav_bytes(b"", rate=rate)[:36] + b"LIST" + struct.pack("<I", 8) + b"INFOtest"


def summary(size, channels, rate, seconds):
    return "Groesse:  %d Bytes, %s, %d Hz, 8 Bit, %d Sek." % (
        size, "Mono" if channels == 1 else "Stereo", rate, seconds)


class RefusedFiles(TerminalTestCase):
    def test_a_refused_rate_clears_the_screen_and_creates_nothing(self):
        cases = [
            # The second of three files has a rate the first file's standard lacks.
            ("PAL", 7819, 8000, ["Es werden nur folgende Sampleraten fuer PAL unterstuetzt:",
                                 " 15638 , 11728 , 7819 , 5864"]),
            ("NTSC", 7867, 7819, ["Es werden nur folgende Sampleraten fuer NTSC unterstuetzt: 15734 , 7867"]),
        ]
        for standard, first_rate, second_rate, message in cases:
            with self.subTest(standard):
                folder = self.make_wav_folder()
                paths = [folder.add("erste.wav", wav_bytes(samples(3000), rate=first_rate)),
                         folder.add("zweite.wav", wav_bytes(samples(3000), rate=second_rate)),
                         folder.add("dritte.wav", wav_bytes(samples(3000), rate=first_rate))]
                session = self.start_session(paths, cwd=folder.path)
                lines = self.end_at_prompt(session, REFUSED, restored=True, folder=folder)
                # The first file's summary line went with the rest of the screen.
                self.assertEqual(lines, screen(*message, "", WAV_ERROR))

    def test_a_file_without_data_chunk_keeps_the_earlier_lines(self):
        folder = self.make_wav_folder()
        size = 2 * 7819 + 3
        paths = [folder.add("gut.wav", wav_bytes(samples(size), rate=7819)),
                 folder.add("ohne_daten.wav", without_data_chunk())]
        session = self.start_session(paths, cwd=folder.path)
        lines = self.end_at_prompt(session, REFUSED, key="Enter", folder=folder)
        self.assertEqual(lines, screen(HEADER, RULER, summary(size, 1, 7819, 2),
                                       "Fehler: data-Feld nicht gefunden in der Datei",
                                       "ohne_daten.wav", "", WAV_ERROR))

    def test_thirteen_summary_lines_stand_in_rows_3_to_15(self):
        # The summary lines of a run that goes on are drawn over by the track list
        # before anything waits for a key; a refused last file keeps them on screen.
        folder = self.make_wav_folder()
        paths, expected = [], []
        for track in range(1, 14):
            rate, channels = (7819, 1) if track % 2 else (11728, 2)
            seconds = 1 + track % 3
            size = seconds * rate * channels + track
            paths.append(folder.add("track%02d.wav" % track,
                                    wav_bytes(samples(size, track), rate=rate, channels=channels)))
            expected.append(summary(size, channels, rate, seconds))
        paths.append(folder.add("kaputt.wav", without_data_chunk()))
        session = self.start_session(paths, cwd=folder.path)
        lines = self.end_at_prompt(session, REFUSED, folder=folder)
        self.assertEqual(lines, screen(HEADER, RULER, *expected,
                                       "Fehler: data-Feld nicht gefunden in der Datei",
                                       "kaputt.wav", "", WAV_ERROR))


class TooLong(TerminalTestCase):
    def test_too_long_tracks_are_refused_on_a_cleared_screen(self):
        # A header is enough: the budget counts the size the data chunk claims.
        folder = self.make_wav_folder()
        path = folder.add("riesig.wav", wav_bytes(samples(100), rate=11728, claimed_size=SAMPLE_AREA_CAPACITY + 1))
        session = self.start_session([path], cwd=folder.path)
        lines = self.end_at_prompt(session, REFUSED, restored=True, folder=folder)
        self.assertEqual(lines, screen(*TOO_LONG))

    def test_sizes_that_would_wrap_a_32_bit_sum_are_refused(self):
        cases = [
            ("size field FFFFFFFF of a streaming writer", [(7819, 0xFFFFFFFF)]),
            ("top bit set", [(11728, 0x80000000)]),
            ("two sizes adding up past 2**32", [(11728, 0x7FFFFFFF), (11728, 0x7FFFFFFF)]),
            ("half of an adjustable track plus a full one", [(7819, 0xFFFFFFFE), (11728, 0x7FFFFFFF)]),
        ]
        for name, claims in cases:
            with self.subTest(name):
                folder = self.make_wav_folder()
                # The files hold what they claim (sparse, so no disk is used):
                # claims beyond a file's end would be a pipe writer's placeholders.
                paths = [folder.add_sparse("t%d.wav" % i, wav_bytes(samples(64), rate=rate, claimed_size=claim),
                                           44 + claim)
                         for i, (rate, claim) in enumerate(claims)]
                result = self.run_scripted(paths, keys=b"x", cwd=folder.path)
                self.assertEqual(result.returncode, REFUSED)
                self.assertEqual(result.stdout.decode("utf-8").split("\n"), screen(*TOO_LONG) + [""])
                self.assertNoSanitizerReport(result.stderr)
                self.assertEqual(folder.new_files(), [])

    def test_placeholder_sizes_of_pipe_writers_give_way_to_the_bytes_present(self):
        # sox writing to a pipe leaves 7FFFF000, ffmpeg FFFFFFFF; smaller claims
        # keep their size and are refused as too long.
        cases = [
            ("sox to a pipe, 2 s mono", 7819, 1, 2 * 7819, 0x7FFFF000),
            ("ffmpeg to a pipe, 3 s stereo", 11728, 2, 3 * 2 * 11728, 0xFFFFFFFF),
            ("1 GiB claimed", 7819, 1, 7819 + 5, 2 ** 30),
        ]
        folder = self.make_wav_folder()
        paths = []
        for i, (name, rate, channels, size, claim) in enumerate(cases):
            paths.append(folder.add("pipe%d.wav" % i,
                                    wav_bytes(samples(size), rate=rate, channels=channels, claimed_size=claim)))
        # No key: the run stops in the track list once its input has ended.
        result = self.run_scripted(paths, keys=b"", cwd=folder.path)
        self.assertEqual(result.returncode, KEY_INPUT_ENDED)
        lines = result.stdout.decode("utf-8").split("\n")
        for i, (name, rate, channels, size, claim) in enumerate(cases):
            with self.subTest(name):
                # The track list row: name, playing time, format, rate and size.
                row = lines[2 + i]
                self.assertRegex(row, r"^.%02d pipe%d +00:%02d %s +8 Bit, +%d Hz +%d Bytes" % (
                    i + 1, i, size // (rate * channels), "Mono" if channels == 1 else "Stereo", rate, size))
        self.assertEqual(folder.new_files(), [])

        short = folder.add("kurz.wav", wav_bytes(samples(64), rate=11728, claimed_size=2 ** 30 - 1))
        result = self.run_scripted([short], keys=b"x", cwd=folder.path)
        self.assertEqual(result.returncode, REFUSED)
        self.assertEqual(result.stdout.decode("utf-8").split("\n"), screen(*TOO_LONG) + [""])

    def test_a_selection_of_exactly_the_capacity_is_taken(self):
        folder = self.make_wav_folder()
        path = folder.add("genau.wav", wav_bytes(samples(64), rate=11728, claimed_size=SAMPLE_AREA_CAPACITY))
        # No key: the run stops at the format menu once its input has ended.
        result = self.run_scripted([path], keys=b"", cwd=folder.path)
        self.assertEqual(result.returncode, KEY_INPUT_ENDED)
        lines = result.stdout.decode("utf-8").split("\n")
        self.assertEqual(lines[4], " " * 64 + "16776512 Bytes")
        self.assertIn("In welches Format sollen die 8 Bit-Tracks konvertiert werden ?", lines)
        self.assertEqual(folder.new_files(), [])


class FourteenTracks(TerminalTestCase):
    def test_fourteen_files_pass_and_fill_the_track_list(self):
        folder = self.make_wav_folder()
        paths = []
        for track in range(1, 15):
            paths.append(folder.add("%02d Stueck %d.wav" % (track, track),
                                    wav_bytes(samples(7819 + track, track), rate=7819)))
        session = self.start_session(paths, cwd=folder.path)
        lines = session.wait_for(HELP_MOVE)
        for track in range(1, 15):
            marker, end = (">", "<") if track == 1 else (" ", "")
            name = ("Stueck %d" % track).ljust(29)
            self.assertEqual(lines[track + 1], "%s%02d %s  00:01 Mono   8 Bit,  7819 Hz %8d Bytes%s"
                             % (marker, track, name, 7819 + track, end))
        self.assertEqual(lines[16], " " * 64 + "--------")
        self.assertEqual(lines[17], " " * 64 + "%8d Bytes" % sum(7819 + t for t in range(1, 15)))
        self.assertEqual(lines[18], "")
        self.assertEqual(lines[19], HELP_MOVE)
        self.assertEqual(lines[21], "Mit Enter Einstellung beenden und mit Konvertierung fortfahren")
        session.send_keys("C-c")
        session.wait_exit()
        self.assertEqual(folder.new_files(), [])


class MissingFiles(TerminalTestCase):
    def start_with_missing(self, folder, missing, present=True):
        paths = [folder.add("da.wav", wav_bytes(samples(5000), rate=7819))] if present else []
        session = self.start_session(paths + [missing], cwd=folder.path)
        session.wait_for("Unhandled Error")
        return session

    def test_a_folder_a_pipe_or_a_device_is_refused_at_once(self):
        """Not a file: reported as code 75 with the place, without waiting for a
        writer or reading an endless device; Yes goes on to the refusal of a
        file that holds nothing."""
        folder = self.make_wav_folder()
        os.mkdir(folder.file("ordner.wav"))
        os.mkfifo(folder.file("rohr.wav"))
        cases = [("folder", folder.file("ordner.wav")), ("named pipe without writer", folder.file("rohr.wav")),
                 ("device", "/dev/zero")]
        for name, path in cases:
            with self.subTest(name):
                session = self.start_session([path], cwd=folder.path)
                text = "\n".join(session.wait_for("Unhandled Error"))
                for expected in ("Unhandled Error #75", "Path/File access error", "Datei oeffnen: " + path):
                    self.assertIn(expected, text)
                session.send_text("J")
                lines = self.end_at_prompt(session, REFUSED, restored=True)
                self.assertEqual(lines, screen("Eingabedatei ist keine Standard-Wave-Datei !", "", WAV_ERROR))
        self.assertEqual(folder.new_files(), ["ordner.wav", "rohr.wav"])
        self.assertEqual(os.listdir(folder.file("ordner.wav")), [])

    def test_a_missing_file_is_reported_and_no_ends_the_run(self):
        folder = self.make_wav_folder()
        # Every file is looked for in the first file's folder.
        cases = [
            ("missing file", folder.file("fehlt.wav"), True, "Unhandled Error #53", "File not found"),
            # After a file that is there: a first file in a missing folder leaves the
            # image no folder, which is refused before the dialogue.
            ("missing folder", folder.file("gibtsnicht/fehlt.wav"), True, "Unhandled Error #76", "Path not found"),
        ]
        for name, missing, present, title, description in cases:
            with self.subTest(name):
                session = self.start_with_missing(folder, missing, present)
                text = "\n".join(session.screen_lines())
                for expected in (title, description, missing, "Continue?", "Yes", "No", HEADER):
                    self.assertIn(expected, text)
                if present:
                    # The first file was checked before the report came up.
                    self.assertIn(summary(5000, 1, 7819, 0), text)
                # Keys that are no answer leave the report standing.
                session.send_keys("Home", "End", "F1", "x")
                time.sleep(QUIET_SECONDS)
                self.assertIsNone(session.exit_status())
                self.assertIn(title, "\n".join(session.screen_lines()))
                session.send_text("N")
                self.assertEqual(session.wait_exit(), NOT_CONTINUED)
                self.assertTerminalRestored(session)
                self.assertNotIn(PROMPT, "\n".join(session.screen_lines()))
                self.assertEqual(folder.new_files(), [])

    def test_going_on_without_the_file_refuses_it_as_no_wave_file(self):
        folder = self.make_wav_folder()
        session = self.start_with_missing(folder, folder.file("fehlt.wav"))
        session.send_text("J")
        lines = self.end_at_prompt(session, REFUSED, folder=folder)
        self.assertEqual(lines, screen("Eingabedatei ist keine Standard-Wave-Datei !", "", WAV_ERROR))


if __name__ == "__main__":
    unittest.main()
