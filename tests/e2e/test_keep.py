# SPDX-License-Identifier: GPL-3.0-or-later
"""`--keep` never replaces a file: a kept copy whose name an input of the same
run already has, reached by `.` or by the folder's full path, or a copy of an
earlier run, gets the next number, and the file under the name stays byte for
byte. A keep folder that is not there yet is made where its parent is."""

import os
import subprocess
import unittest
import wave

from dialogue import IMAGE_WRITTEN, REFUSED
from harness import TerminalTestCase, wav_bytes

KEYS = b"\r1x"
IMAGE = "TUNEKITE_6581.reu"


def sox_flac(path, seconds=0.5, frequency=440):
    """A 16-bit FLAC made by sox (Debian package sox), as a person makes one."""
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", path, "synth", str(seconds), "sine",
                    str(frequency), "vol", "0.5"], check=True, capture_output=True, timeout=120)


class Keep(TerminalTestCase):
    def song_folder(self):
        """Song.flac to be decoded and the user's ready Song_7819.wav, whose name
        is the one the FLAC's copy would get."""
        folder = self.make_wav_folder()
        sox_flac(folder.file("Song.flac"))
        folder.inputs["Song.flac"] = folder.read("Song.flac")
        folder.add("Song_7819.wav", wav_bytes(bytes((i * 5) % 256 for i in range(3000)), rate=7819))
        return folder

    def assertKeptTrack(self, path, frames):
        with wave.open(path, "rb") as kept:
            self.assertEqual((kept.getnchannels(), kept.getsampwidth(), kept.getframerate(), kept.getnframes()),
                             (1, 1, 7819, frames))

    def test_a_kept_copy_never_replaces_an_input_of_the_same_run(self):
        for spelling in ("dot", "full path"):
            with self.subTest(spelling):
                folder = self.song_folder()
                keep = "." if spelling == "dot" else folder.path
                result = self.run_scripted(["--prepare", "--rate", "7819", "--keep", keep, "Song.flac",
                                            "Song_7819.wav"], keys=KEYS, cwd=folder.path)
                self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
                self.assertEqual(folder.changed_inputs(), [])
                self.assertEqual(folder.new_files(), sorted([IMAGE, "Song_7819_2.wav", "Song_7819_7819.wav"]))
                self.assertKeptTrack(folder.file("Song_7819_2.wav"), 3910)
                self.assertEqual(folder.read("Song_7819_7819.wav"), folder.inputs["Song_7819.wav"])

    def test_copies_of_an_earlier_run_stay_and_the_new_ones_get_the_next_number(self):
        folder = self.song_folder()
        arguments = ["--prepare", "--rate", "7819", "--keep", ".", "Song.flac", "Song_7819.wav"]
        first = self.run_scripted(arguments, keys=KEYS, cwd=folder.path)
        self.assertEqual(first.returncode, IMAGE_WRITTEN, first.stderr)
        earlier = {name: folder.read(name) for name in ("Song_7819_2.wav", "Song_7819_7819.wav")}
        # The earlier copy of the decoded track is changed, so that a copy put over
        # it would show.
        with open(folder.file("Song_7819_2.wav"), "ab") as f:
            f.write(b"mine")
        earlier["Song_7819_2.wav"] += b"mine"

        second = self.run_scripted(arguments, keys=KEYS, cwd=folder.path)
        self.assertEqual(second.returncode, IMAGE_WRITTEN, second.stderr)
        self.assertEqual(folder.changed_inputs(), [])
        for name, content in earlier.items():
            self.assertEqual(folder.read(name), content, name)
        self.assertEqual(folder.new_files(), sorted([IMAGE, "Song_7819_2.wav", "Song_7819_3.wav",
                                                     "Song_7819_7819.wav", "Song_7819_7819_2.wav"]))
        self.assertKeptTrack(folder.file("Song_7819_3.wav"), 3910)
        self.assertEqual(folder.read("Song_7819_7819_2.wav"), folder.inputs["Song_7819.wav"])

    def test_a_missing_keep_folder_is_made_where_its_parent_is(self):
        folder = self.song_folder()
        result = self.run_scripted(["--prepare", "--rate", "7819", "--keep", "kept", "Song.flac"], keys=KEYS,
                                   cwd=folder.path)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
        self.assertEqual(os.listdir(folder.file("kept")), ["Song_7819.wav"])
        self.assertKeptTrack(os.path.join(folder.file("kept"), "Song_7819.wav"), 3910)

        # Two folders missing are more likely a name mistyped: nothing is made.
        refused = self.run_scripted(["--prepare", "--keep", "gone/kept", "Song.flac"], cwd=folder.path)
        self.assertEqual(refused.returncode, REFUSED)
        self.assertIn(b"--keep gone/kept: no such folder", refused.stderr)
        self.assertFalse(os.path.exists(folder.file("gone")))


if __name__ == "__main__":
    unittest.main()
