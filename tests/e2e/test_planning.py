# SPDX-License-Identifier: GPL-3.0-or-later
"""The track list and the format menus with real key presses: the rows and the
total as the cursor moves and tracks switch between 8 and 4 bits, Enter refused
while the tracks do not fit, and the menu options that depend on the tracks."""

import signal
import time
import unittest

from dialogue import FORMAT_OPTIONS, FORMAT_QUESTION, HELP, IMAGE_WRITTEN, SAMPLE_AREA_CAPACITY
from harness import TerminalTestCase, wav_bytes

TRACK_OPTIONS = {
    "4": "  4  Mahoney fuer SID 6581 + 8580",
    "5": "  5  Mahoney fuer SID 8580 + 6581",
}
VARIANTS = [
    "  1  256 (von 256) lineare Werte",
    "  2  128 (von 256) lineare Werte",
    "  3   64 (von 256) lineare Werte",
]
NORMAL, OVER = 7, 12
# Keys the editor and the menus have no use for.
IGNORED_KEYS = ["x", "Escape", "F1", "Home", "End", "PageUp", "Tab"]
QUIET_SECONDS = 0.4


def samples(count, seed=0):
    return bytes((seed + 53 * i) % 256 for i in range(count))


class Track:
    def __init__(self, name, rate, channels, size, adjustable):
        self.name, self.rate, self.channels, self.size = name, rate, channels, size
        self.adjustable = adjustable


def editor_rows(tracks, bits, cursor):
    """The list as the editor draws it: one row per track, the dashes, the total,
    and the total's colour. A track before a stereo track that would end on an
    odd count gets one alignment byte."""
    rows, total = [], 0
    for number, track in enumerate(tracks, 1):
        data = track.size if bits[number] == 8 else (track.size + 1) // 2
        reserved = data
        if number < len(tracks) and tracks[number].channels == 2 and (total + data) % 2:
            reserved += 1
        seconds = int(track.size / track.channels / track.rate)
        marked = number == cursor
        display = track.name[3:] if track.name[:2].isdigit() and track.name[2] == " " else track.name
        rows.append("%s%02d %-29s  %02d:%02d %s %d Bit, %5d Hz %8d Bytes%s" % (
            ">" if marked else " ", number, display[:29], seconds // 60 % 100, seconds % 60,
            "Mono  " if track.channels == 1 else "Stereo", bits[number], track.rate, reserved,
            "<" if marked else ""))
        total += reserved
    rows.append(" " * 64 + "--------")
    rows.append(" " * 64 + "%8d Bytes" % total)
    return rows, total


class EditorTestCase(TerminalTestCase):
    def start(self, tracks, first_text=HELP[0]):
        self.folder = self.make_wav_folder()
        paths = [self.folder.add(track.name + ".wav",
                                 wav_bytes(samples(min(track.size, 4000)), rate=track.rate, channels=track.channels,
                                           claimed_size=track.size))
                 for track in tracks]
        session = self.start_session(paths, cwd=self.folder.path)
        session.wait_for(first_text)
        return session

    def assertEditor(self, session, tracks, bits, cursor):
        """Waits for the list of these bit depths, then checks the rows below it."""
        expected, total = editor_rows(tracks, bits, cursor)
        count = len(expected)
        session.wait_until(lambda: session.screen_lines()[2:2 + count] == expected,
                           "the list %s with the cursor on track %d" % (bits, cursor))
        lines = session.screen_lines()
        fits = total <= SAMPLE_AREA_CAPACITY
        self.assertEqual(lines[2 + count:6 + count], [""] + HELP[:2] + [HELP[2] if fits else ""])
        total_row = session.screen_cells()[1 + count]
        colours = {cell.pc_fg for cell in total_row[64:78] if cell.char != " "}
        self.assertEqual(colours, {NORMAL if fits else OVER}, "colour of the total %d" % total)
        return lines

    def assertNothingHappens(self, session, keys):
        before = session.screen_lines()
        for key in keys:
            session.send_keys(key)
        time.sleep(QUIET_SECONDS)
        self.assertEqual(session.screen_lines(), before)
        self.assertIsNone(session.exit_status())

    def stop(self, session):
        session.send_keys("C-c")
        self.assertEqual(session.wait_exit(), 128 + signal.SIGINT)
        self.assertNoSanitizerReport(session.stderr_text())
        self.assertEqual(self.folder.new_files(), [], "nothing is written before the menus are done")


class TrackListEditor(EditorTestCase):
    TRACKS = [
        Track("01 Anfang", 7819, 1, 10002, True),   # 5,001 bytes at 4 bits: odd before a stereo track
        Track("Mitte", 11728, 2, 4000, False),
        Track("Schluss", 5864, 1, 3001, True),
    ]

    def test_cursor_keys_move_over_adjustable_tracks_and_recount(self):
        tracks = self.TRACKS
        session = self.start(tracks)
        bits = {1: 8, 2: 8, 3: 8}
        first = self.assertEditor(session, tracks, bits, 1)
        steps = [
            ("Left", 1, {1: 4}),
            ("Down", 3, {}),      # past the stereo track, which cannot be switched
            ("Right", 3, {3: 4}),
            ("Down", 1, {}),      # wraps to the first adjustable track
            ("Up", 3, {}),        # and back over the top
            ("Left", 3, {3: 8}),
            ("Up", 1, {}),
            ("Right", 1, {1: 8}),
        ]
        for key, cursor, changes in steps:
            with self.subTest(key=key, cursor=cursor, changes=changes):
                session.send_keys(key)
                bits.update(changes)
                self.assertEditor(session, tracks, bits, cursor)
        # Back and forth restores the first drawing exactly.
        self.assertEqual(session.screen_lines(), first)
        self.assertNothingHappens(session, IGNORED_KEYS + ["1"])
        session.send_keys("Enter")
        session.wait_for(FORMAT_QUESTION)
        self.stop(session)

    def test_enter_is_refused_while_the_total_is_over_the_capacity(self):
        # Headers claim the sizes; the editor never reads the samples.
        for claimed in (20_000_000, SAMPLE_AREA_CAPACITY + 1, SAMPLE_AREA_CAPACITY):
            with self.subTest(claimed=claimed):
                tracks = [Track("lang", 7819, 1, claimed, True)]
                session = self.start(tracks)
                self.assertEditor(session, tracks, {1: 8}, 1)
                if claimed <= SAMPLE_AREA_CAPACITY:
                    session.send_keys("Enter")
                    session.wait_for(FORMAT_QUESTION)
                else:
                    session.send_keys("Enter")
                    time.sleep(QUIET_SECONDS)
                    self.assertNotIn(FORMAT_QUESTION, session.screen_lines())
                    self.assertEditor(session, tracks, {1: 8}, 1)
                    session.send_keys("Left")
                    self.assertEditor(session, tracks, {1: 4}, 1)
                    # Over again: the Enter line that was shown is blanked.
                    session.send_keys("Right")
                    self.assertEditor(session, tracks, {1: 8}, 1)
                    session.send_keys("Left")
                    self.assertEditor(session, tracks, {1: 4}, 1)
                # Ended here: a 4-bit track would go straight to the conversion.
                self.stop(session)

    def test_without_adjustable_tracks_the_list_is_shown_once(self):
        tracks = [Track("eins", 11728, 1, 3000, False), Track("zwei", 5864, 2, 2000, False)]
        self.folder = self.make_wav_folder()
        paths = [self.folder.add(t.name + ".wav", wav_bytes(samples(t.size), rate=t.rate, channels=t.channels))
                 for t in tracks]
        session = self.start_session(paths, cwd=self.folder.path)
        lines = session.wait_for(FORMAT_QUESTION)
        expected, _ = editor_rows(tracks, {1: 8, 2: 8}, None)
        self.assertEqual(lines[2:8], expected + ["", FORMAT_QUESTION])
        self.stop(session)


class FormatMenus(EditorTestCase):
    CASES = [
        # name, tracks, keys in the editor, options offered, the key chosen, file name
        ("two mono 8-bit tracks", [Track("a", 7819, 1, 3000, True), Track("b", 7819, 1, 3001, True)],
         [], "1236", "2", "TUNEKITE_8580.reu"),
        ("a mono and a stereo track", [Track("a", 7819, 1, 3000, True), Track("b", 11728, 2, 3000, False)],
         [], "123456", "5", "TUNEKITE_8580+6581.reu"),
        ("one stereo track", [Track("s", 7867, 2, 3000, False)], [], "12345", "4", "TUNEKITE_6581+8580.reu"),
        ("one 8-bit and one 4-bit track", [Track("a", 5864, 1, 3000, True), Track("b", 5864, 1, 3000, True)],
         ["Down", "Left"], "123", "3", "TUNEKITE_FPGA.reu"),
    ]

    def test_the_options_follow_the_tracks(self):
        for name, tracks, editor_keys, offered, chosen, file_name in self.CASES:
            with self.subTest(name):
                if any(track.adjustable for track in tracks):
                    session = self.start(tracks)
                    session.send_keys(*editor_keys, "Enter")
                else:
                    session = self.start(tracks, first_text=FORMAT_QUESTION)
                lines = session.wait_for(FORMAT_QUESTION)
                start = lines.index(FORMAT_QUESTION)
                self.assertEqual(lines[start - 1], "")
                self.assertEqual(lines[start + 1:start + 2 + len(offered)],
                                 [FORMAT_OPTIONS[option] for option in offered] + [""])
                not_offered = [digit for digit in "1234567890" if digit not in offered]
                self.assertNothingHappens(session, not_offered + IGNORED_KEYS)
                session.send_text(chosen)
                lines = self.end_at_prompt(session, IMAGE_WRITTEN, folder=self.folder, new_files=[file_name])
                self.assertIn("Die Datei %s" % file_name, lines)
                self.assertListedImage(self.folder.file(file_name), len(tracks),
                                       names=[track.name for track in tracks],
                                       bits=[4 if "Left" in editor_keys and number == len(tracks) else 8
                                             for number in range(1, len(tracks) + 1)],
                                       stereo=[track.channels == 2 for track in tracks],
                                       rates=[track.rate for track in tracks])

    def test_each_8_bit_track_gets_its_own_format(self):
        tracks = [Track("mono", 7819, 1, 2001, True), Track("stereo", 11728, 2, 3000, False),
                  Track("klein", 7819, 1, 1000, True)]
        session = self.start(tracks)
        session.send_keys("Down")   # to track 3, past the stereo track
        session.send_keys("Left")
        self.assertEditor(session, tracks, {1: 8, 2: 8, 3: 4}, 3)
        session.send_keys("Enter")
        session.wait_for(FORMAT_OPTIONS["6"])
        session.send_text("6")

        def block_after(question, count):
            lines = session.wait_for(question)
            start = lines.index(question)
            self.assertEqual(lines[start - 1], "")
            return lines[start + 1:start + 1 + count]

        # Track 1 is mono: no stereo options, and "4" and "5" do nothing.
        self.assertEqual(block_after("In welches Format soll Track 1 konvertiert werden ?", 4),
                         [FORMAT_OPTIONS[key] for key in "123"] + [""])
        self.assertNothingHappens(session, ["4", "5", "6"])
        session.send_text("3")
        self.assertEqual(block_after("In welches Format soll Track 2 konvertiert werden ?", 6),
                         [FORMAT_OPTIONS[key] for key in "123"] + [TRACK_OPTIONS["4"], TRACK_OPTIONS["5"], ""])
        # The linear format asks for no table.
        self.assertNotIn("Welche Mahoney-Tabelle soll fuer Track 1 verwendet werden ?", session.screen_lines())
        session.send_text("5")
        self.assertEqual(block_after("Welche Mahoney-Tabelle soll fuer Track 2 verwendet werden ?", 4),
                         VARIANTS + [""])
        self.assertNothingHappens(session, ["4", "0"])
        session.send_text("2")
        # Track 3 is at 4 bits: no question for it, the conversion begins.
        lines = self.end_at_prompt(session, IMAGE_WRITTEN, folder=self.folder, new_files=["TUNEKITE.reu"])
        self.assertNotIn("In welches Format soll Track 3 konvertiert werden ?", lines)
        self.assertIn("Die Datei TUNEKITE.reu", lines)
        self.assertListedImage(self.folder.file("TUNEKITE.reu"), 3, names=["mono", "stereo", "klein"],
                               bits=[8, 8, 4], stereo=[False, True, False], rates=[7819, 11728, 7819],
                               formats=["FPGASID", "8580+6581", "4-bit"])

        with open(self.folder.file("TUNEKITE.reu"), "rb") as f:
            image = f.read()
        # flags, bits, rate code of each record: linear mono, stereo 8580 + 6581, 4 bits.
        records = [image[256 + 32 * i + 29:256 + 32 * i + 32] for i in range(3)]
        self.assertEqual(records, [bytes([0x0F, 8, 0x78]), bytes([0x40 + 25, 8, 0xB7]), bytes([0x02, 4, 0x78])])
        # Track 1 in the linear format: every sample with bit 7 flipped.
        track1 = self.folder.inputs["mono.wav"][44:44 + 2001]
        self.assertEqual(image[704:704 + 2001], bytes(b ^ 0x80 for b in track1))


if __name__ == "__main__":
    unittest.main()
