# SPDX-License-Identifier: GPL-3.0-or-later
"""The launcher's window: the terminal that the desktop opens for the dropped
files and closes when the program ends. Each test runs the launcher's Exec line
as share/tunekite-packwerk.desktop has it, with %F replaced by the files, in a
pane of 80 x 25 whose standard error is the pane itself, as in such a window.
Whatever went wrong stands in the pane while the program waits for a key; the
key ends it, and it is the only key the end asks for: the dialogue's end prompt
takes none there. In a terminal the person opened, nothing waits."""

import configparser
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from dialogue import FORMAT_QUESTION, HELP, IMAGE_WRITTEN, PROMPT, REFUSED
from harness import TerminalTestCase, unmount, wav_bytes

SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PRESS_ANY_KEY = "Press any key to close this window."
# Standard error goes where the window shows it, not into the harness's file.
INTO_THE_WINDOW = ["/bin/sh", "-c", 'exec "$@" 2>/dev/tty', "window"]
# Long enough for a program that would end by itself to have ended.
SETTLE_SECONDS = 0.5


def launcher_words(files, action=None):
    """The launcher's Exec line (of `action`, else the main one) for `files`,
    without its first word, the program."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(os.path.join(SOURCE_ROOT, "share", "tunekite-packwerk.desktop"), encoding="utf-8")
    section = entry["Desktop Action " + action] if action else entry["Desktop Entry"]
    words = section["Exec"].split()
    assert words[0] == "tunekite-packwerk", words
    arguments = []
    for word in words[1:]:
        arguments.extend(files if word == "%F" else [word])
    return arguments


def joined_screen(session):
    """The pane's text with the lines that the 80 columns wrapped joined again."""
    return session.tmux("capture-pane", "-p", "-J", "-t", session.target).rstrip("\n")


class OwnedWindow(TerminalTestCase):
    def launch(self, files, action=None, cwd=None, environment=None):
        return self.start_session(launcher_words(files, action), cwd=cwd, prefix=INTO_THE_WINDOW,
                                  environment=environment)

    def assertWaitsShowing(self, session, *texts):
        """The texts and the question for a key stand in the pane, the program
        still runs; a key ends it. Returns the pane's text and the status."""
        session.wait_for(PRESS_ANY_KEY, timeout=60)
        time.sleep(SETTLE_SECONDS)
        self.assertIsNone(session.exit_status(), "the program did not wait for a key")
        text = joined_screen(session)
        for expected in texts:
            self.assertIn(expected, text)
        self.assertTrue(text.rstrip().endswith(PRESS_ANY_KEY), text)
        session.send_text(" ")
        return text, session.wait_exit()

    def read_only_folder(self):
        """A folder holding a FLAC file that no one may write into: a read-only
        bind mount where the tests run as root (root writes through any rights),
        else a folder without write rights. Returns the folder and the system's
        words for it."""
        if shutil.which("sox") is None:
            self.skipTest("sox makes the FLAC file")
        source = tempfile.mkdtemp(prefix="packwerk-owned-")
        self.addCleanup(shutil.rmtree, source, True)
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", os.path.join(source, "Song.flac"),
                        "synth", "0.5", "sine", "440"], check=True, capture_output=True)
        if os.geteuid() != 0:
            os.chmod(source, 0o555)
            self.addCleanup(os.chmod, source, 0o755)
            return source, "Permission denied"
        mount_point = tempfile.mkdtemp(prefix="packwerk-owned-ro-")
        self.addCleanup(os.rmdir, mount_point)
        for command in (["mount", "--bind", source, mount_point],
                        ["mount", "-o", "remount,bind,ro", mount_point]):
            result = subprocess.run(command, capture_output=True)
            if result.returncode != 0:
                subprocess.run(["umount", mount_point], capture_output=True)
                self.skipTest("no read-only bind mount here: " + result.stderr.decode(errors="replace"))
            if command[1] == "--bind":
                self.addCleanup(unmount, mount_point)
        return mount_point, "Read-only file system"

    def test_a_read_only_folder_is_told_before_the_dialogue_and_waits(self):
        folder, reason = self.read_only_folder()
        for action in (None, "exact"):
            with self.subTest(action=action or "main"):
                session = self.launch([os.path.join(folder, "Song.flac")], action)
                text, status = self.assertWaitsShowing(
                    session, "cannot write the image into %s/: %s" % (folder, reason))
                self.assertEqual(status, REFUSED)
                # No screen of the dialogue came first: no key was asked for.
                self.assertNotIn(PROMPT, text)
                self.assertEqual(os.listdir(folder), ["Song.flac"])

    def test_a_full_file_system_is_told_before_the_dialogue_and_waits(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        mount_point = tempfile.mkdtemp(prefix="packwerk-owned-full-")
        self.addCleanup(os.rmdir, mount_point)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", mount_point],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + mounted.stderr.decode(errors="replace"))
        self.addCleanup(unmount, mount_point)
        track = os.path.join(mount_point, "a.wav")
        with open(track, "wb") as f:
            f.write(wav_bytes(bytes(range(256)) * 40))
        session = self.launch([track], "exact", cwd=SOURCE_ROOT)
        text, status = self.assertWaitsShowing(
            session, "cannot write the image into %s/: too little room: " % mount_point,
            "free, the image needs 16 MiB")
        self.assertEqual(status, REFUSED)
        self.assertNotIn(PROMPT, text)

    def test_the_window_speaks_the_sessions_language(self):
        """The launcher hands the session's environment to the program as it
        is, so the language variables of a desktop session choose the
        dialogue's language there as in a terminal. LANGUAGE comes first and
        leaves the locale (C.UTF-8, for the screen) as it is."""
        folder = self.make_wav_folder()
        track = folder.add("a.wav", wav_bytes(bytes(range(256)) * 30))
        for language, shown, not_shown in (("en_GB:de", "made by ostwindKR", "erstellt von ostwindKR"),
                                           ("de_AT", "erstellt von ostwindKR", "made by ostwindKR")):
            with self.subTest(language=language):
                session = self.launch([track], "exact", environment={"LANGUAGE": language})
                session.wait_for(shown)
                self.assertNotIn(not_shown, joined_screen(session))
                session.send_keys("Enter")
                session.wait_for("6581")
                session.send_text("1")
                _, status = self.assertWaitsShowing(session)
                self.assertEqual(status, IMAGE_WRITTEN)

    def test_a_refused_file_is_named_after_its_screen_and_waits(self):
        folder = self.make_wav_folder()
        ready = folder.add("a.wav", wav_bytes(bytes(range(256)) * 30))
        notes = folder.add("notes.wav", b"these are notes, not sound")
        session = self.launch([ready, notes], "exact")
        # The German screen as it always was, then the note; one key closes it.
        text, status = self.assertWaitsShowing(
            session, "Eingabedatei ist keine Standard-Wave-Datei !",
            "tunekite-packwerk: notes.wav was refused: it is not a standard WAV file")
        self.assertEqual(status, REFUSED)
        self.assertEqual(folder.new_files(), [])
        # The end prompt took no key, so it asks for none above the notes.
        self.assertNotIn(PROMPT, text)

    def test_a_file_to_prepare_dropped_onto_the_exact_action_is_sent_to_the_main_one(self):
        if shutil.which("sox") is None:
            self.skipTest("sox makes the 16-bit file")
        folder = self.make_wav_folder()
        made = subprocess.run(["sox", "-n", "-t", "wav", "-r", "44100", "-c", "1", "-b", "16", "-", "synth", "0.5",
                               "sine", "440"], check=True, capture_output=True)
        deep = folder.add("Lied.wav", made.stdout)
        session = self.launch([deep], "exact")
        text, status = self.assertWaitsShowing(
            session, "tunekite-packwerk: Lied.wav is not an 8-bit WAV file at a C64 rate; drop it onto TUNEKITE "
            "Packwerk (the launcher's main action, or Send To \"TUNEKITE Packwerk\"), which prepares it")
        self.assertEqual(status, REFUSED)
        # A launcher's command line is not the person's to change.
        self.assertNotIn("give --prepare", text)

    def test_files_past_the_fourteenth_are_named_with_the_image_and_it_waits(self):
        folder = self.make_wav_folder()
        names = ["%s.wav" % letter for letter in "abcdefghijklmno"]
        paths = [folder.add(name, wav_bytes(bytes(range(256)) * (4 + index)))
                 for index, name in enumerate(names)]
        session = self.launch(paths)
        session.wait_for(HELP[0], timeout=60)
        session.send_keys("Enter")
        session.wait_for(FORMAT_QUESTION)
        session.send_text("1")
        # One key closes the window: the end prompt does not ask for one first.
        text, status = self.assertWaitsShowing(
            session, "15 files were named; an image holds 14 tracks: not taken: o.wav",
            "the image is %s/TUNEKITE_6581.reu" % os.path.realpath(folder.path))
        self.assertEqual(status, IMAGE_WRITTEN)
        self.assertEqual(folder.new_files(), ["TUNEKITE_6581.reu"])
        self.assertIn("kann nun mit TUNEKITE v03 oder hoeher abgespielt werden.", text)
        self.assertNotIn(PROMPT, text)

    def test_in_a_terminal_the_person_opened_nothing_waits(self):
        folder = self.make_wav_folder()
        notes = folder.add("notes.wav", b"these are notes, not sound")
        session = self.start_session([notes], prefix=INTO_THE_WINDOW)
        session.wait_for(PROMPT)
        session.send_text("x")
        self.assertEqual(session.wait_exit(), REFUSED)
        text = joined_screen(session)
        self.assertIn("notes.wav was refused: it is not a standard WAV file", text)
        self.assertNotIn(PRESS_ANY_KEY, text)


if __name__ == "__main__":
    unittest.main()
