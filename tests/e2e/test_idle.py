# SPDX-License-Identifier: GPL-3.0-or-later
"""A waiting dialogue leaves the processor alone, and the screen stays usable in
a terminal that is too small for a while or that knows only eight colours."""

import os
import shutil
import tempfile
import time
import unittest

from dialogue import FORMAT_QUESTION, HELP_SWITCH, IMAGE_WRITTEN, PROMPT
from harness import COLUMNS, ROWS, TerminalTestCase, pc_colour, wav_bytes

TOO_SMALL = "Das Fenster ist zu klein"
COMPLETED = "Konvertieren beendet."

# A waiting program may wake up now and then, but not spend 1 % of a core.
IDLE_SECONDS = 5.0
IDLE_SHARE = 0.01

# Light red, the colour of a total over the capacity, and the normal light grey.
OVER_CAPACITY = 12
NORMAL = 7
BASIC_COLOURS = 8


def per_track_menu(track):
    return "In welches Format soll Track %d konvertiert werden ?" % track


def table_question(track):
    return "Welche Mahoney-Tabelle soll fuer Track %d verwendet werden ?" % track


class IdleTestCase(TerminalTestCase):
    def make_folder(self, files):
        folder = tempfile.mkdtemp(prefix="packwerk-idle-")
        self.addCleanup(shutil.rmtree, folder, True)
        paths = []
        for name, data in files.items():
            paths.append(os.path.join(folder, name))
            with open(paths[-1], "wb") as f:
                f.write(data)
        return folder, paths

    def two_tracks(self):
        return self.make_folder({"01 Intro.wav": wav_bytes(bytes(range(256)) * 100),
                                 "02 Bass.wav": wav_bytes(bytes(range(255, -1, -1)) * 90)})

    def finish(self, session, folder, image, track_count):
        self.end_at_prompt(session, IMAGE_WRITTEN, restored=True)
        self.assertIn(image, os.listdir(folder))
        self.assertListedImage(os.path.join(folder, image), track_count)


class WaitingCostsNothing(IdleTestCase):
    def test_every_wait_of_the_dialogue(self):
        folder, paths = self.two_tracks()
        session = self.start_session(paths, cwd=folder)
        # where the dialogue waits, what shows it waits there, the key that goes on
        # (the end prompt's is the run's last)
        waits = [
            ("editor", HELP_SWITCH, "\r"),
            ("global menu", FORMAT_QUESTION, "6"),
            ("per-track menu", per_track_menu(1), "1"),
            ("table question", table_question(1), "1"),
            ("end prompt", PROMPT, None),
        ]
        for place, shown, key in waits:
            with self.subTest(place):
                session.wait_for(shown)
                pid = session.program_pid()
                ticks_before = session.cpu_ticks(pid)
                time.sleep(IDLE_SECONDS)
                used = (session.cpu_ticks(pid) - ticks_before) / os.sysconf("SC_CLK_TCK")
                self.assertLessEqual(used, IDLE_SECONDS * IDLE_SHARE,
                                     "%.3f s of processor time in %.0f s" % (used, IDLE_SECONDS))
            if place == "table question":
                # The second track's menus are not measured again.
                session.send_text("1")
                session.wait_for(per_track_menu(2))
                session.send_text("1")
                session.wait_for(table_question(2))
            if key is not None:
                session.send_text(key)
        self.end_at_prompt(session, IMAGE_WRITTEN, restored=True)


def cell_states(session):
    return [[(cell.char, cell.fg, cell.bg, cell.bold) for cell in row] for row in session.screen_cells()]


class TerminalTooSmallForAWhile(IdleTestCase):
    def test_editor_survives_shrinking_and_growing(self):
        folder, paths = self.two_tracks()
        session = self.start_session(paths, cwd=folder)
        session.wait_for(HELP_SWITCH)
        before = cell_states(session)
        for columns, rows in ((60, 20), (COLUMNS, ROWS - 2), (COLUMNS - 1, ROWS)):
            with self.subTest(size="%dx%d" % (columns, rows)):
                session.resize(columns, rows)
                session.wait_for(TOO_SMALL)
                # Typed blind: a person who cannot see the track list must not change it.
                session.send_keys("Left")
                time.sleep(0.3)
                session.resize(COLUMNS, ROWS)
                session.wait_until(lambda: cell_states(session) == before, "the same editor after growing")
        session.send_keys("Down", "Left")
        session.wait_until(lambda: ">02 Bass" in "\n".join(session.screen_lines())
                           and " 4 Bit," in session.screen_lines()[3], "the second track at 4 bits")
        session.send_keys("Enter")
        session.wait_for(FORMAT_QUESTION)
        session.send_text("1")
        self.finish(session, folder, "TUNEKITE_6581.reu", 2)


class EightColourTerminal(IdleTestCase):
    """With TERM=xterm the bright half of the palette becomes bold on the basic
    colour; the text is the same as in a terminal with 256 colours."""

    def editor_screens(self, term):
        """The editor over the capacity and after packing the track, as text and
        as the colours of the total's digits; then the run to its end."""
        # A few samples whose header claims 20 MB: over the capacity at 8 bits,
        # within it at 4.
        folder, paths = self.make_folder({"01 Lang.wav": wav_bytes(b"\x80" * 4, claimed_size=20_000_000)})
        session = self.start_session(paths, cwd=folder, term=term)
        session.wait_for(HELP_SWITCH)
        over = session.screen_lines()
        over_colours = self.total_colours(session)
        session.send_keys("Left")
        session.wait_for("Mit Enter Einstellung beenden")
        packed = session.screen_lines()
        packed_colours = self.total_colours(session)
        session.send_keys("Enter")
        self.finish(session, folder, "TUNEKITE.reu", 1)
        return over, over_colours, packed, packed_colours

    @staticmethod
    def total_colours(session):
        lines = session.screen_lines()
        total_row = next(i for i, line in enumerate(lines) if line.strip() == "--------") + 1
        cells = session.screen_cells()[total_row]
        return {(cell.fg, cell.bg, cell.bold) for cell in cells if cell.char.isdigit()}

    def test_eight_colours_show_bright_as_bold(self):
        rich = self.editor_screens("xterm-256color")
        plain = self.editor_screens("xterm")
        self.assertEqual(plain[0], rich[0], "the text over the capacity differs")
        self.assertEqual(plain[2], rich[2], "the text after packing differs")
        cases = [
            # what, colours with 256 colours, colours with 8
            ("over the capacity", rich[1], plain[1],
             {(OVER_CAPACITY, 0, False)}, {(OVER_CAPACITY - BASIC_COLOURS, 0, True)}),
            ("within the capacity", rich[3], plain[3], {(NORMAL, 0, False)}, {(NORMAL, 0, False)}),
        ]
        for what, rich_colours, plain_colours, rich_expected, plain_expected in cases:
            with self.subTest(what):
                self.assertEqual(self.as_pc(rich_colours), rich_expected)
                self.assertEqual(self.as_pc(plain_colours), plain_expected)

    @staticmethod
    def as_pc(colours):
        return {(pc_colour(fg), pc_colour(bg), bold) for fg, bg, bold in colours}


if __name__ == "__main__":
    unittest.main()
