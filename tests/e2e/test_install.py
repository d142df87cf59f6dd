# SPDX-License-Identifier: GPL-3.0-or-later
"""Installation and the options of the command line: the staged install of
program, manual page and desktop entry, the page rendered by man, the entry
checked by desktop-file-validate, `--help` / `--version` (and -h / -V) answered
without the dialogue, in a pipe and in a real terminal, unknown options refused
before the dialogue, and `--` and existing files that start with a dash."""

import configparser
import os
import pty
import re
import select
import shutil
import subprocess
import tempfile
import termios
import time
import unittest

from harness import ImageChecks, binary_path, image_line, scripted_environment, wav_bytes

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PREFIX = "/usr/local"
PROGRAM = "tunekite-packwerk"
ICON = "share/icons/hicolor/scalable/apps/" + PROGRAM + ".svg"
# Where GNUInstallDirs puts the files under the prefix.
INSTALLED = {
    "program": "bin/" + PROGRAM,
    "manual": "share/man/man1/" + PROGRAM + ".1",
    "desktop": "share/applications/" + PROGRAM + ".desktop",
    "icon": ICON,
    "completion": "share/bash-completion/completions/" + PROGRAM,
}
# The manual page is a template: the build fills in the project's version.
SOURCES = {
    "manual": "share/" + PROGRAM + ".1.in",
    "desktop": "share/" + PROGRAM + ".desktop",
    "icon": ICON,
    "completion": "share/bash-completion/" + PROGRAM,
}
HEADER = "TUNEKITE v03_v04 Packwerk"
TIMEOUT = 60
PTY_TIMEOUT = 10.0
ESCAPE = b"\x1b"


def project_version():
    with open(os.path.join(SOURCE_ROOT, "CMakeLists.txt")) as f:
        match = re.search(r"project\(\s*tunekite-packwerk\s+VERSION\s+([0-9.]+)", f.read())
    if not match:
        raise RuntimeError("no project version in CMakeLists.txt")
    return match.group(1)


def stage_install(staging):
    """`cmake --install` of the binary's own build folder into `staging`."""
    env = dict(os.environ, DESTDIR=staging)
    return subprocess.run(["cmake", "--install", os.path.dirname(binary_path()), "--prefix", PREFIX],
                          capture_output=True, text=True, env=env, timeout=TIMEOUT)


def staged(staging, kind, prefix=PREFIX):
    return os.path.join(staging + prefix, INSTALLED[kind])


class StagedInstall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.staging = tempfile.mkdtemp(prefix="packwerk-install-")
        cls.install = stage_install(cls.staging)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.staging, ignore_errors=True)

    def setUp(self):
        self.assertEqual(self.install.returncode, 0, self.install.stdout + self.install.stderr)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_the_files_land_under_the_prefix(self):
        program = staged(self.staging, "program")
        self.assertTrue(os.access(program, os.X_OK), "%s is missing or not executable" % program)
        for kind, source in SOURCES.items():
            with self.subTest(kind):
                expected = self.read(os.path.join(SOURCE_ROOT, source))
                self.assertEqual(self.read(staged(self.staging, kind)),
                                 expected.replace(b"@PROJECT_VERSION@", project_version().encode()))
        # Everything goes below DESTDIR + prefix, and nothing else comes along.
        found = sorted(os.path.relpath(os.path.join(folder, name), self.staging + PREFIX)
                       for folder, _, names in os.walk(self.staging) for name in names)
        self.assertEqual(found, sorted(INSTALLED.values()))

    def test_installed_program_answers_version(self):
        result = subprocess.run([staged(self.staging, "program"), "--version"], capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=TIMEOUT)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, ("%s %s\n" % (PROGRAM, project_version())).encode(), b""))

    def test_manual_page_renders_without_warnings(self):
        if shutil.which("man") is None:
            self.fail("man (man-db) is needed to check the manual page")
        env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat")
        result = subprocess.run(["man", "--warnings", "-l", staged(self.staging, "manual")],
                                capture_output=True, text=True, env=env, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        # The things a reader comes to the page for, as they must read.
        for text in ["NAME", "SYNOPSIS", "EXIT STATUS", "FILES", "EXAMPLES",
                     "sox in.wav -r 7819 -c 1 -b 8 -e unsigned-integer out.wav",
                     "TUNEKITE.reu", "TUNEKITE_6581.reu", "TUNEKITE_8580.reu", "TUNEKITE_FPGA.reu",
                     "TUNEKITE_6581+8580.reu", "TUNEKITE_8580+6581.reu"]:
            self.assertIn(text, result.stdout)
        for line in result.stdout.splitlines():
            self.assertLessEqual(len(line), 80, line)
        # Each form of the command starts with the program's name; a line that
        # goes on is indented further. No word is set apart by a wider blank.
        lines = result.stdout.splitlines()
        synopsis = lines[lines.index("SYNOPSIS") + 1:lines.index("DESCRIPTION") - 1]
        self.assertEqual(synopsis[-2:], ["       %s [--pause] --help" % PROGRAM,
                                         "       %s [--pause] --version" % PROGRAM])
        for line in synopsis:
            self.assertTrue(line.startswith("       " + PROGRAM + " ") or line.startswith("           ["), line)
            self.assertNotIn("  ", line.strip(), line)

    def test_bash_completes_the_options_and_their_values(self):
        if shutil.which("bash") is None:
            self.skipTest("bash is not installed")
        script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tunekite_packwerk; '
                  'printf "%s\\n" "${COMPREPLY[@]}"')
        cases = [
            (["--fo"], ["--format"]),
            (["--4"], ["--4bit"]),
            (["--on"], ["--on-failure"]),
            (["--out"], ["--output"]),
            (["--format", ""], ["6581", "8580", "fpga", "6581+8580", "8580+6581"]),
            # bash breaks a word at "=" and replaces only what follows it.
            (["--format", "2", "=", "f"], ["fpga"]),
            (["--format", "2", "=", "6581/1"], ["6581/128"]),
            (["--format=8"], ["8580", "8580+6581"]),
            (["--format", "=", "f"], ["fpga"]),
            (["--4bit", "n"], ["none"]),
            (["--on-failure", ""], ["continue", "stop"]),
            (["--la"], ["--language"]),
            (["--language", ""], ["en", "de"]),
            (["--language=e"], ["en"]),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                result = subprocess.run(["bash", "--norc", "-c", script, "bash", staged(self.staging, "completion"),
                                         PROGRAM, *words], capture_output=True, text=True, timeout=TIMEOUT)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.split(), expected)

    def test_bash_completes_names_with_blanks_and_values_after_equals_as_typed(self):
        """In a real interactive bash, as a person presses Tab: names with blanks
        stay whole and are quoted, and a value after "=" is not doubled."""
        from harness import TerminalSession
        folder = tempfile.mkdtemp(prefix="packwerk-complete-")
        self.addCleanup(shutil.rmtree, folder, True)
        open(os.path.join(folder, "Song Nr.01.flac"), "wb").close()
        os.mkdir(os.path.join(folder, "Sub Dir"))
        cases = [
            ("So", PROGRAM + " Song\\ Nr.01.flac "),
            ("--keep Su", PROGRAM + " --keep Sub\\ Dir/"),
            ("-- So", PROGRAM + " -- Song\\ Nr.01.flac "),
            ("--format 2=85", PROGRAM + " --format 2=8580"),
            ("--format 2=f", PROGRAM + " --format 2=fpga "),
            ("--format=fp", PROGRAM + " --format=fpga "),
            ("--output=So", PROGRAM + " --output=Song\\ Nr.01.flac "),
        ]
        for typed, completed in cases:
            with self.subTest(typed=typed):
                # bash draws its line on standard error: into the pane, not the harness's file.
                session = TerminalSession(["--norc", "--noprofile", "-i"], cwd=folder, binary="/bin/bash",
                                          environment={"PS1": "shell$ "},
                                          prefix=["/bin/sh", "-c", 'exec "$@" 2>/dev/tty', "shell"])
                self.addCleanup(session.close)
                session.start()
                session.wait_for("shell$")
                session.send_text("source '%s'\n" % staged(self.staging, "completion"))
                session.send_text(PROGRAM + " " + typed)
                session.wait_for("shell$ " + PROGRAM + " " + typed)
                session.send_keys("Tab")
                deadline = time.monotonic() + 5
                while True:
                    line = [row for row in session.screen_lines() if row.startswith("shell$ " + PROGRAM)][-1]
                    if line != "shell$ %s %s" % (PROGRAM, typed) or time.monotonic() > deadline:
                        break
                    time.sleep(0.05)
                self.assertEqual(line, "shell$ " + completed.rstrip())

    def test_desktop_entry_is_valid_and_opens_dropped_files_in_a_terminal(self):
        entry_path = staged(self.staging, "desktop")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path, encoding="utf-8")
        section = entry["Desktop Entry"]
        self.assertEqual(section["Type"], "Application")
        # Dropped files of any kind are prepared; ready ones stay as they are. The
        # terminal was opened for this run: it waits for a key before it closes.
        # The file manager's order (the file grabbed first) gives way to the names'.
        self.assertEqual(section["Exec"], PROGRAM + " --pause --sort --prepare %F")
        self.assertEqual(section["Terminal"], "true")
        # The icon theme finds the icon by this name under share/icons.
        self.assertEqual(section["Icon"], os.path.splitext(os.path.basename(ICON))[0])
        mime_types = [t for t in section["MimeType"].split(";") if t]
        self.assertEqual(mime_types[:2], ["audio/x-wav", "audio/wav"])
        self.assertIn("audio/flac", mime_types)
        # The second action is the plain conversion, which refuses what is not ready.
        self.assertEqual(section["Actions"], "exact;")
        self.assertEqual(entry["Desktop Action exact"]["Name"], "Convert ready-made WAV files exactly")
        self.assertEqual(entry["Desktop Action exact"]["Exec"], PROGRAM + " --pause --sort %F")
        if shutil.which("desktop-file-validate") is None:
            self.skipTest("desktop-file-validate (desktop-file-utils) is not installed")
        result = subprocess.run(["desktop-file-validate", entry_path], capture_output=True, text=True,
                                timeout=TIMEOUT)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_desktop_entry_speaks_the_sessions_language(self):
        """A desktop shows each text of the entry in the session's language:
        English where it has no translation, German under a German locale. The
        program's name stays a name; every other text is German there."""
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(staged(self.staging, "desktop"), encoding="utf-8")
        for section, key in (("Desktop Entry", "Name"), ("Desktop Entry", "GenericName"),
                             ("Desktop Entry", "Comment"), ("Desktop Entry", "Keywords"),
                             ("Desktop Action exact", "Name")):
            with self.subTest(section=section, key=key):
                english, german = entry[section].get(key), entry[section].get(key + "[de]")
                self.assertTrue(english)
                self.assertTrue(german)
                if (section, key) != ("Desktop Entry", "Name"):
                    self.assertNotEqual(german, english)


class MakeInstall(unittest.TestCase):
    def make(self, target, staging, prefix):
        # `-o all`: the tests run from a finished build, and rebuilding it here
        # would replace programs that other tests are running at the same time.
        return subprocess.run(["make", "-s", "-C", SOURCE_ROOT, "-o", "all", target,
                               "BUILD_DIR=" + os.path.dirname(binary_path()),
                               "PREFIX=" + prefix, "DESTDIR=" + staging],
                              capture_output=True, text=True, timeout=TIMEOUT)

    def test_install_is_stripped_and_uninstall_removes_it(self):
        if shutil.which("make") is None:
            self.fail("make is needed for `make install`")
        prefix = "/opt/packwerk-test"
        with tempfile.TemporaryDirectory(prefix="packwerk-make-install-") as staging:
            # A folder of the person's own that the install only fills.
            existing = os.path.join(staging + prefix, "share", "man")
            os.makedirs(existing)
            result = self.make("install", staging, prefix)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            for kind in INSTALLED:
                with self.subTest(kind):
                    self.assertTrue(os.path.isfile(staged(staging, kind, prefix)))
            symbols = subprocess.run(["nm", staged(staging, "program", prefix)], capture_output=True, text=True)
            self.assertIn("no symbols", symbols.stderr)
            # Something of the person's own beside the installed files stays.
            own = os.path.join(staging + prefix, "bin", "own-tool")
            with open(own, "w") as handle:
                handle.write("mine\n")

            result = self.make("uninstall", staging, prefix)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            for kind in INSTALLED:
                with self.subTest(kind):
                    self.assertFalse(os.path.exists(staged(staging, kind, prefix)))
            self.assertTrue(os.path.isfile(own))
            # The folders the install made go once empty; the others stay.
            for folder in ("share/man/man1", "share/applications", "share/icons", "share/bash-completion"):
                self.assertFalse(os.path.exists(os.path.join(staging + prefix, folder)), folder)
            self.assertTrue(os.path.isdir(existing))
            self.assertEqual(sorted(os.listdir(staging + prefix)), ["bin", "share"])

        # Into a folder of nothing, and out again: nothing stays.
        with tempfile.TemporaryDirectory(prefix="packwerk-make-install-") as staging:
            self.assertEqual(self.make("install", staging, prefix).returncode, 0)
            result = self.make("uninstall", staging, prefix)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(os.listdir(staging), [])


def run_in_terminal(arguments):
    """The program on a fresh pseudo-terminal, with no key ever typed: its exit
    status, every byte it sent to the terminal, and the terminal modes before
    and after. A program that waits for a key is killed and reported as None."""
    master, slave = pty.openpty()
    modes_before = termios.tcgetattr(master)
    env = dict(scripted_environment(), TERM="xterm-256color")
    try:
        process = subprocess.Popen([binary_path(), *arguments], stdin=slave, stdout=slave, stderr=slave,
                                   env=env, cwd=tempfile.gettempdir(), start_new_session=True)
    finally:
        os.close(slave)
    output = b""
    deadline = time.monotonic() + PTY_TIMEOUT
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.1)
            if not ready:
                continue
            try:
                chunk = os.read(master, 4096)
            except OSError:  # every end of the slave is closed: the program has gone
                break
            if not chunk:
                break
            output += chunk
        try:
            status = process.wait(timeout=max(0.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            status = None
        modes_after = termios.tcgetattr(master)
    finally:
        os.close(master)
    return status, output, modes_before, modes_after


class CommandOptions(ImageChecks, unittest.TestCase):
    def setUp(self):
        self.binary = binary_path()
        self.folder = tempfile.TemporaryDirectory(prefix="packwerk-options-")
        self.addCleanup(self.folder.cleanup)

    def run_piped(self, arguments, keys=b""):
        return subprocess.run([self.binary, *arguments], input=keys, capture_output=True,
                              cwd=self.folder.name, env=scripted_environment(), timeout=TIMEOUT)

    def check_help(self, text):
        self.assertTrue(text.startswith("Usage: %s " % PROGRAM), text)
        for word in ("--help", "--version", "15638", "11728", "7819", "5864", "15734", "7867",
                     "TUNEKITE*.reu", "%s(1)" % PROGRAM):
            self.assertIn(word, text)
        self.assertTrue(text.endswith("\n"))
        for line in text.splitlines():
            self.assertLessEqual(len(line), 80, line)

    def check_answer(self, option, text):
        if option in ("--help", "-h"):
            self.check_help(text)
        else:
            self.assertEqual(text, "%s %s\n" % (PROGRAM, project_version()))

    def test_answers_on_standard_output_without_the_dialogue(self):
        for option in ("--help", "-h", "--version", "-V"):
            with self.subTest(option):
                # A key waiting on the input must neither be needed nor hurt.
                result = self.run_piped([option], keys=b"x")
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                text = result.stdout.decode("utf-8")
                self.assertNotIn(HEADER, text)
                self.check_answer(option, text)
                self.assertEqual(os.listdir(self.folder.name), [])

    def test_answers_in_a_terminal_leave_it_untouched(self):
        for option in ("--help", "-V"):
            with self.subTest(option):
                status, output, before, after = run_in_terminal([option])
                self.assertEqual(status, 0, "the program waited or failed:\n%r" % output)
                # Not one escape sequence: no alternate screen, no title, no hidden cursor.
                self.assertNotIn(ESCAPE, output)
                self.assertEqual(before, after, "terminal modes changed")
                self.check_answer(option, output.decode("utf-8").replace("\r\n", "\n"))

    def test_unknown_options_are_refused_before_the_dialogue(self):
        cases = [
            (["-x"], "-x"),
            (["--HELP"], "--HELP"),
            (["--version="], "--version="),
            (["-"], "-"),
            # The questions only stand alone.
            (["--help", "a.wav"], "--help"),
            (["a.wav", "-V"], "-V"),
            (["--version", "--help"], "--version"),
        ]
        for arguments, named in cases:
            with self.subTest(arguments=arguments):
                result = self.run_piped(arguments, keys=b"nx")
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                lines = result.stderr.decode("utf-8").splitlines()
                self.assertEqual(len(lines), 2, lines)
                self.assertTrue(lines[0].startswith(PROGRAM + ": "), lines[0])
                self.assertIn("'%s'" % named, lines[0])
                self.assertTrue(lines[1].startswith("Usage: %s " % PROGRAM), lines[1])
                self.assertEqual(os.listdir(self.folder.name), [])

    def test_files_that_start_with_a_dash_are_paths(self):
        with open(os.path.join(self.folder.name, "-odd.wav"), "wb") as f:
            f.write(wav_bytes(bytes(range(100)), rate=7819))
        cases = [
            ["--", "-odd.wav"],  # after "--" nothing is an option
            ["-odd.wav"],        # a file that exists is no option
            ["help"],            # not an option at all: a missing file for the dialogue
            ["--", "-h"],
        ]
        for arguments in cases:
            with self.subTest(arguments=arguments):
                # A missing file brings up the failure question first: No ends the run.
                result = self.run_piped(arguments, keys=b"\r1x" if "-odd.wav" in arguments else b"nx")
                self.assertIn(HEADER, result.stdout.decode("utf-8"))
                image = os.path.join(self.folder.name, "TUNEKITE_6581.reu")
                # No word of an option; a written image is named with its full path.
                said = result.stderr.decode().replace(image_line(image), "")
                self.assertNotIn("option", said)
                if "-odd.wav" in arguments:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(os.path.getsize(image), 16 * 1024 * 1024)
                    # The dashed file itself became the track.
                    self.assertListedImage(image, 1, names=["-odd"], bits=[8], stereo=[False], rates=[7819])
                    os.remove(image)
                else:
                    self.assertGreater(result.returncode, 0)
                self.assertEqual(sorted(os.listdir(self.folder.name)), ["-odd.wav"])


if __name__ == "__main__":
    unittest.main()
