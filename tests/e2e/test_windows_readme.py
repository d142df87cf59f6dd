# SPDX-License-Identifier: GPL-3.0-or-later
"""The text files of the Windows zip, as tools/windows_package.py writes them
from this repository's README.md and packaging/windows/LIESMICH.md: README.txt
and its German counterpart LIESMICH.txt hold only what a Windows user reads
(no Linux paths, shell prompts, Debian packages or signals) and, like
SOURCES.txt, fit a console of 80 columns. Each names the installer's entries
as the installer does in its language. Needs no Windows build."""

import importlib.util
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "tools", "windows_package.py")
LIESMICH = os.path.join(ROOT, "packaging", "windows", "LIESMICH.md")
INSTALLER = os.path.join(ROOT, "packaging", "windows", "installer.nsi")

spec = importlib.util.spec_from_file_location("windows_package", SCRIPT)
windows_package = importlib.util.module_from_spec(spec)
spec.loader.exec_module(windows_package)

# What only the Linux text says; `apt` as a word, so that "adapt" passes.
# Windows has Send To entries and shortcuts, no launcher.
LINUX_ONLY = [r"~/", r"sudo", r"\bapt\b", r"build/", r"\$ ", r"signal", r"launcher"]
WIDTH = 79


def readme_txt():
    """README.txt as the zip gets it, written into a temporary folder."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
            lines = windows_package.readme(f.read(), "0.2.0")
        path = os.path.join(folder, "README.txt")
        windows_package.write_crlf(path, lines)
        with open(path, encoding="utf-8-sig", newline="") as f:
            return f.read()


def liesmich_txt():
    """LIESMICH.txt as the zip gets it."""
    with tempfile.TemporaryDirectory() as folder:
        with open(LIESMICH, encoding="utf-8") as f:
            lines = windows_package.liesmich(f.read(), "0.2.0")
        path = os.path.join(folder, "LIESMICH.txt")
        windows_package.write_crlf(path, lines)
        with open(path, encoding="utf-8-sig", newline="") as f:
            return f.read()


def send_to_names(language):
    """The Send To entries' names that the installer gives in `language`
    (ENGLISH or GERMAN): per user, then for all users."""
    with open(INSTALLER, encoding="utf-8") as f:
        words = dict(re.findall(r'^!define (\w+) "(.*)"$', f.read(), re.MULTILINE))
    exact, everyone = words["EXACT_" + language], words["ALL_USERS_" + language]
    return ["TUNEKITE Packwerk (%s)" % exact, "TUNEKITE Packwerk (%s)" % everyone,
            "TUNEKITE Packwerk (%s, %s)" % (everyone, exact)]


class PlainText:
    """What README.txt and LIESMICH.txt have in common."""

    def test_has_no_linux_only_line(self):
        for pattern in LINUX_ONLY:
            with self.subTest(pattern=pattern):
                found = [line for line in self.lines if re.search(pattern, line)]
                self.assertEqual(found, [])

    def test_fits_80_columns(self):
        self.assertEqual([line for line in self.lines if len(line) > WIDTH], [])

    def test_names_the_send_to_entries_as_the_installer_does(self):
        """Sentences as wrapped lines joined again."""
        text = " ".join(self.text.split())
        for name in send_to_names(self.LANGUAGE):
            with self.subTest(name=name):
                self.assertIn(self.QUOTES % name, text)


class ReadmeTxt(PlainText, unittest.TestCase):
    LANGUAGE = "ENGLISH"
    QUOTES = '"%s"'

    def setUp(self):
        self.text = readme_txt()
        self.lines = self.text.split("\r\n")

    def test_speaks_of_windows(self):
        for needed in ["TUNEKITE_v03_v04_Packwerk.exe --prepare", "for %f in (*.flac) do",
                       "< keys.txt", "C:\\C64\\tracks\\01 Intro.wav", "0xC000013A",
                       "tunekite-packwerk-0.2.0.tar.gz"]:
            with self.subTest(needed=needed):
                self.assertIn(needed, self.text)

    def test_says_what_a_windows_user_meets(self):
        """Sentences as wrapped lines joined again."""
        text = " ".join(self.text.split())
        for needed in [
                # The release's own name, not a placeholder.
                "the installer, TUNEKITE_v03_v04_Packwerk-0.2.0-setup.exe.",
                # What dropping onto the .exe itself takes, and the way for the rest.
                "Select 8-bit WAV files at a C64 rate in Explorer and drop them onto it; any other audio "
                "goes through Send To \"TUNEKITE Packwerk\" or a shortcut with --prepare",
                "Dropped onto the program itself, WAV files are taken as they are and must be 8-bit WAV "
                "files at a C64 rate",
                "the Send To entries give it",
                # The refusal of the image's folder, with an example of its own.
                "the run ends with status 1: TUNEKITE_v03_v04_Packwerk.exe: cannot write the image into "
                "E:\\: Access is denied, or ...: too little room",
                # Ctrl-C as the status reads and as %ERRORLEVEL% shows it.
                "Ctrl-C ends the program with status 0xC000013A (%ERRORLEVEL% shows it as -1073741510)",
                "ended by Ctrl-C ends with status 0xC000013A, which %ERRORLEVEL% shows as -1073741510",
                # A batch file saved as UTF-8.
                "must begin with chcp 65001 >NUL",
                # Wildcards typed in a console.
                "TUNEKITE_v03_v04_Packwerk.exe --sort *.wav takes every WAV file of the current folder",
                # The Start menu's console.
                "where TUNEKITE_v03_v04_Packwerk.exe works as a command"]:
            with self.subTest(needed=needed):
                self.assertIn(needed, text)
        self.assertNotIn("VERSION", self.text)


class LiesmichTxt(PlainText, unittest.TestCase):
    LANGUAGE = "GERMAN"
    QUOTES = "„%s“"

    def setUp(self):
        self.text = liesmich_txt()
        self.lines = self.text.split("\r\n")

    def test_speaks_of_windows_in_german(self):
        """What README.txt shows a Windows user, in the German text too."""
        text = " ".join(self.text.split())
        for needed in ["TUNEKITE v03_v04 Packwerk 0.2.0 für Windows",
                       "TUNEKITE_v03_v04_Packwerk-0.2.0-setup.exe", "In English: README.txt",
                       "TUNEKITE_v03_v04_Packwerk.exe --prepare", "for %f in (*.flac) do", "< keys.txt",
                       "chcp 65001 >NUL", "0xC000013A", "-1073741510", "--language de",
                       "\"C:\\Tools\\TUNEKITE_v03_v04_Packwerk.exe\" --sort --prepare",
                       "TUNEKITE_v03_v04_Packwerk.exe --sort *.wav", "tunekite-packwerk-0.2.0.tar.gz",
                       "Senden an", "Verknüpfung"]:
            with self.subTest(needed=needed):
                self.assertIn(needed, text)
        self.assertNotIn("VERSION", self.text)

    def test_readme_txt_points_to_it(self):
        self.assertIn("Auf Deutsch: LIESMICH.txt.", " ".join(readme_txt().split()))


class Marks(unittest.TestCase):
    def test_linux_blocks_dropped_windows_blocks_kept(self):
        markdown = "a\n<!-- linux -->\nb\n<!-- /linux -->\n<!-- windows -->\nc\n<!-- /windows -->\nd"
        self.assertEqual(windows_package.for_windows(markdown), "a\nc\nd")

    def test_marks_that_do_not_pair_up_stop_the_package(self):
        for markdown in ["<!-- linux -->\na", "a\n<!-- /windows -->",
                         "<!-- linux -->\n<!-- windows -->\n<!-- /windows -->\n<!-- /linux -->",
                         "<!-- linux -->\na\n<!-- /windows -->"]:
            with self.subTest(markdown=markdown), self.assertRaises(SystemExit):
                windows_package.for_windows(markdown)


class SourcesTxt(unittest.TestCase):
    def test_names_every_source_and_fits_80_columns(self):
        libraries = [("libsndfile", "libsndfile", "1.2.0-1"), ("libogg", "libogg", "1.3.5-3")]
        runtime = [("mingw-w64-x86-64-dev", "mingw-w64", "10.0.0-3")]
        lines = windows_package.sources_text(libraries, runtime, "0.2.0")
        self.assertEqual([line for line in lines if len(line) > WIDTH], [])
        for _, source, version in libraries + runtime:
            with self.subTest(source=source):
                self.assertIn(f"    apt-get source {source}={version}", lines)
                self.assertIn(f"    https://snapshot.debian.org/package/{source}/{version}/", lines)
        text = "\n".join(lines)
        self.assertIn("tunekite-packwerk-0.2.0.tar.gz", text)
        self.assertIn("make package-windows", text)
        self.assertNotIn("ask the program's authors", text)


class Script(unittest.TestCase):
    def test_writes_readme_licences_and_sources(self):
        """The script as cmake/package-windows.mk runs it, here with one
        library of made-up licence; where the compiler's run-time packages are
        not installed, there is nothing to write SOURCES.txt from."""
        if subprocess.run(["dpkg-query", "-W", *windows_package.RUNTIME_PACKAGES],
                          capture_output=True).returncode != 0:
            self.skipTest("the mingw-w64 packages are not installed")
        with tempfile.TemporaryDirectory() as folder:
            libraries = os.path.join(folder, "libraries")
            os.makedirs(os.path.join(libraries, "libogg"))
            with open(os.path.join(libraries, "libogg.source"), "w") as f:
                f.write("libogg 1.3.5-3\n")
            with open(os.path.join(libraries, "libogg", "COPYING"), "w") as f:
                f.write("a licence\n")
            out = os.path.join(folder, "zip")
            subprocess.run([sys.executable, SCRIPT, out, "--version", "0.2.0", "--readme",
                            os.path.join(ROOT, "README.md"), "--liesmich", LIESMICH,
                            "--licence", os.path.join(ROOT, "LICENSE"),
                            "--libraries", libraries, "libogg"], check=True)
            with open(os.path.join(out, "README.txt"), encoding="utf-8-sig", newline="") as f:
                self.assertEqual(f.read(), readme_txt())
            with open(os.path.join(out, "LIESMICH.txt"), encoding="utf-8-sig", newline="") as f:
                self.assertEqual(f.read(), liesmich_txt())
            with open(os.path.join(out, "licences", "libogg", "COPYING.txt"), "rb") as f:
                self.assertEqual(f.read(), b"a licence\r\n")
            with open(os.path.join(out, "licences", "SOURCES.txt"), encoding="utf-8-sig") as f:
                self.assertIn("apt-get source libogg=1.3.5-3", f.read())


if __name__ == "__main__":
    unittest.main()
