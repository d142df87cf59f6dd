# SPDX-License-Identifier: GPL-3.0-or-later
"""Faults from outside the program: signals while it waits and while it converts,
a full, read-only or vanished output folder, input files that change after their
check, headers that claim far more data than a file holds, key input that stops
early, and the typical run under valgrind. However the run ends, the terminal
comes back, the exit status says how it ended, no temporary image is left
behind, and every file that was there before is exactly as it was."""

import hashlib
import os
import random
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from dialogue import (
    DATA_START, FORMAT_QUESTION, HELP_SWITCH, IMAGE_SIZE, IMAGE_WRITTEN, IMAGE_WRITTEN_AFTER_FAILURE,
    KEY_INPUT_ENDED, NOT_CONTINUED, PROMPT, REFUSED,
)
from harness import TerminalTestCase, run_scripted_meanwhile, scripted_environment, wav_bytes

# The image is built under a hidden name beside its final one.
TEMPORARY_PREFIX = ".TUNEKITE"

CONTINUE = "Continue?"
INPUT_ENDED = "Tastatureingabe beendet - Abbruch."
TOO_LONG = "Gewaehlte wav-Datei(en) sind zu lang, Konvertierung nicht moeglich."
COMPLETED = "Konvertieren beendet."
CONVERTING = "konvertiere Track"
NOT_WRITTEN = "konnte nicht geschrieben werden."
REPORT_TITLE = re.compile(r"Unhandled Error #(\d+)")


# The typical run: two mono 7819 Hz tracks, the second switched to 4 bits,
# format 1 for the 8-bit one.
TYPICAL_KEYS = b"\x1b[B\x1b[D\r1"
TYPICAL_IMAGE = "TUNEKITE_6581.reu"
# It starts as every image of this program does: a name that holds anything
# else is no image's to take, and the run is refused before the dialogue.
OLD_IMAGE = b"TUNEKITE03REUFS" + b"an image from an earlier run, which a failed run must leave alone\n" * 300

# Format 1 maps the zero line (128) to 0; a packed 4-bit byte of two zero lines is 88 hex.
SILENT_8_BIT = 0x00
SILENT_4_BIT = 0x88

PEAK_MEMORY_KIB = 64 * 1024
QUICK_SECONDS = 10.0
# The header check reads one 50000-byte buffer per file; reading a file through
# would show as many times more.
READ_BOUND = 1024 * 1024


def setUpModule():
    # A program killed by a crash signal must not leave a core file among the
    # files whose list the tests compare.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def fill(path, size):
    """A file of `size` bytes that takes its room on the disk."""
    with open(path, "wb") as f:
        f.write(b"\xA5" * size)


def samples(count, seed):
    return random.Random(seed).randbytes(count)


def typical_files():
    return {"01 Intro.wav": wav_bytes(samples(30000, 1)),
            "02 Bass.wav": wav_bytes(samples(25001, 2))}


LARGE_TRACK_BYTES = 1_190_000
LARGE_TRACK_COUNT = 14
LARGE_TRACK_RATE = 11728


def large_files():
    """Fourteen tracks that nearly fill the image: long enough to stop the conversion half way."""
    return {"%02d Teil.wav" % track: wav_bytes(samples(LARGE_TRACK_BYTES, track), rate=LARGE_TRACK_RATE)
            for track in range(1, LARGE_TRACK_COUNT + 1)}


def file_state(path):
    """What tells whether a file was touched: its size, its modification time and,
    unless it is huge (a sparse test file), a digest of its bytes."""
    status = os.stat(path)
    if os.path.isdir(path):
        return "folder", sorted(os.listdir(path))
    digest = None
    if status.st_size <= 64 * 1024 * 1024:
        with open(path, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
    return status.st_size, status.st_mtime_ns, digest


def folder_state(folder):
    return {name: file_state(os.path.join(folder, name)) for name in sorted(os.listdir(folder))}


def temporary_files(folder):
    return [name for name in os.listdir(folder) if name.startswith(TEMPORARY_PREFIX)]


def image_in_progress(pid, folder):
    """The size of the image the program is writing into `folder`: a file without
    a name (O_TMPFILE, shown as "#inode (deleted)") or under its hidden name;
    None while there is none."""
    try:
        descriptors = os.listdir("/proc/%d/fd" % pid)
    except OSError:
        return None
    for descriptor in descriptors:
        link = "/proc/%d/fd/%s" % (pid, descriptor)
        try:
            target = os.readlink(link)
        except OSError:
            continue
        if os.path.dirname(target) != folder:
            continue
        name = os.path.basename(target)
        if name.startswith("#") or name.startswith(TEMPORARY_PREFIX):
            try:
                return os.stat(link).st_size
            except OSError:
                return None
    return None


def is_sanitized(binary):
    with open(binary, "rb") as f:
        return b"__asan_init" in f.read()


def is_stopped(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "T"


def wait_stopped(pid, timeout=5.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if is_stopped(pid):
            return
        time.sleep(0.0005)
    raise AssertionError("process %d did not stop" % pid)


def answer_reports(session, answer, timeout=30.0):
    """Answers every failure report with `answer` and the end prompt with a key,
    until the program has ended. Returns the codes of the reports seen, in order;
    a report still on screen when looked at again counts once."""
    codes = []
    deadline = time.monotonic() + timeout
    while session.exit_status() is None:
        if time.monotonic() > deadline:
            raise AssertionError("the run did not end; the screen shows:\n" + "\n".join(session.screen_lines()))
        lines = session.screen_lines()
        text = "\n".join(lines)
        if CONTINUE in text:
            for code in REPORT_TITLE.findall(text):
                if not codes or codes[-1] != int(code):
                    codes.append(int(code))
            # A key sent twice to one report answers the next one, or is thrown
            # away by the end prompt, which ignores keys typed before it.
            session.send_text(answer)
            time.sleep(0.3)
        elif lines and lines[-1] == PROMPT:
            session.send_text("x")
            time.sleep(0.2)
        else:
            time.sleep(0.05)
    return codes


def send_signal(signal_number):
    def stop(session, pid):
        os.kill(pid, signal_number)
        try:
            # Lets a program stopped half way go on, straight into the signal.
            os.kill(pid, signal.SIGCONT)
        except ProcessLookupError:
            pass  # it was not stopped, and the signal has already ended it
    return stop


def signal_pending(pid, signal_number):
    """Whether `signal_number` waits for the process (it is stopped)."""
    bit = 1 << (signal_number - 1)
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            name, _, value = line.partition(":")
            if name in ("SigPnd", "ShdPnd") and int(value, 16) & bit:
                return True
    return False


def press_control_c(session, pid):
    """The key in the terminal, which turns it into SIGINT for the program. A
    program stopped half way through the conversion goes on once the signal
    waits for it, so that it is the key that ends the conversion."""
    stopped = is_stopped(pid)
    session.send_keys("C-c")
    if not stopped:
        return
    deadline = time.monotonic() + 5
    while not signal_pending(pid, signal.SIGINT):
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGCONT)
            raise AssertionError("Ctrl-C sent no SIGINT to the converting program")
        time.sleep(0.001)
    os.kill(pid, signal.SIGCONT)


class FaultTestCase(TerminalTestCase):
    def make_folder(self, files, parent=None):
        folder = tempfile.mkdtemp(prefix="packwerk-faults-", dir=parent)
        self.addCleanup(shutil.rmtree, folder, True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        return folder

    def arguments(self, folder, files):
        return [os.path.join(folder, name) for name in files]

    def run_scripted_meanwhile(self, command, keys, cwd, meanwhile, timeout=60):
        """After the folder check before the dialogue, so that a fault made in
        `meanwhile` is met only when the image is written."""
        return run_scripted_meanwhile(command, keys, cwd, meanwhile, timeout)

    def assertFolderAsBefore(self, folder, before, new_files=()):
        after = folder_state(folder)
        self.assertEqual(temporary_files(folder), [], "a temporary image was left behind")
        for name in new_files:
            self.assertIn(name, after)
            del after[name]
        self.assertEqual(after, before, "files that were there before have changed")

    def reference_image(self, files):
        """The image a plain scripted run of TYPICAL_KEYS makes from `files`."""
        folder = self.make_folder(files)
        result = self.run_scripted(self.arguments(folder, files), keys=TYPICAL_KEYS + b"x", cwd=folder)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stdout.decode("utf-8", "replace"))
        self.assertTypicalImage(folder)
        with open(os.path.join(folder, TYPICAL_IMAGE), "rb") as f:
            return f.read()

    def assertTypicalImage(self, folder):
        """The image of TYPICAL_KEYS in `folder` lists as sound, with what the keys
        asked for: both tracks mono at 7819 Hz, the second packed to 4 bits. A track
        left silent after a failure answered Yes lists all the same."""
        self.assertListedImage(os.path.join(folder, TYPICAL_IMAGE), 2, names=["Intro", "Bass"], bits=[8, 4],
                               stereo=[False, False], rates=[7819, 7819])

    def assertLargeImage(self, folder):
        """The image of large_files() with format 1 lists as sound, every track as it was dropped."""
        self.assertListedImage(os.path.join(folder, TYPICAL_IMAGE), LARGE_TRACK_COUNT,
                               names=["Teil"] * LARGE_TRACK_COUNT, bits=[8] * LARGE_TRACK_COUNT,
                               stereo=[False] * LARGE_TRACK_COUNT, rates=[LARGE_TRACK_RATE] * LARGE_TRACK_COUNT)


class SignalsEndTheRunTidily(FaultTestCase):
    """A signal at a prompt or in the middle of the conversion: the terminal is
    restored, the status is the shell's 128 + n, and the folder is as before."""

    def reach_editor(self, session, folder):
        session.wait_for(HELP_SWITCH)

    def reach_menu(self, session, folder):
        session.wait_for(HELP_SWITCH)
        session.send_keys("Enter")
        session.wait_for(FORMAT_QUESTION)

    def reach_conversion(self, session, folder):
        """Stops the program while it writes the image and shows its progress:
        the image file holds some tracks but not yet the last one. The signal is
        then sent to the stopped program and takes effect as it continues."""
        session.wait_for(FORMAT_QUESTION)
        pid = session.program_pid()
        last_track_start = DATA_START + 13 * LARGE_TRACK_BYTES
        # The whole conversion takes a few milliseconds, less than one look at
        # the image: so the program is stopped before it gets its key and from
        # then on runs only in short slices between stops.
        os.kill(pid, signal.SIGSTOP)
        wait_stopped(pid)
        session.send_text("1")
        deadline = time.monotonic() + 30
        seen = False
        while time.monotonic() < deadline:
            os.kill(pid, signal.SIGCONT)
            time.sleep(0.0002)
            os.kill(pid, signal.SIGSTOP)
            wait_stopped(pid)
            size = image_in_progress(pid, folder)
            # The screen may show the conversion a little after its first bytes.
            if (size is not None and DATA_START < size <= last_track_start
                    and CONVERTING in "\n".join(session.screen_lines())):
                return True
            # Gone again after it was seen (named, the conversion is over), or
            # past the window.
            if (seen and size is None) or (size is not None and size > last_track_start):
                break
            seen = seen or size is not None
        os.kill(pid, signal.SIGCONT)
        return False

    PLACES = [
        ("editor", typical_files, reach_editor),
        ("menu", typical_files, reach_menu),
        ("conversion", large_files, reach_conversion),
    ]

    # name, how it is sent, the signal it must end the program with, places
    STOPS = [
        ("SIGINT", send_signal(signal.SIGINT), signal.SIGINT, ("editor", "menu", "conversion")),
        ("SIGTERM", send_signal(signal.SIGTERM), signal.SIGTERM, ("editor", "menu", "conversion")),
        ("SIGHUP", send_signal(signal.SIGHUP), signal.SIGHUP, ("editor", "menu", "conversion")),
        ("SIGSEGV", send_signal(signal.SIGSEGV), signal.SIGSEGV, ("editor", "menu", "conversion")),
        # Raw mode would hand Ctrl-C over as a byte, but the program turns the
        # terminal's ISIG back on: the terminal sends SIGINT, also while the
        # program converts and reads no keys.
        ("Ctrl-C", press_control_c, signal.SIGINT, ("editor", "menu", "conversion")),
    ]

    # A sanitizer would answer a crash signal with its own report and status;
    # here the crash is to take the plain path through the emergency handler.
    ENVIRONMENT = {"ASAN_OPTIONS": "handle_segv=0"}

    def test_every_signal_at_every_place(self):
        for place, files_of, reach in self.PLACES:
            for name, stop, signal_number, places in self.STOPS:
                if place not in places:
                    continue
                with self.subTest(place=place, signal=name):
                    self.check_signal(files_of(), reach, stop, signal_number)

    def check_signal(self, files, reach, stop, signal_number):
        for attempt in range(5):
            folder = self.make_folder(dict(files, **{TYPICAL_IMAGE: OLD_IMAGE}))
            before = folder_state(folder)
            session = self.start_session(self.arguments(folder, files), cwd=folder,
                                         environment=self.ENVIRONMENT)
            if reach(self, session, folder) is False:
                # The conversion ended before it could be caught: end the run at
                # its prompt and try again.
                self.end_at_prompt(session, IMAGE_WRITTEN)
                self.assertLargeImage(folder)
                continue
            stop(session, session.program_pid())
            self.assertEqual(session.wait_exit(), 128 + signal_number)
            self.assertTerminalRestored(session)
            self.assertFolderAsBefore(folder, before)
            return
        self.fail("the conversion was never caught half way")

    def test_kill_9_in_the_middle_of_the_conversion_leaves_the_folder_as_it_was(self):
        """No handler runs for SIGKILL: the image has no name while it grows, so
        nothing of it can stay behind; the older image stays as it was."""
        files = large_files()
        for attempt in range(5):
            folder = self.make_folder(dict(files, **{TYPICAL_IMAGE: OLD_IMAGE}))
            before = folder_state(folder)
            listing = subprocess.run(["ls", "-A", folder], capture_output=True, check=True).stdout
            session = self.start_session(self.arguments(folder, files), cwd=folder)
            if not self.reach_conversion(session, folder):
                self.end_at_prompt(session, IMAGE_WRITTEN)
                self.assertLargeImage(folder)
                continue
            os.kill(session.program_pid(), signal.SIGKILL)
            self.assertEqual(session.wait_exit(), 128 + signal.SIGKILL)
            self.assertEqual(subprocess.run(["ls", "-A", folder], capture_output=True, check=True).stdout,
                             listing)
            self.assertFolderAsBefore(folder, before)
            return
        self.fail("the conversion was never caught half way")


class FullFileSystem(FaultTestCase):
    """The image does not fit on the disk: in the track data, or only in the zero
    fill at the end. Yes goes on and ends with the note that the image could not
    be written, No ends at once; either way the temporary file is gone and the
    space is free again. Scripted: answers come from standard input."""

    FILE_SYSTEM_SIZE = "24m"
    # Taken while the dialogue waits, after the check for room before it: the
    # rest is what a 4 MiB file system would leave.
    FILLER_BYTES = 20 * 1024 * 1024
    # Bytes per input file: two of them leave less room than the first track needs,
    # or room for the tracks but not for the 16 MiB image.
    CASES = [("in the track data", 1_500_000), ("in the zero fill", 1_000_000)]

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0 or shutil.which("mount") is None:
            self.skipTest("mounting a small file system needs root")

    def small_file_system(self):
        mount_point = tempfile.mkdtemp(prefix="packwerk-full-")
        self.addCleanup(os.rmdir, mount_point)
        result = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + self.FILE_SYSTEM_SIZE, "tmpfs",
                                 mount_point], capture_output=True)
        if result.returncode != 0:
            self.skipTest("tmpfs cannot be mounted here: " + result.stderr.decode(errors="replace"))
        self.addCleanup(subprocess.run, ["umount", "-l", mount_point], capture_output=True)
        return mount_point

    def test_full_disk_answered_yes_and_no(self):
        for case, track_bytes in self.CASES:
            for answer, expect_screen in (("J", NOT_WRITTEN), ("N", None)):
                with self.subTest(case=case, answer=answer):
                    mount_point = self.small_file_system()
                    files = {"01 Intro.wav": wav_bytes(samples(track_bytes, 1)),
                             "02 Bass.wav": wav_bytes(samples(track_bytes, 2))}
                    folder = self.make_folder(dict(files, **{TYPICAL_IMAGE: OLD_IMAGE}), parent=mount_point)
                    before = folder_state(folder)
                    free_before = os.statvfs(folder).f_bfree
                    # Yes to every report; once the keys run out, the end of input
                    # answers the end prompt.
                    keys = TYPICAL_KEYS + answer.encode() * 8
                    filler = os.path.join(mount_point, "filler")
                    result = self.run_scripted_meanwhile(
                        [self.binary] + self.arguments(folder, files), keys, folder,
                        lambda: fill(filler, self.FILLER_BYTES))
                    os.remove(filler)
                    stderr = result.stderr.decode("utf-8", "replace")
                    self.assertEqual(result.returncode, NOT_CONTINUED, stderr)
                    self.assertIn("Unhandled Error #75", stderr)
                    self.assertIn("Path/File access error", stderr)
                    # The question once, and after the run the system's own words.
                    self.assertEqual(len(REPORT_TITLE.findall(stderr)), 1, stderr)
                    self.assertTrue(stderr.rstrip("\n").endswith(": No space left on device"), stderr)
                    self.assertNoSanitizerReport(result.stderr)
                    screen = result.stdout.decode("utf-8")
                    if expect_screen:
                        self.assertIn(expect_screen, screen)
                        self.assertNotIn(COMPLETED, screen)
                    self.assertFolderAsBefore(folder, before)
                    self.assertEqual(os.statvfs(folder).f_bfree, free_before, "the space was not given back")


class ReadOnlyFolder(FaultTestCase):
    """The image cannot even be created. Run as an ordinary user, since root may
    write anywhere."""

    UNPRIVILEGED = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]

    def test_read_only_output_folder(self):
        if os.geteuid() != 0 or shutil.which("setpriv") is None:
            self.skipTest("needs root and setpriv to run as an ordinary user")
        files = typical_files()
        # the answer to every report (none: the keys end at the first), what the final screen must say
        for answer, expect_screen in (("N", None), ("J", NOT_WRITTEN), ("", None)):
            with self.subTest(answer=answer or "input ends"):
                folder = self.make_folder(dict(files, **{TYPICAL_IMAGE: OLD_IMAGE}))
                # Open to the ordinary user at first, as the folder they dropped from.
                os.chmod(folder, 0o777)
                self.addCleanup(os.chmod, folder, 0o755)
                before = folder_state(folder)
                # Locked while the dialogue waits: a folder locked before is refused before it.
                result = self.run_scripted_meanwhile(
                    self.UNPRIVILEGED + [self.binary] + self.arguments(folder, files),
                    TYPICAL_KEYS + answer.encode() * 12, folder, lambda: os.chmod(folder, 0o555))
                stderr = result.stderr.decode("utf-8", "replace")
                self.assertEqual(result.returncode, NOT_CONTINUED, stderr)
                self.assertIn("Unhandled Error #70\nDatei erstellen: %s/%s\nPermission denied"
                              % (folder, TYPICAL_IMAGE), stderr)
                # One fault, one report: after Yes nothing more is tried on the
                # image that does not exist. Either way the system's words follow.
                self.assertEqual(len(REPORT_TITLE.findall(stderr)), 1, stderr)
                self.assertTrue(stderr.rstrip("\n").endswith(": Permission denied"), stderr)
                self.assertNoSanitizerReport(result.stderr)
                if expect_screen:
                    screen = result.stdout.decode("utf-8")
                    self.assertIn("Die Datei %s\n%s" % (TYPICAL_IMAGE, expect_screen), screen)
                    self.assertNotIn("konvertiere Track", screen)
                self.assertFolderAsBefore(folder, before)


class ImageNameTakenByAFolder(FaultTestCase):
    """A folder stands where the image is to go: it cannot take a file. One
    report, and after Yes the run ends without an image; the folder is kept."""

    def test_folder_under_the_image_name(self):
        files = typical_files()
        for answer, status in (("J", NOT_CONTINUED), ("N", NOT_CONTINUED)):
            with self.subTest(answer=answer):
                folder = self.make_folder(files)
                states = []

                def make_the_folder():
                    os.mkdir(os.path.join(folder, TYPICAL_IMAGE))
                    with open(os.path.join(folder, TYPICAL_IMAGE, "inside"), "wb") as f:
                        f.write(OLD_IMAGE)
                    states.append(folder_state(folder))

                # Made while the dialogue waits: a folder there before is refused before it.
                result = self.run_scripted_meanwhile([self.binary] + self.arguments(folder, files),
                                                     TYPICAL_KEYS + answer.encode() * 4, folder, make_the_folder)
                before = states[0]
                stderr = result.stderr.decode("utf-8", "replace")
                self.assertEqual(result.returncode, status, stderr)
                self.assertIn("Unhandled Error #75\nDatei erstellen: %s/%s\nPath/File access error"
                              % (folder, TYPICAL_IMAGE), stderr)
                self.assertEqual(len(REPORT_TITLE.findall(stderr)), 1, stderr)
                self.assertTrue(stderr.rstrip("\n").endswith(": Is a directory"), stderr)
                if answer == "J":
                    self.assertIn("Die Datei %s\n%s" % (TYPICAL_IMAGE, NOT_WRITTEN), result.stdout.decode("utf-8"))
                self.assertFolderAsBefore(folder, before)
                self.assertEqual(os.listdir(os.path.join(folder, TYPICAL_IMAGE)), ["inside"])


class OutputFolderGone(FaultTestCase):
    """The folder is renamed away while the format menu waits; the key that
    chooses the format then meets a missing folder."""

    def test_folder_removed_before_the_image_is_created(self):
        files = typical_files()
        for answer in ("n", "j"):
            with self.subTest(answer=answer):
                folder = self.make_folder(dict(files, **{TYPICAL_IMAGE: OLD_IMAGE}))
                moved = folder + "-moved"
                self.addCleanup(shutil.rmtree, moved, True)
                before = folder_state(folder)
                session = self.start_session(self.arguments(folder, files), cwd="/")
                session.wait_for(HELP_SWITCH)
                session.send_keys("Down", "Left", "Enter")
                session.wait_for(FORMAT_QUESTION)
                os.rename(folder, moved)
                session.send_text("1")
                codes = answer_reports(session, answer)
                self.assertEqual(session.exit_status(), NOT_CONTINUED)
                self.assertEqual(codes[0], 76, "the first report must say the path is not found")
                self.assertTerminalRestored(session)
                self.assertFalse(os.path.exists(folder), "the folder was made again")
                self.assertFolderAsBefore(moved, before)


class InputChangedAfterItsCheck(FaultTestCase):
    """While the editor waits, a checked input file is deleted, truncated or
    replaced. The conversion reads what is there then, as the header said:
    a missing file is reported, a short one is padded with silence, a replaced
    one is converted from its new bytes, exactly as if it had been dropped so."""

    @staticmethod
    def delete(folder):
        os.remove(os.path.join(folder, "02 Bass.wav"))

    @staticmethod
    def truncate(folder):
        os.truncate(os.path.join(folder, "01 Intro.wav"), 44 + 10001)

    @staticmethod
    def replace(folder):
        replacement = os.path.join(folder, "new.part")
        with open(replacement, "wb") as f:
            f.write(wav_bytes(samples(30000, 99)))
        os.replace(replacement, os.path.join(folder, "01 Intro.wav"))

    @staticmethod
    def header_only(files, name):
        """The same header with no samples: the conversion pads it all with silence."""
        return dict(files, **{name: files[name][:44]})

    def test_deleted_truncated_replaced(self):
        files = typical_files()
        cases = [
            # change, answer to a report, status, report codes, files of a run that gives the same image
            ("deleted, answered No", self.delete, "n", NOT_CONTINUED, [53], None),
            ("deleted, answered Yes", self.delete, "j", IMAGE_WRITTEN_AFTER_FAILURE, [53],
             self.header_only(files, "02 Bass.wav")),
            ("truncated", self.truncate, "n", IMAGE_WRITTEN, [],
             dict(files, **{"01 Intro.wav": files["01 Intro.wav"][:44 + 10001]})),
            ("replaced", self.replace, "n", IMAGE_WRITTEN, [],
             dict(files, **{"01 Intro.wav": wav_bytes(samples(30000, 99))})),
        ]
        for name, change, answer, status, codes, reference in cases:
            with self.subTest(name):
                folder = self.make_folder(dict(files, **{TYPICAL_IMAGE: OLD_IMAGE}))
                session = self.start_session(self.arguments(folder, files), cwd=folder)
                session.wait_for(HELP_SWITCH)
                change(folder)
                before = folder_state(folder)
                session.send_keys("Down", "Left", "Enter")
                session.wait_for(FORMAT_QUESTION)
                session.send_text("1")
                self.assertEqual(answer_reports(session, answer), codes)
                self.assertEqual(session.exit_status(), status)
                self.assertTerminalRestored(session)
                # After Yes a line on standard error names what the image lacks.
                silent = "track 2 is silent: %s could not be opened" % os.path.join(folder, "02 Bass.wav")
                self.assertEqual(silent in session.stderr_text(), status == IMAGE_WRITTEN_AFTER_FAILURE,
                                 session.stderr_text())
                if reference is None:
                    self.assertFolderAsBefore(folder, before)
                    continue
                self.assertFolderAsBefore(folder, {k: v for k, v in before.items() if k != TYPICAL_IMAGE},
                                          new_files=[TYPICAL_IMAGE])
                with open(os.path.join(folder, TYPICAL_IMAGE), "rb") as f:
                    image = f.read()
                self.assertEqual(len(image), IMAGE_SIZE)
                self.assertTrue(image == self.reference_image(reference),
                                "the image differs from that of a run on the changed files")
                self.assertTypicalImage(folder)


class ClosedStandardStreams(FaultTestCase):
    """Started with standard input, output or error closed, the program must not
    hand that number to the image: the final screen or a failure question would
    be written into it."""

    def run_closed(self, folder, files, closed, keys=b""):
        redirect = {0: "<&-", 1: ">&-", 2: "2>&-"}[closed]
        return subprocess.Popen(["sh", "-c", 'exec "$0" "$@" ' + redirect, self.binary,
                                 *self.arguments(folder, files)],
                                stdin=subprocess.DEVNULL if closed == 0 else subprocess.PIPE,
                                stdout=subprocess.PIPE if closed != 1 else None, stderr=subprocess.DEVNULL,
                                cwd=folder, env=scripted_environment())

    def test_each_closed_stream(self):
        files = typical_files()
        reference = self.reference_image(files)
        for closed in (0, 1, 2):
            with self.subTest(closed=closed):
                folder = self.make_folder(files)
                before = folder_state(folder)
                process = self.run_closed(folder, files, closed)
                process.communicate(None if closed == 0 else TYPICAL_KEYS + b"x", timeout=60)
                if closed == 0:
                    # No keys can come: the run ends at the first prompt.
                    self.assertEqual(process.returncode, KEY_INPUT_ENDED)
                    self.assertFolderAsBefore(folder, before)
                    continue
                self.assertEqual(process.returncode, IMAGE_WRITTEN)
                self.assertFolderAsBefore(folder, before, new_files=[TYPICAL_IMAGE])
                with open(os.path.join(folder, TYPICAL_IMAGE), "rb") as f:
                    self.assertTrue(f.read() == reference, "the image differs from a plain run's")
                self.assertTypicalImage(folder)

    def test_failure_question_with_standard_error_closed(self):
        # The question comes once the image file is open: the second input goes
        # away after its check, while the track list waits for its keys.
        files = typical_files()
        folder = self.make_folder(files)
        process = self.run_closed(folder, files, 2)
        time.sleep(1.0)
        os.remove(os.path.join(folder, "02 Bass.wav"))
        process.communicate(TYPICAL_KEYS + b"jx", timeout=60)
        self.assertEqual(process.returncode, IMAGE_WRITTEN_AFTER_FAILURE)
        with open(os.path.join(folder, TYPICAL_IMAGE), "rb") as f:
            image = f.read()
        self.assertTrue(image == self.reference_image(dict(files, **{"02 Bass.wav": files["02 Bass.wav"][:44]})),
                        "the image differs from a plain run's")
        self.assertTypicalImage(folder)


class HugeClaims(FaultTestCase):
    """Data chunks that claim far more than the file holds, or files far larger
    than their data chunk: answered quickly, in little memory, and without
    reading a file beyond what the check and the conversion need."""

    SAMPLES = b"\x00\x40\xc0\xff"

    # name, rate, claimed data size, file length (sparse beyond the samples),
    # keys, status, image name, (converted bytes from samples present, data bytes
    # of the track, the byte of silence after them)
    CASES = [
        ("2 GiB claimed and present", 7819, 2 ** 31, 44 + 2 ** 31, [], REFUSED, None, None),
        # A pipe writer's placeholder: the 4 bytes there are the track.
        ("4 GiB claimed, 4 bytes present", 11728, 2 ** 32 - 1, None, ["1"], IMAGE_WRITTEN, TYPICAL_IMAGE,
         (4, 4, SILENT_8_BIT)),
        ("16 MiB claimed, 4 bytes present, packed to 4 bits", 7819, 2 ** 24, None,
         ["Left", "Enter"], IMAGE_WRITTEN, "TUNEKITE.reu", (2, 2 ** 23, SILENT_4_BIT)),
        ("the whole room claimed, 4 bytes present, at 8 bits", 11728, 16_776_512, None,
         ["1"], IMAGE_WRITTEN, TYPICAL_IMAGE, (4, 16_776_512, SILENT_8_BIT)),
        ("100000 bytes claimed in a 2.5 GiB file", 11728, 100_000, 5 * 2 ** 29,
         ["1"], IMAGE_WRITTEN, TYPICAL_IMAGE, None),
    ]

    def test_huge_claims(self):
        for name, rate, claimed, length, keys, status, image_name, fill in self.CASES:
            with self.subTest(name):
                folder = self.make_folder({})
                path = os.path.join(folder, "01 Gross.wav")
                with open(path, "wb") as f:
                    f.write(wav_bytes(self.SAMPLES, rate=rate, claimed_size=claimed))
                    if length:
                        f.truncate(length)
                before = folder_state(folder)
                started = time.monotonic()
                session = self.start_session([path], cwd=folder)
                if keys:
                    session.wait_for(HELP_SWITCH if keys[0] == "Left" else FORMAT_QUESTION)
                    session.send_keys(*keys)
                session.wait_until(lambda: session.screen_lines()[-1:] == [PROMPT], "the end prompt", timeout=60)
                seconds = time.monotonic() - started
                screen = "\n".join(session.screen_lines())
                pid = session.program_pid()
                peak = session.peak_memory_kib(pid)
                read = session.bytes_read(pid)
                self.end_at_prompt(session, status, restored=True)

                self.assertLess(seconds, QUICK_SECONDS, "took %.1f s" % seconds)
                self.assertLess(read, READ_BOUND, "read %d bytes" % read)
                self.assertLess(peak, PEAK_MEMORY_KIB, "peak resident memory %d KiB" % peak)
                if status == REFUSED:
                    self.assertIn(TOO_LONG, screen)
                    self.assertFolderAsBefore(folder, before)
                    continue
                self.assertFolderAsBefore(folder, before, new_files=[image_name])
                with open(os.path.join(folder, image_name), "rb") as f:
                    image = f.read()
                self.assertEqual(len(image), IMAGE_SIZE)
                # One track at the file's rate, of the data bytes the fill names
                # or else of all the header claims (the file holds that many).
                listed = self.assertListedImage(os.path.join(folder, image_name), 1, names=["Gross"],
                                                bits=[4 if image_name == "TUNEKITE.reu" else 8],
                                                stereo=[False], rates=[rate])
                self.assertEqual(listed["tracks"][0]["length"], fill[1] if fill else claimed)
                if fill:
                    # The bytes made from the samples that are there, then silence
                    # up to the claimed length, then the zeros of the empty image.
                    present, data_bytes, silence = fill
                    tail = image[DATA_START + present:DATA_START + data_bytes]
                    self.assertEqual(tail.count(silence), len(tail))
                    rest = image[DATA_START + data_bytes:]
                    self.assertEqual(rest.count(0), len(rest))


class BrokenRecordingOfZeros(FaultTestCase):
    """RIFF and then 2 GiB of zeros (a sparse file): every 8 bytes read as an
    empty chunk header, so the search for the data chunk crosses the whole file.
    It ends with the message, not after minutes."""

    def test_search_through_two_gib_of_zeros(self):
        folder = self.make_folder({})
        path = os.path.join(folder, "kaputt.wav")
        with open(path, "wb") as f:
            f.write(b"RIFF")
            f.truncate(2 * 1024 ** 3)
        before = folder_state(folder)
        started = time.monotonic()
        result = self.run_scripted([path], keys=b"x", cwd=folder, timeout=120)
        seconds = time.monotonic() - started
        lines = result.stdout.decode("utf-8").split("\n")
        self.assertEqual(result.returncode, REFUSED)
        self.assertIn("Fehler: data-Feld nicht gefunden in der Datei\nkaputt.wav\n",
                      result.stdout.decode("utf-8"), "\n".join(lines))
        self.assertLess(seconds, QUICK_SECONDS, "took %.1f s" % seconds)
        self.assertNoSanitizerReport(result.stderr)
        self.assertFolderAsBefore(folder, before)


class KeyInputEndsEarly(FaultTestCase):
    """Scripted keys that run out while the dialogue waits: the run ends with a
    note, status 3 and no file written; at the end prompt the end of input is
    the key that ends a finished run."""

    CASES = [
        # where the keys end, the keys
        ("editor", b""),
        ("editor, half way through a cursor key", b"\x1b["),
        ("global menu", b"\r"),
        ("per-track menu", b"\r6"),
        ("table question", b"\r61"),
        ("per-track menu of the second track", b"\r611"),
    ]

    def test_keys_end_at_each_prompt(self):
        files = typical_files()
        for place, keys in self.CASES:
            with self.subTest(place):
                folder = self.make_folder(dict(files, **{TYPICAL_IMAGE: OLD_IMAGE}))
                before = folder_state(folder)
                result = self.run_scripted(self.arguments(folder, files), keys=keys, cwd=folder)
                self.assertEqual(result.returncode, KEY_INPUT_ENDED)
                screen = result.stdout.decode("utf-8").split("\n")
                self.assertTrue(any(INPUT_ENDED in line for line in screen), "\n".join(screen))
                self.assertEqual(screen[-2:], [PROMPT, ""])
                # The screen says only "Abbruch"; standard error says why.
                self.assertIn(b"key input ended while the dialogue waited for a key", result.stderr)
                self.assertNoSanitizerReport(result.stderr)
                self.assertFolderAsBefore(folder, before)

    def test_keys_end_at_the_end_prompt(self):
        files = typical_files()
        folder = self.make_folder(files)
        before = folder_state(folder)
        result = self.run_scripted(self.arguments(folder, files), keys=TYPICAL_KEYS, cwd=folder)
        self.assertEqual(result.returncode, IMAGE_WRITTEN)
        screen = result.stdout.decode("utf-8")
        self.assertIn(COMPLETED, screen)
        self.assertNotIn(INPUT_ENDED, screen)
        self.assertFolderAsBefore(folder, before, new_files=[TYPICAL_IMAGE])
        self.assertEqual(os.path.getsize(os.path.join(folder, TYPICAL_IMAGE)), IMAGE_SIZE)
        self.assertTypicalImage(folder)


class UnderValgrind(FaultTestCase):
    def test_typical_run_is_clean(self):
        valgrind = shutil.which("valgrind")
        if valgrind is None:
            self.skipTest("valgrind is not installed")
        if is_sanitized(self.binary):
            self.skipTest("a sanitizer build cannot run under valgrind")
        files = typical_files()
        folder = self.make_folder(files)
        result = subprocess.run([valgrind, "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
                                 "--quiet", self.binary] + self.arguments(folder, files),
                                input=TYPICAL_KEYS + b"x", capture_output=True, cwd=folder,
                                env=scripted_environment(), timeout=600)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr.decode("utf-8", "replace"))
        self.assertIn(COMPLETED, result.stdout.decode("utf-8"))
        self.assertEqual(os.path.getsize(os.path.join(folder, TYPICAL_IMAGE)), IMAGE_SIZE)
        self.assertTypicalImage(folder)


if __name__ == "__main__":
    unittest.main()
