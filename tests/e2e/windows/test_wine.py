# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows program under wine: the typical run with real keys in an 80 x 25
tmux pane, its image compared byte for byte with the one the Linux program
writes from the same inputs; the scripted mode against the Linux program's; the
listing and the extraction of an image against the Linux program's; and the
failure report, as a message box on a virtual display answered No, and as a
console prompt where no display is.

Run by `make test-windows`: PACKWERK_EXE names the .exe, PACKWERK_BINARY the
Linux program, WINEPREFIX a prepared wine prefix.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from dialogue import FORMAT_QUESTION, HEADER, HELP_MOVE, IMAGE_WRITTEN, NOT_CONTINUED, PROMPT, REFUSED  # noqa: E402
from harness import TerminalTestCase, scripted_environment, wav_bytes  # noqa: E402

IMAGE = "TUNEKITE_6581.reu"
EXE_NAME = "TUNEKITE_v03_v04_Packwerk.exe"
LINUX_NAME = "tunekite-packwerk"
# wine starts slowly, the first time in a fresh prefix above all.
WINE_TIMEOUT = 60
IDLE_SECONDS = 5
MAX_IDLE_SHARE = 0.01
# Down, Left, Enter and 1, as a terminal sends them, for the scripted runs.
TYPICAL_KEYS = b"\x1b[B\x1b[D\r1"
# The last line in a window of the program's own, which then waits for a key.
CLOSE_WINDOW = "Press any key to close this window."
# How long a program that waits must still be running.
WAIT_SECONDS = 0.5


def exe_path():
    path = os.environ.get("PACKWERK_EXE")
    if not path:
        raise RuntimeError("PACKWERK_EXE must name TUNEKITE_v03_v04_Packwerk.exe")
    return os.path.abspath(path)


# The dialogue's language follows the environment, and where that names none,
# the language of Windows, which wine reports as English: the German screens the
# tests compare need a German environment.
GERMAN_LOCALE = "de_DE.UTF-8"


def wine_environment():
    env = scripted_environment()
    env.setdefault("WINEDEBUG", "-all")
    env["LANG"] = GERMAN_LOCALE
    return env


def windows_path(path):
    """The Windows name of a Linux path: wine's drive Z: is the root folder."""
    return "Z:" + path.replace("/", "\\")


def typical_inputs(folder):
    """The two mono 7819 Hz files of the typical run; returns their names."""
    names = ["01 Intro.wav", "Outro.wav"]
    contents = [wav_bytes(bytes((i * 7) % 256 for i in range(2 * 7819 + 5))),
                wav_bytes(bytes((i * 13 + 5) % 256 for i in range(3 * 7819 + 2)))]
    for name, content in zip(names, contents):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)
    return names


class WineTestCase(TerminalTestCase):
    def setUp(self):
        super().setUp()
        self.exe = exe_path()
        if shutil.which("wine") is None:
            self.fail("wine is needed for the Windows tests")

    def folder(self, prefix):
        """A fresh folder whose path holds blanks (and no dots)."""
        path = tempfile.mkdtemp(prefix=prefix, dir="/tmp")
        self.assertNotIn(".", path)
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def linux_run(self, names, keys):
        """The Linux program's screen text, status and image for the same inputs."""
        folder = self.folder("packwerk linux ")
        typical_inputs(folder)
        result = subprocess.run([self.binary, *[os.path.join(folder, n) for n in names]], input=keys,
                                capture_output=True, cwd=folder, env=scripted_environment(), timeout=60)
        image = None
        if os.path.exists(os.path.join(folder, IMAGE)):
            with open(os.path.join(folder, IMAGE), "rb") as f:
                image = f.read()
        return result, image

    def wine_session(self, folder, arguments, environment=None, gate=False):
        env = {"WINEDEBUG": "-all", "LANG": GERMAN_LOCALE}
        if os.environ.get("WINEPREFIX"):
            env["WINEPREFIX"] = os.environ["WINEPREFIX"]
        env.update(environment or {})
        # Standard error goes to the console as well, as in a window of the program's own.
        return self.start_session([self.exe, *arguments], cwd=folder, environment=env,
                                  prefix=["sh", "-c", 'exec "$@" 2>&1', "sh", "wine"], gate=gate)

    def start_session(self, arguments=(), cwd=None, environment=None, prefix=(), gate=False):
        # The program is wine; the harness puts `prefix` before its binary.
        from harness import TerminalSession
        session = TerminalSession(arguments[1:], cwd=cwd, binary=arguments[0], environment=environment,
                                  prefix=prefix, gate=gate)
        self.sessions.append(session)
        return session.start()

    def image_of(self, folder):
        with open(os.path.join(folder, IMAGE), "rb") as f:
            return f.read()

    def close_owned_window(self, session, status):
        """Ends a run in a console of the program's own: wine gives a program
        started in a terminal one that no other program shares, as Explorer does
        for a drop. Everything said stands there while the program waits for a
        key, and the key ends it. Returns the window's text, lines cut at the
        window's edge joined again."""
        lines = session.wait_for(CLOSE_WINDOW, timeout=WINE_TIMEOUT)
        time.sleep(WAIT_SECONDS)
        self.assertIsNone(session.exit_status(), "the program ended without waiting for a key")
        session.send_text("x")
        self.assertEqual(session.wait_exit(timeout=WINE_TIMEOUT), status, "\n".join(lines))
        width = session.pane_size()[0]
        return "".join(line if len(line) == width else line + "\n" for line in lines)

    def assertShown(self, text, window):
        """`text` stands in the window; a blank where the window cut a line may be lost."""
        self.assertIn("".join(text.split()), "".join(window.split()), window)

    def prepare_on_both(self, folder, names, keys=b"\r1"):
        """`--prepare` on `names` in `folder` by the Linux program, then by the
        Windows one: the same screen, and the same image but for a rounding step
        here and there. Returns the screen text and both images."""
        linux = subprocess.run([self.binary, "--prepare", *[os.path.join(folder, n) for n in names]], input=keys,
                               capture_output=True, cwd=folder, env=scripted_environment(), timeout=60)
        self.assertEqual(linux.returncode, IMAGE_WRITTEN, linux.stderr)
        linux_image = self.image_of(folder)
        os.remove(os.path.join(folder, IMAGE))

        result = subprocess.run(["wine", self.exe, "--prepare", *[windows_path(os.path.join(folder, n)) for n in names]],
                                input=keys, capture_output=True, cwd=folder, env=wine_environment(),
                                timeout=WINE_TIMEOUT)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
        self.assertEqual(result.stdout, linux.stdout)
        image = self.image_of(folder)
        self.assertEqual(len(image), len(linux_image))
        # Both resample in floating point with the same seed for the dither; a
        # rounding difference between the two builds may move a sample by one step.
        differing = [i for i in range(len(image)) if image[i] != linux_image[i]]
        self.assertLess(len(differing), 200, "the Windows program prepared other tracks")
        return result.stdout, image, linux_image


class TypicalRun(WineTestCase):
    def test_real_keys_give_the_linux_screen_and_image(self):
        folder = self.folder("packwerk wine ")
        names = typical_inputs(folder)
        # Backslashes and blanks, as Explorer hands over dropped files.
        paths = [windows_path(os.path.join(folder, name)) for name in names]
        linux, linux_image = self.linux_run(names, TYPICAL_KEYS)
        self.assertEqual(linux.returncode, IMAGE_WRITTEN, linux.stderr)

        session = self.wine_session(folder, paths)
        started = time.monotonic()
        session.wait_for(HELP_MOVE, timeout=WINE_TIMEOUT)
        print("\nwine: the track list showed %.2f s after the start" % (time.monotonic() - started),
              file=sys.stderr)
        session.send_keys("Down")
        session.wait_for(">02 Outro")
        session.send_keys("Left")
        session.wait_for("4 Bit")
        session.send_keys("Enter")
        session.wait_for(FORMAT_QUESTION)
        session.send_text("1")
        # In a console of its own the end prompt takes no key: the final screen
        # as text, the notes and the window's question follow at once.
        session.wait_for(CLOSE_WINDOW, timeout=WINE_TIMEOUT)

        # Waiting for the key costs next to nothing.
        pid = self.exe_pid(session)
        before = session.cpu_ticks(pid)
        time.sleep(IDLE_SECONDS)
        used = (session.cpu_ticks(pid) - before) / os.sysconf("SC_CLK_TCK")
        print("wine: %.2f %% of a core at the last question" % (100 * used / IDLE_SECONDS), file=sys.stderr)
        self.assertLess(used, MAX_IDLE_SHARE * IDLE_SECONDS)

        window = self.close_owned_window(session, IMAGE_WRITTEN)
        # The Linux program's text, but for the end prompt, which took its key there.
        expected = linux.stdout.decode("utf-8").split("\n")[:-1]
        self.assertEqual(expected[-1], PROMPT)
        shown = "\n".join(expected[:-1]).rstrip("\n")
        self.assertIn(shown[shown.index("konvertiere Track"):], window)
        self.assertNotIn(PROMPT, window)
        # Where the image went, from the root of its drive.
        self.assertShown("%s: the image is %s" % (EXE_NAME, windows_path(os.path.join(folder, IMAGE))), window)
        self.assertEqual(sorted(os.listdir(folder)), sorted(names + [IMAGE]))
        self.assertTrue(self.image_of(folder) == linux_image, "the Windows program wrote another image")

    def exe_pid(self, session):
        root = int(session.query("#{pane_pid}"))
        from harness import _descendants
        for pid in _descendants(root):
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    command = f.read().split(b"\0")[0]
            except OSError:
                continue
            if command.endswith(b"TUNEKITE_v03_v04_Packwerk.exe"):
                return pid
        raise AssertionError("the program is not running")


class ScriptedMode(WineTestCase):
    def run_exe(self, arguments, keys, cwd):
        return subprocess.run(["wine", self.exe, *arguments], input=keys, capture_output=True, cwd=cwd,
                              env=wine_environment(), timeout=WINE_TIMEOUT)

    def test_piped_keys_give_the_linux_output_status_and_image(self):
        folder = self.folder("packwerk wine ")
        names = typical_inputs(folder)
        linux, linux_image = self.linux_run(names, TYPICAL_KEYS)
        result = self.run_exe([windows_path(os.path.join(folder, n)) for n in names], TYPICAL_KEYS, folder)
        self.assertEqual(result.returncode, linux.returncode, result.stderr)
        self.assertEqual(result.stdout, linux.stdout)
        self.assertTrue(self.image_of(folder) == linux_image, "the Windows program wrote another image")

    def test_usage_and_ended_keys_end_as_on_linux(self):
        folder = self.folder("packwerk wine ")
        names = typical_inputs(folder)
        for arguments, keys in [([], b"x"), (names, b"\x1b[B")]:
            with self.subTest(arguments=arguments):
                linux = subprocess.run([self.binary, *arguments], input=keys, capture_output=True, cwd=folder,
                                       env=scripted_environment(), timeout=60)
                result = self.run_exe(arguments, keys, folder)
                self.assertEqual(result.returncode, linux.returncode, result.stderr)
                self.assertEqual(result.stdout, linux.stdout)
        self.assertEqual(sorted(os.listdir(folder)), sorted(names))

    def test_the_language_of_windows_decides_where_the_environment_names_none(self):
        folder = self.folder("packwerk wine ")
        english = subprocess.run([self.binary, "--language", "en"], input=b"x", capture_output=True, cwd=folder,
                                 env=scripted_environment(), timeout=60)
        german = subprocess.run([self.binary], input=b"x", capture_output=True, cwd=folder,
                                env=scripted_environment(), timeout=60)
        self.assertNotEqual(english.stdout, german.stdout)
        unset = wine_environment()
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"):
            unset.pop(name, None)
        for environment, expected in ((unset, english), (dict(unset, LANG=GERMAN_LOCALE), german),
                                      (dict(unset, LC_MESSAGES="en_GB.UTF-8"), english)):
            with self.subTest(environment={k: v for k, v in environment.items() if k.startswith(("LANG", "LC_"))}):
                result = subprocess.run(["wine", self.exe], input=b"x", capture_output=True, cwd=folder,
                                        env=environment, timeout=WINE_TIMEOUT)
                self.assertEqual(result.returncode, english.returncode, result.stderr)
                self.assertEqual(result.stdout, expected.stdout)


class Listing(WineTestCase):
    """`--list`, `--list --json` and `--extract` in the Windows program on an
    image the Linux program wrote: the same output, status and WAV files. Both
    are given the files by names relative to the image's folder, so that both
    print them alike."""

    DAMAGED = "Kurz.reu"
    # Cut inside the free room: the tracks are all there, the image is too short.
    DAMAGED_BYTES = 100_000
    OUTPUT = "Spuren"

    def image_folder(self):
        """A folder with the image of three tracks (8-bit, 4-bit, 8-bit stereo at
        11728 Hz), a copy of it cut short, and the inputs; returns the folder and
        the inputs' names."""
        folder = self.folder("packwerk wine ")
        names = typical_inputs(folder) + ["Weit.wav"]
        with open(os.path.join(folder, names[-1]), "wb") as f:
            f.write(wav_bytes(bytes((i * 5) % 256 for i in range(2 * 11728)), rate=11728, channels=2))
        linux = subprocess.run([self.binary, *names], input=TYPICAL_KEYS, capture_output=True, cwd=folder,
                               env=scripted_environment(), timeout=60)
        self.assertEqual(linux.returncode, IMAGE_WRITTEN, linux.stderr)
        with open(os.path.join(folder, self.DAMAGED), "wb") as f:
            f.write(self.image_of(folder)[:self.DAMAGED_BYTES])
        return folder, names

    def run_program(self, system, arguments, folder):
        """The Linux ("linux") or the Windows program's run in `folder`, its output
        with Linux line ends."""
        command, env = ([self.binary], scripted_environment()) if system == "linux" else \
            (["wine", self.exe], wine_environment())
        result = subprocess.run(command + arguments, input=b"", capture_output=True, cwd=folder, env=env,
                                timeout=WINE_TIMEOUT)
        result.stdout = result.stdout.replace(b"\r\n", b"\n")
        result.stderr = result.stderr.replace(b"\r\n", b"\n")
        return result

    def test_the_listing_and_its_json_are_the_linux_ones(self):
        folder, names = self.image_folder()
        # the files listed, the status: a sound image alone, then with a damaged one and a WAV file
        for files, status in (([IMAGE], 0), ([IMAGE, self.DAMAGED, names[0]], 1)):
            for options in (["--list"], ["--list", "--json"]):
                with self.subTest(options=options, files=files):
                    linux = self.run_program("linux", options + files, folder)
                    self.assertEqual(linux.returncode, status, linux.stderr)
                    self.assertIn(b"Weit", linux.stdout)
                    result = self.run_program("windows", options + files, folder)
                    self.assertEqual(result.returncode, status, result.stderr)
                    self.assertEqual(result.stdout, linux.stdout)

    def test_extraction_writes_the_linux_files(self):
        folder, names = self.image_folder()
        output = os.path.join(folder, self.OUTPUT)
        said = {}
        for system in ("linux", "windows"):
            os.mkdir(output)
            runs = [self.run_program(system, ["--extract", IMAGE, self.OUTPUT], folder),
                    # Beside the files of the first run, which stay.
                    self.run_program(system, ["--extract", IMAGE, self.OUTPUT], folder),
                    # A damaged image is not extracted.
                    self.run_program(system, ["--extract", self.DAMAGED, self.OUTPUT], folder)]
            self.assertEqual([run.returncode for run in runs], [0, 0, 1], runs[-1].stderr)
            # Each system joins folder and file with its own separator; each
            # program names itself as it was started.
            said[system] = [(run.stdout.replace(b"\\", b"/"), run.stderr.replace(EXE_NAME.encode(),
                                                                                  LINUX_NAME.encode()))
                            for run in runs]
            os.rename(output, os.path.join(folder, system))
        self.assertEqual(said["windows"], said["linux"])
        tracks = ["01 Intro", "02 Outro", "03 Weit"]
        files = sorted(["%s.wav" % track for track in tracks] + ["%s_2.wav" % track for track in tracks])
        self.assertEqual(sorted(os.listdir(os.path.join(folder, "linux"))), files)
        self.assertEqual(sorted(os.listdir(os.path.join(folder, "windows"))), files)
        for name in files:
            with self.subTest(name):
                with open(os.path.join(folder, "linux", name), "rb") as f:
                    linux_wave = f.read()
                with open(os.path.join(folder, "windows", name), "rb") as f:
                    self.assertTrue(f.read() == linux_wave, "the Windows program wrote another %s" % name)


class DroppedPaths(WineTestCase):
    """Paths that the ANSI code page cannot spell reach the program whole and open."""

    def test_a_dotted_folder_and_names_beyond_the_ansi_code_page_convert_as_on_linux(self):
        root = self.folder("packwerk wine ")
        folder = os.path.join(root, "my.samples")
        os.mkdir(folder)
        # Greek that code page 437 shows, an umlaut, and Japanese that it does not.
        names = ["\u03a9mega.wav", "\u00c4pfel \u65e5\u672c.wav"]
        for number, name in enumerate(names):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(wav_bytes(bytes((i * (5 + number)) % 256 for i in range(7819 + 100 * number))))
        keys = b"\r1"
        linux = subprocess.run([self.binary, *[os.path.join(folder, n) for n in names]], input=keys,
                               capture_output=True, cwd=root, env=scripted_environment(), timeout=60)
        self.assertEqual(linux.returncode, IMAGE_WRITTEN, linux.stderr)
        self.assertIn("\u03a9mega", linux.stdout.decode("utf-8"))
        linux_image = self.image_of(folder)
        os.remove(os.path.join(folder, IMAGE))

        result = subprocess.run(["wine", self.exe, *[windows_path(os.path.join(folder, n)) for n in names]],
                                input=keys, capture_output=True, cwd=root, env=wine_environment(),
                                timeout=WINE_TIMEOUT)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
        self.assertEqual(result.stdout, linux.stdout)
        self.assertEqual(sorted(os.listdir(folder)), sorted(names + [IMAGE]))
        self.assertEqual(os.listdir(root), ["my.samples"])
        self.assertTrue(self.image_of(folder) == linux_image, "the Windows program wrote another image")

    def test_options_answer_and_refuse_as_on_linux(self):
        # Each program names itself as it was started (the German usage screen
        # names the .exe on both), and each system has its own words for a fault.
        def as_linux(text):
            lines = text.replace(b"\r\n", b"\n").split(b"\n")
            lines = [line.replace(EXE_NAME.encode(), LINUX_NAME.encode())
                     if line.startswith((EXE_NAME.encode(), b"Usage: ")) else line for line in lines]
            return b"\n".join(without_system_words(line) for line in lines)

        def without_system_words(line):
            return line.rsplit(b": ", 1)[0] if line.startswith(LINUX_NAME.encode() + b": Datei ") else line

        folder = self.folder("packwerk wine ")
        for arguments in (["-V"], ["-x"], ["--", "-x"], ["--prepare"], ["--prepare", "--rate=7867", "a.flac"]):
            with self.subTest(arguments=arguments):
                linux = subprocess.run([self.binary, *arguments], input=b"nx", capture_output=True, cwd=folder,
                                       env=scripted_environment(), timeout=60)
                result = subprocess.run(["wine", self.exe, *arguments], input=b"nx", capture_output=True,
                                        cwd=folder, env=wine_environment(), timeout=WINE_TIMEOUT)
                self.assertEqual(result.returncode, linux.returncode, result.stderr)
                self.assertEqual(as_linux(result.stdout), linux.stdout)
                self.assertEqual(as_linux(result.stderr), as_linux(linux.stderr))
        self.assertEqual(os.listdir(folder), [])

    def test_help_answers_slash_question_and_points_to_the_readme(self):
        for option in ("/?", "--help"):
            with self.subTest(option):
                result = subprocess.run(["wine", self.exe, option], capture_output=True, env=wine_environment(),
                                        timeout=WINE_TIMEOUT)
                self.assertEqual(result.returncode, 0, result.stderr)
                text = result.stdout.decode("utf-8")
                self.assertTrue(text.startswith("Usage: %s [--] FILE.wav...\n" % EXE_NAME), text)
                self.assertIn("  -h, --help, /?  show this help and exit", text)
                self.assertIn("See the README", text)
                self.assertNotIn("(1)", text)


def run_batch(folder, lines):
    """`lines` as a batch file in `folder`, run by cmd as a double click would,
    in that folder; the batch ends with the last command's status."""
    path = os.path.join(folder, "run.bat")
    with open(path, "wb") as f:
        f.write("\r\n".join(["@cd /d \"%~dp0\"", *lines, "@exit /b %ERRORLEVEL%", ""]).encode("utf-8"))
    try:
        return subprocess.run(["wine", "cmd", "/c", windows_path(path)], capture_output=True, cwd=folder,
                              env=wine_environment(), timeout=WINE_TIMEOUT)
    finally:
        os.remove(path)


class Wildcards(WineTestCase):
    """`*` and `?` typed in a console or a batch file: the program expands them
    itself, as Windows programs do, into the matching files (not folders) in
    the order of `--sort`; a quoted pattern and one that matches nothing stay
    as they are and are refused by their names."""

    ANSWERS = ["--4bit", "none", "--format", "6581", "--on-failure", "stop"]

    def test_a_pattern_names_the_files_of_its_folder_in_the_order_of_their_names(self):
        folder = self.folder("packwerk wine ")
        in_order = ["01 Intro.wav", "2 B\u00e4ss.wav", "10 Outro.wav"]
        for number, name in enumerate(in_order):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(wav_bytes(bytes((i * (3 + number)) % 256 for i in range(7819 + 50 * number))))
        os.mkdir(os.path.join(folder, "Loops.wav"))
        with open(os.path.join(folder, "notes.txt"), "w") as f:
            f.write("not audio")
        linux = subprocess.run([self.binary, *self.ANSWERS, *in_order], stdin=subprocess.DEVNULL,
                               capture_output=True, cwd=folder, env=scripted_environment(), timeout=60)
        self.assertEqual(linux.returncode, IMAGE_WRITTEN, linux.stderr)
        linux_image = self.image_of(folder)
        os.remove(os.path.join(folder, IMAGE))

        command = '@"%s" %s ' % (windows_path(self.exe), " ".join(self.ANSWERS))
        for pattern in ("*.wav", ".\\*.wav", "?*.w?v"):
            with self.subTest(pattern=pattern):
                result = run_batch(folder, [command + pattern + " < NUL"])
                self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stdout + result.stderr)
                self.assertTrue(self.image_of(folder) == linux_image, "the tracks are not those of the names' order")
                os.remove(os.path.join(folder, IMAGE))
        for pattern, named in (('"*.wav"', "*.wav"), ("*.flac", "*.flac"), ("Loops.w*", "Loops.w*")):
            with self.subTest(pattern=pattern):
                result = run_batch(folder, [command + pattern + " < NUL"])
                self.assertNotEqual(result.returncode, IMAGE_WRITTEN)
                self.assertIn("%s: Datei oeffnen: %s: " % (EXE_NAME, named), result.stderr.decode("utf-8"))
        self.assertEqual(sorted(os.listdir(folder)), sorted(in_order + ["Loops.wav", "notes.txt"]))


class NotAFile(WineTestCase):
    """A folder or a device given as a file: code 75 at once, and after Yes the
    refusal of a file that holds nothing, as on Linux."""

    def test_folder_and_device_are_refused_as_on_linux(self):
        folder = self.folder("packwerk wine ")
        os.mkdir(os.path.join(folder, "Ordner.wav"))
        cases = [("folder", windows_path(os.path.join(folder, "Ordner.wav")), os.path.join(folder, "Ordner.wav")),
                 ("device", "NUL", "/dev/null")]
        for name, windows_argument, linux_argument in cases:
            with self.subTest(name):
                linux = subprocess.run([self.binary, linux_argument], input=b"Jx", capture_output=True, cwd=folder,
                                       env=scripted_environment(), timeout=60)
                result = subprocess.run(["wine", self.exe, windows_argument], input=b"Jx", capture_output=True,
                                        cwd=folder, env=wine_environment(), timeout=WINE_TIMEOUT)
                stderr = result.stderr.decode("utf-8", "replace")
                self.assertEqual(result.returncode, linux.returncode, stderr)
                self.assertEqual(result.returncode, REFUSED)
                self.assertIn("Unhandled Error #75", stderr)
                self.assertIn("Path/File access error", stderr)
                self.assertEqual(result.stdout, linux.stdout)
        self.assertEqual(os.listdir(folder), ["Ordner.wav"])


class NothingOfTheUsersReplaced(WineTestCase):
    """Windows names a file whatever the case of its letters: the image is told
    from the files named by the file's identity, not by the spelling of its path."""

    def test_an_input_spelled_in_other_letters_is_no_name_for_the_image(self):
        folder = self.folder("packwerk wine ")
        names = typical_inputs(folder)
        def contents():
            found = {}
            for name in names:
                with open(os.path.join(folder, name), "rb") as f:
                    found[name] = f.read()
            return found

        before = contents()
        result = subprocess.run(["wine", self.exe, "--4bit", "none", "--format", "6581", "-o", "OUTRO.WAV", *names],
                                stdin=subprocess.DEVNULL, capture_output=True, cwd=folder, env=wine_environment(),
                                timeout=WINE_TIMEOUT)
        self.assertEqual((result.returncode, result.stdout), (REFUSED, b""), result.stderr)
        self.assertEqual(result.stderr.replace(b"\r\n", b"\n").decode("utf-8"),
                         "%s: cannot write the image OUTRO.WAV: it is one of the files named; give -o another name\n"
                         % EXE_NAME)
        self.assertEqual(contents(), before)
        self.assertEqual(sorted(os.listdir(folder)), sorted(names))


class FailureReasons(WineTestCase):
    """Each file refused is told with its own reason, never with the words of
    the failure before it."""

    def test_a_folder_and_a_device_after_a_missing_file_name_their_own_reason(self):
        folder = self.folder("packwerk wine ")
        os.mkdir(os.path.join(folder, "Ordner.reu"))
        result = subprocess.run(["wine", self.exe, "--list", "Fehlt.reu", "Ordner.reu", "NUL"], input=b"",
                                capture_output=True, cwd=folder, env=wine_environment(), timeout=WINE_TIMEOUT)
        self.assertEqual(result.returncode, REFUSED, result.stderr)
        # "<program>: <file>: <reason>", one line each
        lines = result.stderr.replace(b"\r\n", b"\n").decode("utf-8").splitlines()
        reasons = dict(line.split(": ", 2)[1:] for line in lines)
        self.assertEqual(sorted(reasons), ["Fehlt.reu", "NUL", "Ordner.reu"], lines)
        for name in ("Ordner.reu", "NUL"):
            self.assertNotEqual(reasons[name], reasons["Fehlt.reu"], name)


def pcm_wave(path, rate, channels, sample_width, seconds, frequency):
    """A sine of 16- or 24-bit PCM, as a DAW exports it, written with Python's wave."""
    import math
    import wave
    full_scale = 2 ** (8 * sample_width - 1) - 1
    frames = bytearray()
    for i in range(int(rate * seconds)):
        value = int(0.4 * full_scale * math.sin(2 * math.pi * frequency * i / rate))
        frames += value.to_bytes(sample_width, "little", signed=True) * channels
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(sample_width)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


class Prepare(WineTestCase):
    """`--prepare` in the Windows program: the same tracks and screen as on Linux."""

    def test_sixteen_and_twenty_four_bit_inputs_prepare_as_on_linux(self):
        folder = self.folder("packwerk wine ")
        names = ["Pad 44k.wav", "Bass 48k.wav"]
        pcm_wave(os.path.join(folder, names[0]), 44100, 2, 2, 1.5, 440)
        pcm_wave(os.path.join(folder, names[1]), 48000, 1, 3, 1.0, 110)
        self.prepare_on_both(folder, names)


class Shortcut(WineTestCase):
    """Files dropped onto a shortcut whose target ends in `--prepare` arrive
    after it: audio of any kind is prepared, ready files stay as they are, and
    the image is the Linux program's for the same command."""

    def test_files_dropped_onto_a_prepare_shortcut(self):
        folder = self.folder("packwerk wine ")
        names = ["Lied.flac", "Fertig.wav"]
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", os.path.join(folder, names[0]),
                        "synth", "1.5", "sine", "440", "vol", "0.5"], check=True, timeout=60)
        with open(os.path.join(folder, names[1]), "wb") as f:
            f.write(wav_bytes(bytes((i * 11) % 256 for i in range(7819)), rate=7819))
        # What Explorer runs for such a shortcut: its target, then the dropped paths.
        stdout, image, linux_image = self.prepare_on_both(folder, names)
        self.assertIn("02 Fertig", stdout.decode())
        # The ready track is the same to the byte.
        from dialogue import DATA_START
        # Track 2's directory entry: 16 bytes after track 1's, start and length after its name.
        ready_start, ready_length = int.from_bytes(image[42:45], "big"), int.from_bytes(image[45:48], "big")
        self.assertEqual((ready_start, ready_length), (DATA_START + int.from_bytes(image[29:32], "big"), 7819))
        self.assertEqual(image[ready_start:ready_start + ready_length],
                         linux_image[ready_start:ready_start + ready_length])

    def test_keys_typed_while_preparing_answer_nothing(self):
        folder = self.folder("packwerk wine ")
        long_file = os.path.join(folder, "Lang.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-c", "2", "-b", "16", long_file, "synth", "240", "sine", "440",
                        "vol", "0.5"], check=True, timeout=60)
        # Typed as soon as the window opened: preparing takes less than a second,
        # and the keys must surely come before the track list.
        session = self.wine_session(folder, ["--prepare", "--rate", "7819", windows_path(long_file)], gate=True)
        session.send_keys("Enter")
        session.send_text("2")
        session.open_gate()
        session.wait_for(HELP_MOVE, timeout=WINE_TIMEOUT)
        time.sleep(1)
        self.assertIn(HELP_MOVE, session.screen_lines())
        session.send_keys("Enter")
        session.wait_for(FORMAT_QUESTION)
        session.send_text("1")
        self.close_owned_window(session, IMAGE_WRITTEN)
        self.assertEqual(sorted(os.listdir(folder)), ["Lang.wav", IMAGE])

    def test_a_file_dropped_onto_the_program_itself_is_refused_with_a_hint(self):
        folder = self.folder("packwerk wine ")
        flac = os.path.join(folder, "Lied.flac")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", flac, "synth", "0.5", "sine", "440"],
                       check=True, timeout=60)
        result = subprocess.run(["wine", self.exe, windows_path(flac)], input=b"x", capture_output=True,
                                cwd=folder, env=wine_environment(), timeout=WINE_TIMEOUT)
        self.assertEqual(result.returncode, REFUSED)
        self.assertEqual(result.stderr.replace(b"\r\n", b"\n").decode(),
                         "%s: Lied.flac is not an 8-bit WAV file at a C64 rate; --prepare converts it: give "
                         "--prepare before the files\n" % EXE_NAME)


class Sorted(WineTestCase):
    """`--sort` in the Windows program: files handed over in any order (Explorer
    hands the file grabbed first) become the tracks the Linux program makes of
    them, in the order of their names, also with the shortcut's `--sort --prepare`."""

    def test_numbers_umlauts_and_case_sort_as_on_linux(self):
        from test_output import expected_image
        from test_sort import FIRST_FOLDER, LINEAR_IMAGE, sort_inputs
        keys = b"\r3"
        for options in (["--sort"], ["--sort", "--prepare"]):
            with self.subTest(options=options):
                folder = self.folder("packwerk wine ")
                given, in_image = sort_inputs(folder)
                image_path = os.path.join(folder, FIRST_FOLDER, LINEAR_IMAGE)
                linux = subprocess.run([self.binary, *options, *[os.path.join(folder, n) for n in given]],
                                       input=keys, capture_output=True, cwd=folder, env=scripted_environment(),
                                       timeout=60)
                self.assertEqual(linux.returncode, IMAGE_WRITTEN, linux.stderr)
                with open(image_path, "rb") as f:
                    linux_image = f.read()
                self.assertTrue(linux_image == expected_image(in_image), "the Linux program sorted otherwise")
                os.remove(image_path)

                result = subprocess.run(["wine", self.exe, *options,
                                         *[windows_path(os.path.join(folder, n)) for n in given]],
                                        input=keys, capture_output=True, cwd=folder, env=wine_environment(),
                                        timeout=WINE_TIMEOUT)
                self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
                self.assertEqual(result.stdout, linux.stdout)
                # Beside the first file in sorted order, with the tracks in that order.
                with open(image_path, "rb") as f:
                    self.assertTrue(f.read() == linux_image, "the Windows program sorted otherwise")


class Keep(WineTestCase):
    """`--keep` in the Windows program: a kept copy never replaces a file, whichever
    way the folder is spelled, and a missing keep folder is made where its parent is."""

    KEYS = b"\r1x"

    def song_folder(self):
        """Song.flac to be decoded and the person's ready Song_7819.wav, whose name
        is the one the FLAC's copy would get; returns the folder and the WAV's bytes."""
        folder = self.folder("packwerk wine ")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", os.path.join(folder, "Song.flac"),
                        "synth", "0.5", "sine", "440", "vol", "0.5"], check=True, timeout=60)
        ready = wav_bytes(bytes((i * 5) % 256 for i in range(3000)), rate=7819)
        with open(os.path.join(folder, "Song_7819.wav"), "wb") as f:
            f.write(ready)
        return folder, ready

    def keep_run(self, folder, keep, names):
        return subprocess.run(["wine", self.exe, "--prepare", "--rate", "7819", "--keep", keep, *names],
                              input=self.KEYS, capture_output=True, cwd=folder, env=wine_environment(),
                              timeout=WINE_TIMEOUT)

    def assertKeptTrack(self, path):
        import wave
        with wave.open(path, "rb") as kept:
            self.assertEqual((kept.getnchannels(), kept.getsampwidth(), kept.getframerate(), kept.getnframes()),
                             (1, 1, 7819, 3910))

    def test_a_kept_copy_never_replaces_an_input_however_the_folder_is_spelled(self):
        spellings = {
            "dot": lambda folder: ".",
            "backslashes": windows_path,
            "slashes": lambda folder: windows_path(folder).replace("\\", "/"),
            "trailing backslash": lambda folder: windows_path(folder) + "\\",
            "trailing slash": lambda folder: windows_path(folder).replace("\\", "/") + "/",
            "other case": lambda folder: "z" + windows_path(folder)[1:].upper(),
        }
        for spelling, spell in spellings.items():
            with self.subTest(spelling):
                folder, ready = self.song_folder()
                result = self.keep_run(folder, spell(folder), ["Song.flac", "Song_7819.wav"])
                self.assertEqual(result.returncode, IMAGE_WRITTEN, (result.stdout[-600:], result.stderr))
                with open(os.path.join(folder, "Song_7819.wav"), "rb") as f:
                    self.assertTrue(f.read() == ready, "the person's Song_7819.wav changed")
                self.assertEqual(sorted(os.listdir(folder)), sorted(
                    ["Song.flac", "Song_7819.wav", IMAGE, "Song_7819_2.wav", "Song_7819_7819.wav"]))
                self.assertKeptTrack(os.path.join(folder, "Song_7819_2.wav"))
                with open(os.path.join(folder, "Song_7819_7819.wav"), "rb") as f:
                    self.assertTrue(f.read() == ready, "the ready file's copy is not the file")

    def test_a_missing_keep_folder_is_made_where_its_parent_is(self):
        for spelling, spell in (("relative", lambda folder: "kept"),
                                ("full path, trailing backslash",
                                 lambda folder: windows_path(os.path.join(folder, "kept")) + "\\")):
            with self.subTest(spelling):
                folder, _ = self.song_folder()
                result = self.keep_run(folder, spell(folder), ["Song.flac"])
                self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
                self.assertEqual(os.listdir(os.path.join(folder, "kept")), ["Song_7819.wav"])
                self.assertKeptTrack(os.path.join(folder, "kept", "Song_7819.wav"))
        # Two folders missing are more likely a name mistyped: nothing is made.
        folder, _ = self.song_folder()
        refused = self.keep_run(folder, "gone\\kept", ["Song.flac"])
        self.assertEqual(refused.returncode, REFUSED)
        self.assertIn(b"--keep gone\\kept: no such folder", refused.stderr)
        self.assertFalse(os.path.exists(os.path.join(folder, "gone")))


class PreparedMp3(WineTestCase):
    """An MP3 through `--prepare`: the Windows program reads MPEG with the
    FFmpeg linked into it."""

    @unittest.skipUnless(shutil.which("lame"), "needs lame (Debian package lame) to make the MP3")
    def test_an_mp3_becomes_a_track_as_long_as_its_tone(self):
        from dialogue import DATA_START
        folder = self.folder("packwerk wine ")
        wave_path, mp3_path = os.path.join(folder, "Ton.wav"), os.path.join(folder, "Ton.mp3")
        rate, seconds, frequency, target_rate = 44100, 1.0, 440, 7819
        pcm_wave(wave_path, rate, 1, 2, seconds, frequency)
        subprocess.run(["lame", "--silent", wave_path, mp3_path], check=True, timeout=60)
        os.remove(wave_path)

        result = subprocess.run(["wine", self.exe, "--prepare", "--rate", str(target_rate), windows_path(mp3_path)],
                                input=b"\r3x", capture_output=True, cwd=folder, env=wine_environment(),
                                timeout=WINE_TIMEOUT)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stdout.decode("utf-8", "replace"))
        image_name = "TUNEKITE_FPGA.reu"
        self.assertEqual(sorted(os.listdir(folder)), sorted(["Ton.mp3", image_name]))
        with open(os.path.join(folder, image_name), "rb") as f:
            image = f.read()
        # Track 1's directory entry: its name, then start and length as three
        # big-endian bytes each. lame notes its encoder delay and padding in the
        # file and FFmpeg cuts them off again, so the track is as long as the
        # tone: an MPEG frame of silence more would show here.
        self.assertEqual(image[16:26], b"TRACK 01  ")
        start, length = int.from_bytes(image[26:29], "big"), int.from_bytes(image[29:32], "big")
        self.assertEqual((start, length), (DATA_START, int(seconds * target_rate)))
        # The linear table flips the top bit; a tone decoded at the wrong rate
        # or not at all would cross its middle another number of times.
        samples = [byte ^ 0x80 for byte in image[start:start + length]]
        rising = sum(1 for a, b in zip(samples, samples[1:]) if a < 128 <= b)
        self.assertLessEqual(abs(rising - frequency * seconds), 2)


class PreparedByFFmpeg(WineTestCase):
    """Formats that only FFmpeg reads through `--prepare`: the Windows program
    decodes with the same FFmpeg code as the Linux one, its SIMD code too. Its
    AAC and Opus samples may still differ from the Linux ones by 2^-24 of full
    scale (mingw's maths functions, sinf among them, round a few values of the
    decoders' tables otherwise than glibc's), far below a step of the tracks,
    which come out the same."""

    @unittest.skipUnless(shutil.which("ffmpeg"), "needs ffmpeg (Debian package ffmpeg) to encode")
    def test_aac_in_m4a_and_opus_in_webm_prepare_to_the_linux_image(self):
        folder = self.folder("packwerk wine ")
        source = os.path.join(folder, "Quelle.wav")
        pcm_wave(source, 44100, 2, 2, 1.5, 440)
        names = ["Lied.m4a", "Stimme.webm"]
        for name, codec in zip(names, ["aac", "libopus"]):
            subprocess.run(["ffmpeg", "-v", "error", "-i", source, "-c:a", codec, os.path.join(folder, name)],
                           check=True, timeout=60)
        os.remove(source)
        _, image, linux_image = self.prepare_on_both(folder, names)
        self.assertEqual(image, linux_image)


class OwnedWindow(WineTestCase):
    """A console of the program's own closes with it: what the program has to
    say stands there until a key is pressed. wine gives a program started in a
    terminal such a console, as Explorer does for a drop."""

    def flac_folder(self):
        folder = self.folder("packwerk wine ")
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", os.path.join(folder, "Lied.flac"),
                        "synth", "0.5", "sine", "440"], check=True, timeout=60)
        return folder

    def test_an_option_error_stands_until_a_key(self):
        folder = self.flac_folder()
        keep = windows_path(folder) + "\\Samples\\C64"
        cases = [
            (["--stero", "Lied.flac"], "unknown option '--stero' (and no such file)"),
            (["--prepare", "--rate", "8000", "Lied.flac"], "--rate 8000: the rates of PAL are"),
            (["--prepare", "--keep", keep, "Lied.flac"], "--keep %s: no such folder" % keep),
        ]
        for arguments, said in cases:
            with self.subTest(arguments=arguments):
                session = self.wine_session(folder, arguments)
                self.assertShown("%s: %s" % (EXE_NAME, said), self.close_owned_window(session, REFUSED))
        self.assertEqual(os.listdir(folder), ["Lied.flac"])

    def test_the_prepare_hint_stands_until_a_key(self):
        folder = self.flac_folder()
        # Dropped onto the program or its exact Send To entry: the person cannot
        # add --prepare, and is sent to the entry that prepares.
        session = self.wine_session(folder, [windows_path(os.path.join(folder, "Lied.flac"))])
        window = self.close_owned_window(session, REFUSED)
        self.assertShown("%s: Lied.flac is not an 8-bit WAV file at a C64 rate; drop it onto TUNEKITE Packwerk "
                         "(the launcher's main action, or Send To \"TUNEKITE Packwerk\"), which prepares it"
                         % EXE_NAME, window)
        # One key: the close question came, so the end prompt took none. wine's
        # console in a terminal draws the program's own screen buffer into that
        # terminal, so its rows may still stand behind the text; the question
        # that waits is the one after the advice.
        self.assertLess(window.index("which prepares it"), window.index(CLOSE_WINDOW), window)

    def test_an_umlaut_path_on_standard_error_is_written_to_the_console_as_wide_text(self):
        # The console shows code page 437: the UTF-8 bytes of "ö" would show
        # there as two other glyphs. Redirected, standard error stays UTF-8.
        folder = self.flac_folder()
        keep = windows_path(folder) + "\\J\u00f6rg\\C64"
        said = "%s: --keep %s: no such folder" % (EXE_NAME, keep)
        session = self.wine_session(folder, ["--prepare", "--keep", keep, "Lied.flac"])
        self.assertShown(said, self.close_owned_window(session, REFUSED))
        redirected = subprocess.run(["wine", self.exe, "--prepare", "--keep", keep, "Lied.flac"], input=b"",
                                    capture_output=True, cwd=folder, env=wine_environment(), timeout=WINE_TIMEOUT)
        self.assertEqual(redirected.returncode, REFUSED)
        self.assertIn(said.encode("utf-8"), redirected.stderr)


class CtrlC(WineTestCase):
    """Ctrl-C while the conversion waits on a failure question: the half-written
    image goes, and the status is that of a program ended by Ctrl-C."""

    @unittest.skipIf(os.environ.get("DISPLAY"), "a display is there: the report is a message box")
    def test_ctrl_c_during_the_conversion_leaves_nothing(self):
        folder = self.folder("packwerk wine ")
        names = typical_inputs(folder)
        session = self.wine_session(folder, [windows_path(os.path.join(folder, n)) for n in names])
        session.wait_for(HELP_MOVE, timeout=WINE_TIMEOUT)
        os.remove(os.path.join(folder, names[1]))
        session.send_keys("Enter")
        session.wait_for(FORMAT_QUESTION)
        session.send_text("1")
        session.wait_for("Continue? (J/N)", timeout=WINE_TIMEOUT)
        self.assertTrue(any(name.startswith("~" + IMAGE) for name in os.listdir(folder)), os.listdir(folder))
        session.send_keys("C-c")
        # ExitProcess(0xC000013A) as a Linux parent sees it: the low byte.
        self.assertEqual(session.wait_exit(timeout=WINE_TIMEOUT), 0xC000013A & 0xFF)
        self.assertEqual(os.listdir(folder), [names[0]])


class FailureReport(WineTestCase):
    """A folder under the image's name, made while the track list shows (before
    it, the run is refused at once): the image cannot be created, failure 75."""

    def folder_with_inputs(self):
        folder = self.folder("packwerk wine ")
        names = typical_inputs(folder)
        return folder, [windows_path(os.path.join(folder, n)) for n in names], names

    def run_to_failure(self, session, folder):
        session.wait_for(HELP_MOVE, timeout=WINE_TIMEOUT)
        os.mkdir(os.path.join(folder, IMAGE))
        session.send_keys("Enter")
        session.wait_for(FORMAT_QUESTION)
        session.send_text("1")

    @unittest.skipIf(os.environ.get("DISPLAY"), "a display is there: the report is a message box")
    def test_without_a_display_the_console_asks(self):
        folder, paths, names = self.folder_with_inputs()
        session = self.wine_session(folder, paths)
        self.run_to_failure(session, folder)
        # The prompt's last line: the lines above it are drawn before it.
        lines = session.wait_for("Continue? (J/N)", timeout=WINE_TIMEOUT)
        self.assertTrue(any("Unhandled Error #75" in line for line in lines), "\n".join(lines))
        session.send_text("n")
        self.close_owned_window(session, NOT_CONTINUED)
        self.assertEqual(sorted(os.listdir(folder)), sorted(names + [IMAGE]))
        self.assertEqual(os.listdir(os.path.join(folder, IMAGE)), [])

    @unittest.skipUnless(os.environ.get("DISPLAY") and shutil.which("xdotool"),
                         "needs a display (xvfb-run) and xdotool")
    def test_message_box_answered_no_ends_the_run(self):
        folder, paths, names = self.folder_with_inputs()
        session = self.wine_session(folder, paths, {"DISPLAY": os.environ["DISPLAY"]})
        self.run_to_failure(session, folder)
        found = subprocess.run(["xdotool", "search", "--sync", "--name", "Unhandled Error #75"],
                               capture_output=True, text=True, timeout=WINE_TIMEOUT)
        self.assertEqual(found.returncode, 0, found.stderr)
        window = found.stdout.split()[0]
        answer_no(window)
        self.close_owned_window(session, NOT_CONTINUED)
        # Nothing written: no image, no temporary file.
        self.assertEqual(sorted(os.listdir(folder)), sorted(names + [IMAGE]))
        self.assertEqual(os.listdir(os.path.join(folder, IMAGE)), [])


def answer_no(window):
    """Presses N (the No button's access key) in the message box."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=WINE_TIMEOUT)
    subprocess.run(["xdotool", "key", "--window", window, "n"], check=True, timeout=WINE_TIMEOUT)


class VersionResource(unittest.TestCase):
    """Explorer's Details of the .exe show the version that --version prints."""

    def test_file_and_product_version_are_the_printed_one(self):
        printed = subprocess.run(["wine", exe_path(), "--version"], capture_output=True, text=True,
                                 env=wine_environment(), timeout=WINE_TIMEOUT).stdout.split()[-1]
        with open(exe_path(), "rb") as f:
            exe = f.read()
        for key in ("FileVersion", "ProductVersion"):
            # A value starts on a 4-byte boundary after its name.
            entry = re.escape(f"{key}\0".encode("utf-16-le")) + b"(\0\0)?" + re.escape(
                f"{printed}\0".encode("utf-16-le"))
            self.assertRegex(exe, entry, key)



def read_shell_link(path):
    """The target, arguments and working folder of a .lnk file, as Explorer reads them."""
    target, strings = shell_link_fields(path)
    return target, strings.get("arguments", ""), strings.get("folder")


def shell_link_fields(path):
    """The target of a .lnk file and its strings by name: description (the
    tip Explorer shows), relative, folder, arguments, icon."""
    with open(path, "rb") as f:
        data = f.read()
    flags = int.from_bytes(data[0x14:0x18], "little")
    at = 0x4C
    if flags & 0x1:  # an item list, which the local path below repeats
        at += 2 + int.from_bytes(data[at:at + 2], "little")
    target = None
    if flags & 0x2:
        size = int.from_bytes(data[at:at + 4], "little")
        if data[at + 8] & 0x1:  # a local path, in the ANSI code page
            start = at + int.from_bytes(data[at + 0x10:at + 0x14], "little")
            target = data[start:data.index(b"\0", start)].decode("latin-1")
        at += size
    strings = {}
    for bit, name in ((0x4, "description"), (0x8, "relative"), (0x10, "folder"), (0x20, "arguments"),
                      (0x40, "icon")):
        if flags & bit:
            count = int.from_bytes(data[at:at + 2], "little")
            strings[name] = data[at + 2:at + 2 + 2 * count].decode("utf-16-le").rstrip("\0")
            at += 2 + 2 * count
    return target, strings


class InstallerCase(WineTestCase):
    """The installer that `make package-windows` builds next to the zip, run
    silently as an administrator deploys it.

    Run by `make test-installer`: PACKWERK_SETUP names the installer."""

    PRODUCT = "TUNEKITE Packwerk"
    KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + PRODUCT
    UNINSTALLER = "Uninstall TUNEKITE Packwerk.exe"
    # The Send To entries of each kind of install: Windows has no Send To
    # folder for all users, so both go into the installing user's.
    SEND_TO = {"HKCU": (PRODUCT + ".lnk", PRODUCT + " (exact WAV).lnk"),
               "HKLM": (PRODUCT + " (all users).lnk", PRODUCT + " (all users, exact WAV).lnk")}

    def setUp(self):
        super().setUp()
        self.setup = os.environ.get("PACKWERK_SETUP")
        if not self.setup:
            self.skipTest("PACKWERK_SETUP names no installer")
        self.zip = self.setup[:-len("-setup.exe")] + "-win64.zip"

    # The environment of the runs: the prefix and locale of the test's own
    # Windows where a test sets one up, else those the tests were started with.
    environment = {}

    def wine(self, *arguments, environment=None, **options):
        environment = self.environment if environment is None else environment
        return subprocess.run(["wine", *arguments], capture_output=True, cwd="/tmp",
                              env=dict(wine_environment(), **environment), timeout=WINE_TIMEOUT, **options)

    def settle(self):
        """Waits for every program in the prefix: the uninstaller runs a copy of
        itself from the temporary folder and returns at once."""
        subprocess.run(["wineserver", "-w"], env=dict(wine_environment(), **self.environment),
                       timeout=WINE_TIMEOUT, check=True)

    def folder_of(self, variable):
        return self.wine("cmd", "/c", "echo %" + variable + "%").stdout.decode().strip()

    def unix_path(self, path):
        prefix = self.environment.get("WINEPREFIX", os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine")))
        self.assertEqual(path[:3].upper(), "C:\\", path)
        return os.path.join(prefix, "drive_c", *path[3:].split("\\"))

    def registry(self, root):
        """The uninstall key's values, or None where there is no key."""
        result = self.wine("reg", "query", root + "\\" + self.KEY)
        if result.returncode != 0:
            return None
        values = {}
        for line in result.stdout.decode().splitlines():
            match = re.match(r"\s+(\S+)\s+(REG_\w+)\s+(.*)$", line)
            if match:
                values[match[1]] = match[3]
        return values

    def send_to(self):
        return self.unix_path(self.folder_of("APPDATA") + "\\Microsoft\\Windows\\SendTo")

    def install(self, switches):
        """Installs silently; returns the install's folder."""
        folder = (self.folder_of("ProgramFiles") + "\\" + self.PRODUCT if switches
                  else self.folder_of("LOCALAPPDATA") + "\\Programs\\" + self.PRODUCT)
        self.assertFalse(os.path.exists(self.unix_path(folder)), "left over from an earlier run: " + folder)
        self.addCleanup(self.wine, folder + "\\" + self.UNINSTALLER, "/S", environment=dict(self.environment))
        result = self.wine(self.setup, "/S", *switches)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.settle()
        return folder

    def uninstall(self, folder):
        result = self.wine(folder + "\\" + self.UNINSTALLER, "/S")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.settle()

    def convert_through(self, link, work):
        """Hands two WAV files in the wrong order to a Send To link of the exact
        kind and checks the Linux program's image of `--sort`."""
        names = typical_inputs(work)[::-1]
        linux = subprocess.run([self.binary, "--sort", *[os.path.join(work, n) for n in names]],
                               input=TYPICAL_KEYS, capture_output=True, cwd=work, env=scripted_environment(),
                               timeout=60)
        self.assertEqual(linux.returncode, 0, linux.stderr)
        linux_image = self.image_of(work)
        os.remove(os.path.join(work, IMAGE))
        result = self.run_link(link, [windows_path(os.path.join(work, n)) for n in names], TYPICAL_KEYS + b"x")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(self.image_of(work), linux_image)
        os.remove(os.path.join(work, IMAGE))

    def run_link(self, link, files, keys):
        """Runs what Explorer runs for a shortcut: its target with its
        arguments, then the files handed to it."""
        target, arguments, _ = read_shell_link(link)
        return self.wine(target, *arguments.split(), *files, input=keys)


class Installer(InstallerCase):
    """Per user and per machine, the installer puts in place the zip's files, a
    Start menu entry that shows the usage in a console, two Send To entries
    that convert the files handed to them, and an uninstaller listed in Apps
    that takes all of it away again."""

    def test_the_zip_hands_on_the_licences_of_what_the_program_links(self):
        """FFmpeg's libraries under the LGPL, libsoxr and libebur128; the
        libraries the unit tests write their files with are not in the program."""
        import zipfile
        with zipfile.ZipFile(self.zip) as release:
            names = release.namelist()
            sources = release.read("licences/SOURCES.txt").decode("utf-8-sig")
        folders = {name.split("/")[1] for name in names if name.startswith("licences/") and name.count("/") > 1}
        self.assertEqual(folders, {"ffmpeg", "libsoxr", "libebur128", "mingw-w64-x86-64-dev",
                                   "gcc-mingw-w64-base"})
        # The LGPL's text and FFmpeg's word on it, not the GPL's of the parts left out.
        self.assertEqual(sorted(name for name in names if name.startswith("licences/ffmpeg/")),
                         ["licences/ffmpeg/COPYING.LGPLv2.1.txt", "licences/ffmpeg/LICENSE.md.txt",
                          "licences/ffmpeg/debian/copyright.txt"])
        for source in ("ffmpeg", "libsoxr", "libebur128"):
            self.assertIn(f"apt-get source {source}=", sources)
        self.assertNotIn("libsndfile", sources)

    def test_silent_install_send_to_and_uninstall_leave_nothing_behind(self):
        import zipfile
        with zipfile.ZipFile(self.zip) as release:
            released = {name: release.read(name) for name in release.namelist()}
        version = re.search(r"Packwerk-(.+)-setup\.exe$", self.setup)[1]
        start_menus = {"HKCU": self.folder_of("APPDATA"), "HKLM": self.folder_of("ProgramData")}
        send_to = self.send_to()
        for switches, root in (([], "HKCU"), (["/AllUsers"], "HKLM")):
            with self.subTest(switches=switches):
                folder = self.install(switches)
                installed = self.unix_path(folder)
                links = [os.path.join(self.unix_path(start_menus[root] + "\\Microsoft\\Windows\\Start Menu\\Programs"),
                                      self.PRODUCT + ".lnk"),
                         *[os.path.join(send_to, name) for name in self.SEND_TO[root]]]

                # The zip's files, byte for byte, and the uninstaller.
                found = {os.path.relpath(os.path.join(path, name), installed)
                         for path, _, names in os.walk(installed) for name in names}
                self.assertEqual(found, set(released) | {self.UNINSTALLER})
                for name, content in released.items():
                    with open(os.path.join(installed, name), "rb") as f:
                        self.assertEqual(f.read(), content, name)

                exe = folder + "\\" + EXE_NAME
                uninstaller = '"%s\\%s"' % (folder, self.UNINSTALLER)
                values = self.registry(root)
                self.assertIsNotNone(values, root + " has no uninstall key")
                self.assertEqual({name: values.get(name) for name in
                                  ("DisplayName", "DisplayVersion", "InstallLocation", "DisplayIcon",
                                   "UninstallString", "QuietUninstallString", "NoModify", "NoRepair")},
                                 {"DisplayName": self.PRODUCT, "DisplayVersion": version,
                                  "InstallLocation": folder, "DisplayIcon": exe + ",0",
                                  "UninstallString": uninstaller, "QuietUninstallString": uninstaller + " /S",
                                  "NoModify": "0x1", "NoRepair": "0x1"})
                self.assertTrue(values.get("Publisher"))
                self.assertGreater(int(values["EstimatedSize"], 16), len(released[EXE_NAME]) // 1024)

                start, prepare, exact = links
                self.assertEqual([read_shell_link(link)[:2] for link in links],
                                 [(read_shell_link(start)[0], '/k "set "PATH=%s;%%PATH%%" & "%s" --help"' % (folder, exe)),
                                  (exe, "--pause --sort --prepare"), (exe, "--pause --sort")])
                self.assertTrue(read_shell_link(start)[0].lower().endswith("\\cmd.exe"))

                # The Start menu entry: cmd reads its command line as a batch
                # line does, in the link's folder. There the program's name is a
                # command, as README.txt writes it; the user's PATH stays.
                work = self.folder("packwerk setup ")
                target, arguments, start_folder = read_shell_link(start)
                self.assertEqual(start_folder.lower(), self.folder_of("USERPROFILE").lower())
                with open(os.path.join(work, "start.bat"), "w") as f:
                    f.write('@cd /d "%s"\r\n@"%s" %s\r\n' % (start_folder, target, arguments))
                shown = self.wine("cmd", "/c", windows_path(os.path.join(work, "start.bat")),
                                  input=("%s --version\r\nexit\r\n" % EXE_NAME).encode())
                self.assertIn("Usage: %s [--] FILE.wav..." % EXE_NAME, shown.stdout.decode())
                self.assertIn("%s %s" % (EXE_NAME, version), shown.stdout.decode(), shown.stderr.decode())
                self.assertNotIn(folder.lower(), self.wine("cmd", "/c", "echo %PATH%").stdout.decode().lower())

                # Send To: two FLACs handed over in the wrong order become the
                # Linux program's image of `--sort --prepare`; WAV files as they
                # are the one of `--sort`.
                flacs = ["10 Lied.flac", "2 Lied.flac"]
                for name, frequency in zip(flacs, (440, 330)):
                    subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", os.path.join(work, name),
                                    "synth", "1", "sine", str(frequency), "vol", "0.5"], check=True, timeout=60)
                wavs = typical_inputs(work)
                for link, names, options, keys in ((prepare, flacs, ["--sort", "--prepare"], b"\r1"),
                                                   (exact, wavs[::-1], ["--sort"], TYPICAL_KEYS)):
                    linux = subprocess.run([self.binary, *options, *[os.path.join(work, n) for n in names]],
                                           input=keys, capture_output=True, cwd=work, env=scripted_environment(),
                                           timeout=60)
                    self.assertEqual(linux.returncode, 0, linux.stderr)
                    linux_image = self.image_of(work)
                    os.remove(os.path.join(work, IMAGE))
                    # The last key closes the window that --pause keeps open.
                    result = self.run_link(link, [windows_path(os.path.join(work, n)) for n in names], keys + b"x")
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.assertIn(CLOSE_WINDOW, result.stderr.decode())
                    self.assertEqual(self.image_of(work), linux_image)
                    os.remove(os.path.join(work, IMAGE))

                self.uninstall(folder)
                self.assertFalse(os.path.exists(installed), installed)
                self.assertEqual([link for link in links if os.path.exists(link)], [])
                self.assertIsNone(self.registry(root))

    def test_each_install_keeps_its_own_send_to_entries(self):
        """Installed for the user and for all users side by side, each install
        takes away only its own Send To entries; a link of its name that leads
        to another program stays too."""
        send_to = self.send_to()
        own = self.install([])
        everyone = self.install(["/AllUsers"])
        for root, folder in (("HKCU", own), ("HKLM", everyone)):
            for name, arguments in zip(self.SEND_TO[root], ("--pause --sort --prepare", "--pause --sort")):
                with self.subTest(link=name):
                    self.assertEqual(read_shell_link(os.path.join(send_to, name))[:2],
                                     (folder + "\\" + EXE_NAME, arguments))

        # The user's own entry replaced by one of the same name for the other copy.
        prepare, exact = [os.path.join(send_to, name) for name in self.SEND_TO["HKCU"]]
        shutil.copyfile(os.path.join(send_to, self.SEND_TO["HKLM"][1]), exact)
        self.uninstall(own)
        self.assertFalse(os.path.exists(prepare))
        self.assertEqual(read_shell_link(exact)[0], everyone + "\\" + EXE_NAME)
        os.remove(exact)
        for name in self.SEND_TO["HKLM"]:
            self.assertTrue(os.path.exists(os.path.join(send_to, name)), name)
        self.convert_through(os.path.join(send_to, self.SEND_TO["HKLM"][1]), self.folder("packwerk setup "))

        self.uninstall(everyone)
        self.assertEqual([name for name in os.listdir(send_to) if name.startswith(self.PRODUCT)], [])


# A Windows of each display language the installer speaks: the locale wine
# takes it from, the names of the Send To entries (for the user alone, then for
# all users), the descriptions of the links (Start menu, then Send To), and the
# dialogue's header and first help line in that language.
DISPLAY_LANGUAGES = {
    "en_US.UTF-8": {"send_to": {"HKCU": ("TUNEKITE Packwerk.lnk", "TUNEKITE Packwerk (exact WAV).lnk"),
                                "HKLM": ("TUNEKITE Packwerk (all users).lnk",
                                         "TUNEKITE Packwerk (all users, exact WAV).lnk")},
                    "descriptions": ("Convert WAV files into a REU image",
                                     "Prepare any audio files and put them into a REU image",
                                     "Put 8-bit WAV files at a C64 rate into a REU image as they are"),
                    "dialogue": ("TUNEKITE v03_v04 Packwerk - made by ostwindKR",
                                 "Cursor up/down: go to the next track that can be switched")},
    "de_DE.UTF-8": {"send_to": {"HKCU": ("TUNEKITE Packwerk.lnk", "TUNEKITE Packwerk (WAV unverändert).lnk"),
                                "HKLM": ("TUNEKITE Packwerk (alle Benutzer).lnk",
                                         "TUNEKITE Packwerk (alle Benutzer, WAV unverändert).lnk")},
                    "descriptions": ("WAV-Dateien in ein REU-Image umwandeln",
                                     "Beliebige Audiodateien aufbereiten und in ein REU-Image packen",
                                     "8-Bit-WAV-Dateien mit C64-Rate unverändert in ein REU-Image packen"),
                    "dialogue": (HEADER.strip(), HELP_MOVE)},
}
# Setting up a prefix takes far longer than any run in it.
PREFIX_TIMEOUT = 600


class InstallerLanguage(InstallerCase):
    """The installer on an English and on a German Windows: a fresh wine
    prefix for each, whose display language wine takes from the locale. The
    Send To and Start menu entries are named and described in that language,
    and an uninstaller that runs in the other language still takes them away.
    The locales are compiled for the test alone (LOCPATH), so that the machine
    needs none of them generated."""

    def setUp(self):
        super().setUp()
        self.locales = self.folder("packwerk locales ")
        for name in DISPLAY_LANGUAGES:
            language, charset = name.split(".")
            subprocess.run(["localedef", "-i", language, "-f", charset,
                            os.path.join(self.locales, name)], check=True, capture_output=True, timeout=120)

    def windows_in(self, locale):
        """A fresh prefix whose display language is `locale`'s; the runs that
        follow go there, in that locale."""
        prefix = self.folder("packwerk prefix ")
        self.environment = {"WINEPREFIX": prefix}
        self.speak(locale)
        self.addCleanup(self.end_prefix, prefix)
        subprocess.run(["wineboot", "-i"], env=dict(wine_environment(), **self.environment), capture_output=True,
                       timeout=PREFIX_TIMEOUT, check=True)
        subprocess.run(["wineserver", "-w"], env=dict(wine_environment(), **self.environment),
                       timeout=PREFIX_TIMEOUT, check=True)

    @staticmethod
    def end_prefix(prefix):
        """Stops the prefix's programs and its wineserver, which writes the
        registry as it ends, before the prefix goes."""
        env = dict(wine_environment(), WINEPREFIX=prefix)
        subprocess.run(["wineserver", "-k"], env=env, timeout=WINE_TIMEOUT)
        subprocess.run(["wineserver", "-w"], env=env, timeout=WINE_TIMEOUT)
        shutil.rmtree(prefix, True)

    def speak(self, locale):
        """The runs that follow are in `locale`, which no other language
        variable overrides."""
        self.environment = {"WINEPREFIX": self.environment["WINEPREFIX"], "LOCPATH": self.locales,
                            "LANG": locale, "LC_ALL": locale, "LANGUAGE": "", "LC_MESSAGES": ""}

    def test_entries_are_named_in_the_display_language(self):
        for locale, expected in DISPLAY_LANGUAGES.items():
            other = next(name for name in DISPLAY_LANGUAGES if name != locale)
            with self.subTest(locale=locale):
                self.windows_in(locale)
                send_to = self.send_to()
                start_menus = {"HKCU": self.folder_of("APPDATA"), "HKLM": self.folder_of("ProgramData")}
                for switches, root in (([], "HKCU"), (["/AllUsers"], "HKLM")):
                    with self.subTest(switches=switches):
                        self.speak(locale)
                        folder = self.install(switches)
                        start = os.path.join(
                            self.unix_path(start_menus[root] + "\\Microsoft\\Windows\\Start Menu\\Programs"),
                            self.PRODUCT + ".lnk")
                        self.assertEqual(sorted(name for name in os.listdir(send_to) if name.startswith(self.PRODUCT)),
                                         sorted(expected["send_to"][root]))
                        links = [start, *[os.path.join(send_to, name) for name in expected["send_to"][root]]]
                        self.assertEqual(tuple(shell_link_fields(link)[1].get("description") for link in links),
                                         expected["descriptions"])
                        self.assertEqual([read_shell_link(link)[:2] for link in links[1:]],
                                         [(folder + "\\" + EXE_NAME, "--pause --sort --prepare"),
                                          (folder + "\\" + EXE_NAME, "--pause --sort")])

                        if root == "HKCU":
                            self.assertDialogueSpeaks(links[1], expected["dialogue"],
                                                      DISPLAY_LANGUAGES[other]["dialogue"])

                        # The display language changed since the install.
                        self.speak(other)
                        self.uninstall(folder)
                        self.assertEqual([link for link in links if os.path.exists(link)], [])
                        self.assertFalse(os.path.exists(self.unix_path(folder)))


    def assertDialogueSpeaks(self, link, texts, others):
        """Two WAV files handed to the Send To `link` as Explorer hands them
        over: the dialogue's first screen shows `texts` and none of `others`,
        the other language's; the run goes on to its image."""
        work = self.folder("packwerk language ")
        paths = [windows_path(os.path.join(work, name)) for name in typical_inputs(work)]
        target, arguments, _ = read_shell_link(link)
        session = self.start_session([target, *arguments.split(), *paths], cwd=work,
                                     environment=dict(self.environment, WINEDEBUG="-all"),
                                     prefix=["sh", "-c", 'exec "$@" 2>&1', "sh", "wine"])
        screen = "\n".join(session.wait_for(texts[-1], timeout=WINE_TIMEOUT))
        for text in texts:
            self.assertIn(text, screen)
        for text in others:
            self.assertNotIn(text, screen)
        session.send_keys("Enter")
        # The format menu, whose choices name the chips in either language.
        session.wait_for("6581", timeout=WINE_TIMEOUT)
        session.send_text("1")
        self.close_owned_window(session, IMAGE_WRITTEN)
        self.assertTrue(os.path.exists(os.path.join(work, IMAGE)))
        self.settle()


class Resources(unittest.TestCase):
    """What the .exe carries for Windows to read before the program runs and for
    Explorer to show, read from the file with icoutils' wrestool."""

    MANIFEST, ICON_GROUP, VERSION = 24, 14, 16

    def setUp(self):
        self.exe = exe_path()
        for tool in ("wrestool", "icotool"):
            if shutil.which(tool) is None:
                self.fail("%s (Debian package icoutils) is needed to read the .exe's resources" % tool)

    def resource(self, kind, name=None):
        arguments = ["wrestool", "--extract", "--raw", "--type=%d" % kind]
        if name is not None:
            arguments.append("--name=%d" % name)
        return subprocess.run(arguments + [self.exe], check=True, capture_output=True, timeout=60).stdout

    def test_the_manifest_allows_long_paths_and_names_the_systems(self):
        manifest = self.resource(self.MANIFEST, 1).decode("utf-8")
        self.assertRegex(manifest, r'<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">'
                                   r'\s*true\s*</longPathAware>')
        self.assertIn('<requestedExecutionLevel level="asInvoker"', manifest)
        systems = {
            "Windows 7": "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
            "Windows 8": "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",
            "Windows 8.1": "1f676c76-80e1-4239-95bb-83d0f6d0da78",
            "Windows 10 and 11": "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a",
        }
        for system, guid in systems.items():
            with self.subTest(system=system):
                self.assertIn('<supportedOS Id="{%s}"/>' % guid, manifest)

    def test_the_first_icon_holds_every_size_of_the_launchers_icon(self):
        with tempfile.TemporaryDirectory() as folder:
            icon = os.path.join(folder, "first.ico")
            # Without --raw, wrestool puts the first icon group back together as an .ico file.
            with open(icon, "wb") as f:
                f.write(subprocess.run(["wrestool", "--extract", "--type=%d" % self.ICON_GROUP, "--name=1", self.exe],
                                       check=True, capture_output=True, timeout=60).stdout)
            listing = subprocess.run(["icotool", "--list", icon], check=True, capture_output=True, text=True,
                                     timeout=60).stdout
        sizes = sorted(int(size) for size in re.findall(r"--width=(\d+)", listing))
        self.assertEqual(sizes, [16, 24, 32, 48, 64, 256])

    def test_the_version_resource_names_the_copyright_holders_and_the_licence(self):
        version = self.resource(self.VERSION).decode("utf-16-le", "replace")
        self.assertIn("LegalCopyright\0Copyright (C) 2026 the tunekite-packwerk developers; GPL-3.0-or-later",
                      version)


if __name__ == "__main__":
    unittest.main()
