# SPDX-License-Identifier: GPL-3.0-or-later
"""Reading images back: `--list` as a table and as JSON, and `--extract` into
WAV files, on images the program wrote itself in scripted runs, and on damaged
copies of them. Neither command needs a terminal."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
import wave

from dialogue import IMAGE_SIZE, IMAGE_WRITTEN, REFUSED
from harness import TerminalTestCase, scripted_environment, wav_bytes

PROGRAM_NAME = "tunekite-packwerk"
DOWN, LEFT, ENTER = b"\x1b[B", b"\x1b[D", b"\r"
COLUMN_HEADS = " # Name            Time  Sound    Rate Hz    Format    Start  Length      Bytes"


def pattern(count, seed):
    return bytes((i * 37 + seed * 11) % 256 for i in range(count))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def clock(seconds):
    return "%02d:%02d" % (seconds // 60, seconds % 60)


def table_row(line):
    """The fields of one track row of `--list`, by their columns."""
    return {"number": int(line[0:2]), "name": line[3:18].rstrip(), "time": line[19:24],
            "sound": line[25:33].rstrip(), "rate": line[34:39].strip(), "standard": line[40:44].rstrip(),
            "format": line[45:54].rstrip(), "start": line[55:61], "length": line[62:68],
            "bytes": line[69:].strip()}


class ImagesTestCase(TerminalTestCase):
    # Three tracks of every kind a PAL image holds: track 3 is switched to 4 bits
    # (Down passes the stereo track, which cannot switch), format 5 for the rest.
    MIXED = [("01 Intro.wav", 7819, 1, 2 * 7819 + 5), ("Stereo Mitte.wav", 11728, 2, 3 * 11728),
             ("Outro.wav", 7819, 1, 3 * 7819 + 2)]
    MIXED_KEYS = DOWN + LEFT + ENTER + b"5"
    MIXED_NAME = "TUNEKITE_8580+6581.reu"

    def make_image(self, tracks, keys, image_name):
        """Runs the program on `tracks` (name, rate, channels, frames) with `keys`
        piped in; returns the path of the image it wrote."""
        folder = self.make_wav_folder()
        paths = [folder.add(name, wav_bytes(pattern(frames * channels, number), rate=rate, channels=channels))
                 for number, (name, rate, channels, frames) in enumerate(tracks, 1)]
        result = self.run_scripted(paths, keys=keys, cwd=folder.path)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stdout.decode("utf-8", "replace"))
        self.assertEqual(folder.new_files(), [image_name])
        return folder.file(image_name)

    def run_program(self, *arguments):
        result = subprocess.run([self.binary, *arguments], capture_output=True, env=scripted_environment(),
                                timeout=60)
        self.assertNoSanitizerReport(result.stderr)
        return result

    def temporary_folder(self):
        path = tempfile.mkdtemp(prefix="packwerk-images-")
        self.addCleanup(shutil.rmtree, path, True)
        return path


class Listing(ImagesTestCase):
    def test_the_table_shows_what_each_run_asked_for(self):
        mixed = self.make_image(self.MIXED, self.MIXED_KEYS, self.MIXED_NAME)
        ntsc = self.make_image([("Nacht.wav", 7867, 2, 2 * 7867)], b"4", "TUNEKITE_6581+8580.reu")
        result = self.run_program("--list", mixed, ntsc)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        text = result.stdout.decode("utf-8")
        for line in text.split("\n"):
            self.assertLess(len(line), 80, line)
        first, second = text.split("\n\n")
        lines = first.split("\n")
        self.assertEqual(lines[0], "%s: TUNEKITE REU image, 3 tracks" % mixed)
        self.assertEqual(lines[1], COLUMN_HEADS)
        rows = [table_row(line) for line in lines[2:5]]
        self.assertEqual([(row["number"], row["name"], row["time"], row["sound"], row["rate"], row["standard"],
                           row["format"]) for row in rows],
                         [(1, "Intro", "00:02", "8 mono", "7819", "PAL", "8580+6581"),
                          (2, "Stereo Mitte", "00:03", "8 stereo", "11728", "PAL", "8580+6581"),
                          (3, "Outro", "00:03", "4 mono", "7819", "PAL", "4-bit")])
        # The tracks lie one after another from 704 (2C0), the stereo one at an even address.
        self.assertEqual([(row["start"], row["length"], row["bytes"]) for row in rows],
                         [("0002C0", "003D1B", "15,643"), ("003FDC", "0112E0", "70,368"),
                          ("0152BC", "002DD2", "11,730")])
        used = 15643 + 1 + 70368 + 11730
        self.assertEqual(lines[5], "Used {:,} bytes, free {:,} bytes".format(used, IMAGE_SIZE - 704 - used))
        # At the lowest and highest rate of the image's own standard.
        free = IMAGE_SIZE - 704 - used
        self.assertEqual(lines[6], "The free room plays %s at 5864 Hz, %s at 15638 Hz (8-bit mono)"
                         % (clock(free // 5864), clock(free // 15638)))

        lines = second.split("\n")
        self.assertEqual(lines[0], "%s: TUNEKITE REU image, 1 track" % ntsc)
        row = table_row(lines[2])
        self.assertEqual((row["name"], row["time"], row["sound"], row["rate"], row["standard"], row["format"]),
                         ("Nacht", "00:02", "8 stereo", "7867", "NTSC", "6581+8580"))
        free = IMAGE_SIZE - 704 - 4 * 7867
        self.assertEqual(lines[4], "The free room plays %s at 7867 Hz, %s at 15734 Hz (8-bit mono)"
                         % (clock(free // 7867), clock(free // 15734)))

    def test_json_holds_the_same_facts_for_scripts(self):
        mixed = self.make_image(self.MIXED, self.MIXED_KEYS, self.MIXED_NAME)
        image = self.assertListedImage(mixed, 3, names=["Intro", "Stereo Mitte", "Outro"], bits=[8, 8, 4],
                                       stereo=[False, True, False], rates=[7819, 11728, 7819])
        self.assertEqual(image["file"], mixed)
        self.assertTrue(image["isImage"])
        self.assertEqual([(track["address"], track["length"], track["standard"], track["seconds"])
                          for track in image["tracks"]],
                         [(704, 15643, "PAL", 2.001), (16348, 70368, "PAL", 3.0), (86716, 11730, "PAL", 3.0)])
        self.assertEqual(image["usedBytes"] + image["freeBytes"], IMAGE_SIZE - 704)

        # Several images: one array, in the order named.
        result = self.run_program("--list", "--json", mixed, mixed)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(json.loads(result.stdout), [image, image])

    def test_damage_and_files_that_are_no_images_fail_the_listing(self):
        mixed = self.make_image(self.MIXED, self.MIXED_KEYS, self.MIXED_NAME)
        folder = self.temporary_folder()
        stray = os.path.join(folder, "stray.reu")
        shutil.copy(mixed, stray)
        with open(stray, "r+b") as f:
            f.seek(IMAGE_SIZE - 1)
            f.write(b"\x55")
        short = os.path.join(folder, "short.reu")
        with open(mixed, "rb") as f, open(short, "wb") as out:
            out.write(f.read(IMAGE_SIZE // 2))
        wav = os.path.join(folder, "track.wav")
        with open(wav, "wb") as f:
            f.write(wav_bytes(pattern(1000, 1)))
        missing = os.path.join(folder, "missing.reu")

        cases = [
            # name, paths, lines that must stand in the output, standard error
            ("a byte after the last track", [stray],
             ["%s: TUNEKITE REU image, 3 tracks" % stray,
              "1 byte after the last track is not zero, the first at 16,777,215"], ""),
            ("half an image", [short],
             ["%s: TUNEKITE REU image, 3 tracks" % short, "the file is 8,388,608 bytes; an image is 16,777,216"],
             ""),
            ("a WAV file", [wav], ["%s: not a TUNEKITE REU image: it does not start with TUNEKITE03REUFS" % wav],
             ""),
            ("a missing file and a sound image", [missing, mixed], ["%s: TUNEKITE REU image, 3 tracks" % mixed],
             "%s: %s: No such file or directory\n" % (PROGRAM_NAME, missing)),
        ]
        for name, paths, lines, stderr in cases:
            with self.subTest(name):
                result = self.run_program("--list", *paths)
                self.assertEqual(result.returncode, REFUSED)
                self.assertEqual(result.stderr.decode("utf-8"), stderr)
                shown = result.stdout.decode("utf-8").split("\n")
                for line in lines:
                    self.assertIn(line, shown)
        # A file that is no image is one line.
        self.assertEqual(self.run_program("--list", wav).stdout.count(b"\n"), 1)

        result = self.run_program("--list", "--json", stray)
        self.assertEqual(result.returncode, REFUSED)
        [image] = json.loads(result.stdout)
        self.assertEqual(image["faults"], ["1 byte after the last track is not zero, the first at 16,777,215"])
        self.assertEqual(len(image["tracks"]), 3)

    def test_the_command_line_refuses_mixtures_with_the_dialogue(self):
        cases = [
            (["--list"], "--list needs at least one image"),
            (["--list", "--prepare", "a.reu"], "--list works on images alone; it takes no --prepare"),
            (["--json", "a.reu"], "--json works only together with --list"),
            (["--extract", "a.reu"], "--extract needs an image and a folder, in this order"),
        ]
        for arguments, line in cases:
            with self.subTest(" ".join(arguments)):
                result = self.run_program(*arguments)
                self.assertEqual(result.returncode, REFUSED)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode("utf-8").split("\n")[0], "%s: %s" % (PROGRAM_NAME, line))


class OddStereo(ImagesTestCase):
    """An 8-bit stereo WAV file may end in half a frame: the image holds its odd
    length as it is, reads back sound, and gives it back with the pad byte."""

    def test_an_odd_stereo_length_lists_sound_and_extracts_with_its_pad_byte(self):
        folder = self.make_wav_folder()
        sizes = [("Links.wav", 11728, 2, 19991), ("Rechts.wav", 11728, 2, 2001), ("Mitte.wav", 7819, 1, 1001)]
        paths = [folder.add(name, wav_bytes(pattern(size, number), rate=rate, channels=channels))
                 for number, (name, rate, channels, size) in enumerate(sizes, 1)]
        result = self.run_scripted(paths, keys=ENTER + b"1", cwd=folder.path)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
        image = folder.file("TUNEKITE_6581.reu")

        listed = self.assertListedImage(image, 3, names=["Links", "Rechts", "Mitte"], bits=[8, 8, 8],
                                        stereo=[True, True, False], rates=[11728, 11728, 7819])
        # Track 1 takes an alignment byte before the stereo track 2; track 2 none
        # before the mono track 3.
        self.assertEqual([(t["address"], t["length"], t["seconds"]) for t in listed["tracks"]],
                         [(704, 19991, 0.852), (704 + 19992, 2001, 0.085), (704 + 19992 + 2001, 1001, 0.128)])
        result = self.run_program("--list", image)
        self.assertEqual(result.returncode, 0, result.stdout)

        out = self.temporary_folder()
        result = self.run_program("--extract", image, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        for name, (_, rate, channels, size) in zip(["01 Links.wav", "02 Rechts.wav", "03 Mitte.wav"], sizes):
            path = os.path.join(out, name)
            with wave.open(path, "rb") as w:
                self.assertEqual((w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes()),
                                 (rate, channels, 1, size // channels), name)
            data = read(path)
            self.assertEqual(data[36:40], b"data")
            self.assertEqual(int.from_bytes(data[40:44], "little"), size, name)
            self.assertEqual(len(data), 44 + size + size % 2, name)
            self.assertEqual(int.from_bytes(data[4:8], "little"), len(data) - 8, name)
            if size % 2:
                self.assertEqual(data[-1], 0, name)


class Extraction(ImagesTestCase):
    def test_every_track_comes_back_as_a_wav_file_and_none_is_replaced(self):
        mixed = self.make_image(self.MIXED, self.MIXED_KEYS, self.MIXED_NAME)
        out = self.temporary_folder()
        result = self.run_program("--extract", mixed, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        names = ["01 Intro.wav", "02 Stereo Mitte.wav", "03 Outro.wav"]
        self.assertEqual(result.stdout.decode("utf-8").split("\n"), [os.path.join(out, n) for n in names] + [""])
        self.assertEqual(sorted(os.listdir(out)), names)
        # rate, channels, frames: a 4-bit byte holds two frames.
        expected = [(7819, 1, 15643), (11728, 2, 3 * 11728), (7819, 1, 2 * 11730)]
        for name, (rate, channels, frames) in zip(names, expected):
            with wave.open(os.path.join(out, name), "rb") as w:
                self.assertEqual((w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes()),
                                 (rate, channels, 1, frames), name)
        before = {name: (os.stat(os.path.join(out, name)).st_mtime_ns, read(os.path.join(out, name)))
                  for name in names}

        again = self.run_program("--extract", mixed, out)
        self.assertEqual(again.returncode, 0, again.stderr)
        second = ["01 Intro_2.wav", "02 Stereo Mitte_2.wav", "03 Outro_2.wav"]
        self.assertEqual(again.stdout.decode("utf-8").split("\n"), [os.path.join(out, n) for n in second] + [""])
        self.assertEqual(sorted(os.listdir(out)), sorted(names + second))
        for name in names:
            with open(os.path.join(out, name), "rb") as f:
                self.assertEqual((os.stat(os.path.join(out, name)).st_mtime_ns, f.read()), before[name], name)
            with open(os.path.join(out, name), "rb") as f, open(os.path.join(out, name[:-4] + "_2.wav"), "rb") as g:
                self.assertEqual(f.read(), g.read(), name)

    def test_a_missing_folder_or_a_damaged_image_writes_nothing(self):
        mixed = self.make_image(self.MIXED, self.MIXED_KEYS, self.MIXED_NAME)
        out = self.temporary_folder()
        missing = os.path.join(out, "nowhere")
        result = self.run_program("--extract", mixed, missing)
        self.assertEqual(result.returncode, REFUSED)
        self.assertEqual(result.stderr.decode("utf-8"),
                         "%s: --extract %s %s: no such folder; make it first, or name one that exists\n"
                         % (PROGRAM_NAME, mixed, missing))

        stray = os.path.join(out, "stray.reu")
        shutil.copy(mixed, stray)
        with open(stray, "r+b") as f:
            f.seek(IMAGE_SIZE - 1)
            f.write(b"\x55")
        result = self.run_program("--extract", stray, out)
        self.assertEqual(result.returncode, REFUSED)
        self.assertEqual(result.stdout, b"")
        self.assertIn("after the last track is not zero", result.stderr.decode("utf-8"))
        self.assertEqual(os.listdir(out), ["stray.reu"])


if __name__ == "__main__":
    unittest.main()
