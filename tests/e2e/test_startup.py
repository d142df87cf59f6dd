# SPDX-License-Identifier: GPL-3.0-or-later
"""The start of every run, in a real terminal and with scripted keys: title,
header, usage message, the end prompt, and the terminal handed back intact
however the program ends."""

import os
import signal
import tempfile
import time
import unittest

from dialogue import HEADER, PROMPT, REFUSED, RULER, TITLE, USAGE
from harness import ROWS, TerminalTestCase

# The whole usage screen, row by row.
USAGE_SCREEN = [HEADER, RULER] + USAGE + [""] * (ROWS - 5) + [PROMPT]
DEFAULT_FOREGROUND = 7
# A waiting program may wake up now and then, but not spend 1 % of a core.
IDLE_SECONDS = 3.0
IDLE_SHARE = 0.01


class InteractiveStart(TerminalTestCase):
    def test_usage_screen_title_colours_and_clean_exit(self):
        session = self.start_session()
        lines = session.wait_for(PROMPT)
        self.assertEqual(lines, USAGE_SCREEN)
        self.assertEqual(session.title(), TITLE)
        self.assertEqual(session.query("#{alternate_on}"), "1")
        self.assertEqual(session.query("#{cursor_flag}"), "0", "the text cursor must stay hidden")

        cells = session.screen_cells()
        for row, text in ((0, HEADER), (1, RULER), (ROWS - 1, PROMPT)):
            for column, cell in enumerate(cells[row][:len(text)]):
                if cell.char != " ":
                    self.assertEqual((cell.pc_fg, cell.pc_bg, cell.blink), (DEFAULT_FOREGROUND, 0, False),
                                     "row %d column %d" % (row + 1, column + 1))

        self.end_at_prompt(session, REFUSED, restored=True)
        # The last screen stays readable in the terminal once the window is gone,
        # without the prompt that has been answered.
        history = session.history_text()
        position = 0
        for line in [HEADER, RULER] + USAGE:
            found = history.find(line, position)
            self.assertGreaterEqual(found, 0, "%r missing after the end:\n%s" % (line, history))
            position = found + len(line)
        self.assertNotIn(PROMPT, history)

    def test_waiting_at_the_prompt_costs_no_processor_time(self):
        session = self.start_session()
        session.wait_for(PROMPT)
        pid = session.program_pid()
        ticks_before = session.cpu_ticks(pid)
        time.sleep(IDLE_SECONDS)
        used = (session.cpu_ticks(pid) - ticks_before) / os.sysconf("SC_CLK_TCK")
        self.assertLessEqual(used, IDLE_SECONDS * IDLE_SHARE, "%.3f s of processor time while waiting" % used)
        self.end_at_prompt(session, REFUSED, key="Enter")

    def test_a_cursor_key_answers_the_prompt(self):
        # A cursor key arrives as an escape sequence and must still count as one key.
        session = self.start_session()
        self.end_at_prompt(session, REFUSED, key="Up", restored=True)

    def test_too_small_window_shows_a_note_and_holds_the_keys(self):
        session = self.start_session()
        session.wait_for(PROMPT)
        session.resize(60, 20)
        session.wait_for("Das Fenster ist zu klein")
        session.send_text("x")
        time.sleep(0.5)
        self.assertIsNone(session.exit_status(), "a key typed blind must not end the run")
        session.resize(80, ROWS)
        session.wait_until(lambda: session.screen_lines() == USAGE_SCREEN, "the redraw after growing")
        self.end_at_prompt(session, REFUSED)


class EndedFromOutside(TerminalTestCase):
    """However the program is stopped, the terminal comes back as it was."""

    CASES = [
        ("SIGTERM", lambda session: os.kill(session.program_pid(), signal.SIGTERM), signal.SIGTERM),
        ("SIGHUP", lambda session: os.kill(session.program_pid(), signal.SIGHUP), signal.SIGHUP),
        ("Ctrl-C", lambda session: session.send_keys("C-c"), signal.SIGINT),
    ]

    def test_signals_restore_the_terminal(self):
        for name, stop, signal_number in self.CASES:
            with self.subTest(name):
                session = self.start_session()
                session.wait_for(PROMPT)
                stop(session)
                # The shell reports a death by signal n as 128 + n.
                self.assertEqual(session.wait_exit(), 128 + signal_number)
                self.assertTerminalRestored(session)


class ScriptedStart(TerminalTestCase):
    def test_usage_screen_on_standard_output(self):
        result = self.run_scripted(keys=b"x")
        self.assertEqual(result.returncode, REFUSED)
        self.assertEqual(result.stdout.decode("utf-8").split("\n"), USAGE_SCREEN + [""])
        self.assertNoSanitizerReport(result.stderr)

    def test_missing_file_ends_without_waiting_forever(self):
        with tempfile.TemporaryDirectory() as folder:
            missing = os.path.join(folder, "fehlt.wav")
            for keys in (b"nx", b""):
                with self.subTest(keys=keys):
                    result = self.run_scripted([missing], keys=keys, cwd=folder)
                    self.assertGreaterEqual(result.returncode, 0, "ended by a signal")
                    self.assertIn(HEADER, result.stdout.decode("utf-8"))
                    self.assertNoSanitizerReport(result.stderr)
            self.assertEqual(os.listdir(folder), [], "a failed run leaves no file behind")


if __name__ == "__main__":
    unittest.main()
