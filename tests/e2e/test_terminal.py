# SPDX-License-Identifier: GPL-3.0-or-later
"""The terminal as people have it: a window of 80 x 24 (as most terminal
emulators open), the keypad in both of its modes, Ctrl-L, Ctrl-Z and fg, the
window title, an unusable TERM, and what the terminal holds once the program
has gone."""

import os
import signal
import time
import unittest

from dialogue import (
    FORMAT_OPTIONS, HEADER, HELP_FINISH, IMAGE_WRITTEN, NOT_CONTINUED, PROMPT, REFUSED, RULER, TITLE,
    USAGE,
)
from harness import TerminalTestCase, wav_bytes

COMPLETED = "kann nun mit TUNEKITE v03 oder hoeher abgespielt werden."
IMAGE = "TUNEKITE_6581.reu"
USAGE_HINT = "Usage: tunekite-packwerk [--prepare [OPTION]...] [--] FILE... (see --help)\n"
TOO_SMALL = ["Das Fenster ist zu klein: bitte auf mindestens 80 x 24", "Zeichen vergroessern."]
PERSONS_TITLE = "Vorher"

UNUSABLE_TERMINAL = 4

# xterm's request for a window size in characters: rows, then columns.
RESIZE_TO_25 = b"\x1b[8;25;80t"
RESIZE_BACK_TO_24 = b"\x1b[8;24;80t"
# The chosen button of the failure box: bright text on blue (PC colours).
CHOSEN_BACKGROUND = 1

# The usage screen through a 24-row window once the prompt stands on row 25.
USAGE_VIEW_24 = [RULER] + USAGE + [""] * 20 + [PROMPT]
USAGE_SCREEN_25 = [HEADER] + USAGE_VIEW_24


class TerminalCase(TerminalTestCase):
    def two_tracks(self):
        folder = self.make_wav_folder()
        return folder, [folder.add(name, wav_bytes(bytes(range(256)) * 30)) for name in ("eins.wav", "zwei.wav")]

    def missing_file(self):
        folder = self.make_wav_folder()
        return folder.file("fehlt.wav")


class Window80x24(TerminalCase):
    def test_a_whole_run_in_80_x_24(self):
        folder, paths = self.two_tracks()
        session = self.start_session(paths, cwd=folder.path, size=(80, 24))
        lines = session.wait_for(HELP_FINISH)
        self.assertEqual(len(lines), 24)
        self.assertEqual(lines[:2], [HEADER, RULER])
        self.assertTrue(lines[2].startswith(">01 eins"), lines)
        session.send_keys("Enter")
        session.wait_for(FORMAT_OPTIONS["1"])
        session.send_text("1")
        lines = session.wait_for(PROMPT)
        # The prompt on the window's last row, the completion just above it.
        self.assertEqual((lines[-1], lines[-3]), (PROMPT, COMPLETED), lines)
        self.assertEqual(session.pane_size(), (80, 24))
        self.end_at_prompt(session, IMAGE_WRITTEN, restored=True, folder=folder, new_files=[IMAGE])
        self.assertListedImage(folder.file(IMAGE), 2, names=["eins", "zwei"])

    def test_the_window_is_asked_for_25_rows(self):
        # tmux ignores the request; a terminal that follows it is played here by
        # resizing the pane when the request comes, and back when it is undone.
        for follows in (False, True):
            with self.subTest(follows=follows):
                session = self.start_session(size=(80, 24), gate=True)
                session.watch_output()
                session.open_gate()
                session.wait_until(lambda: RESIZE_TO_25 in session.output(), "the resize request")
                if follows:
                    session.resize(80, 25)
                    session.wait_until(lambda: session.screen_lines() == USAGE_SCREEN_25, "the 25-row screen")
                else:
                    session.wait_until(lambda: session.screen_lines() == USAGE_VIEW_24, "rows 2 to 25 in view")
                self.end_at_prompt(session, REFUSED, restored=True)
                # The old size is asked back only when the size had changed.
                self.assertEqual(RESIZE_BACK_TO_24 in session.output(), follows)

    def test_below_80_x_24_a_note_wrapped_at_words(self):
        session = self.start_session(size=(60, 20))
        session.wait_until(lambda: session.screen_lines()[:2] == TOO_SMALL, "the wrapped note")
        session.resize(80, 23)
        session.wait_until(lambda: session.screen_lines()[0] == TOO_SMALL[0] + " Zeichen vergroessern.",
                           "the note on one row")
        session.resize(80, 24)
        session.wait_until(lambda: session.screen_lines() == USAGE_VIEW_24, "the usage screen")
        self.end_at_prompt(session, REFUSED)


class Keys(TerminalCase):
    def test_keypad_enter_and_digits_in_both_keypad_modes(self):
        # The program switches an xterm's keypad to application mode (ESC O M,
        # ESC O q); the Linux console's description leaves it numeric (CR, 1).
        for term, keypad_mode in (("xterm-256color", "1"), ("linux", "0")):
            with self.subTest(term=term):
                folder, paths = self.two_tracks()
                session = self.start_session(paths, cwd=folder.path, term=term)
                session.wait_for(HELP_FINISH)
                self.assertEqual(session.query("#{keypad_flag}"), keypad_mode)
                session.send_keys("KPEnter")
                session.wait_for(FORMAT_OPTIONS["1"])
                session.send_keys("KP1")
                session.wait_for(PROMPT)
                self.assertIn(IMAGE, folder.new_files())
                self.end_at_prompt(session, IMAGE_WRITTEN, key="KPEnter")

    def test_ctrl_l_repaints_without_being_a_key(self):
        session = self.start_session()
        session.wait_for(PROMPT)
        with open(session.pane_tty(), "wb", buffering=0) as tty:
            tty.write(b"\x1b[5;10Hwritten from outside\x1b[25;30H!!")
        session.wait_for("written from outside")
        session.send_keys("C-l")
        session.wait_until(lambda: session.screen_lines() == USAGE_SCREEN_25, "the repaint")
        time.sleep(0.3)
        self.assertIsNone(session.exit_status(), "Ctrl-L answered the prompt")
        self.end_at_prompt(session, REFUSED)

    def test_stop_and_fg_in_the_failure_box(self):
        missing = self.missing_file()
        session = self.start_session([missing], in_shell=True, title=PERSONS_TITLE)
        session.wait_for("Unhandled Error #53")
        session.send_keys("C-z")
        session.wait_for("Stopped")
        # The shell has the terminal as it was before the program took it.
        self.assertEqual(session.query("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{pane_title}"),
                         "0 1 0 " + PERSONS_TITLE)
        session.send_text("fg")
        session.send_keys("Enter")
        session.wait_for("Unhandled Error #53")
        self.assertEqual(session.title(), TITLE)
        session.send_keys("Right")
        session.wait_until(lambda: self.chosen_button(session) == "No", "No chosen")
        session.send_keys("Enter")
        self.assertEqual(session.wait_exit(), NOT_CONTINUED)
        self.assertTerminalRestored(session)
        self.assertEqual(session.title(), PERSONS_TITLE)

    @staticmethod
    def chosen_button(session):
        for line, cells in zip(session.screen_lines(), session.screen_cells()):
            for label in ("Yes", "No"):
                column = line.find("[  %s" % label)
                if column >= 0 and cells[column].pc_bg == CHOSEN_BACKGROUND:
                    return label
        return None


class ComingAndGoing(TerminalCase):
    def test_the_persons_title_comes_back_on_every_way_out(self):
        missing = self.missing_file()
        cases = [
            ("a key at the prompt", [], "Press any key", lambda s: s.send_text("x"), REFUSED),
            ("No in the failure box", [missing], "Unhandled Error", lambda s: s.send_text("n"), NOT_CONTINUED),
            ("SIGTERM", [], "Press any key", lambda s: os.kill(s.program_pid(), signal.SIGTERM),
             128 + signal.SIGTERM),
            ("Ctrl-C", [], "Press any key", lambda s: s.send_keys("C-c"), 128 + signal.SIGINT),
        ]
        for name, arguments, shown, leave, status in cases:
            with self.subTest(name):
                session = self.start_session(arguments, title=PERSONS_TITLE)
                session.wait_for(shown)
                self.assertEqual(session.title(), TITLE)
                leave(session)
                self.assertEqual(session.wait_exit(), status)
                self.assertEqual(session.title(), PERSONS_TITLE)

    def test_an_unusable_terminal_is_explained_in_english(self):
        advice = ", or pipe the keys into it (see --help)\n"
        for term, message in (
                (None, "TERM is not set; run tunekite-packwerk in a terminal such as xterm"),
                ("dumb", 'the terminal "dumb" cannot place the cursor; run tunekite-packwerk in a terminal such as xterm'),
                ("nosuchterm", 'the terminal type "nosuchterm" is not known here; set TERM to the type of this '
                               'terminal (such as xterm-256color)')):
            with self.subTest(term=term):
                session = self.start_session(term=term)
                self.assertEqual(session.wait_exit(), UNUSABLE_TERMINAL)
                self.assertEqual(session.stderr_text(), "tunekite-packwerk: " + message + advice)

    def test_what_stays_after_the_end(self):
        with self.subTest("alternate screen, failure answered No"):
            folder, paths = self.two_tracks()
            missing = folder.file("fehlt.wav")
            session = self.start_session([paths[0], missing], cwd=folder.path)
            before = session.wait_for("Unhandled Error #53")
            session.send_keys("Escape")
            self.assertEqual(session.wait_exit(), NOT_CONTINUED)
            lines = session.screen_lines()
            self.assertEqual(lines[:3], before[:3])
            self.assertTrue(lines[2].startswith("Groesse:"), lines)
            # Nothing below the last line of text, the prompt least of all.
            self.assertEqual(session.query("#{cursor_y}"), str(len([line for line in lines if line])))
            self.assertNotIn(PROMPT, session.history_text())
            self.assertEqual(session.stderr_text(),
                             "Unhandled Error #53: File not found (Datei oeffnen: %s): No such file or directory\n"
                             % missing)

        with self.subTest("no alternate screen, usage"):
            session = self.start_session(term="linux")
            self.end_at_prompt(session, REFUSED)
            # The screen stays where it was, once, without the prompt.
            self.assertEqual(session.screen_lines(), [HEADER, RULER] + USAGE + [""] * 21)
            self.assertEqual(session.history_text().count(HEADER), 1)
            self.assertEqual(session.query("#{cursor_y}"), "4")
            self.assertEqual(session.stderr_text(), USAGE_HINT)


if __name__ == "__main__":
    unittest.main()
