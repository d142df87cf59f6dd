# SPDX-License-Identifier: GPL-3.0-or-later
"""`--sort`: the files become tracks in the order of their names, whatever order
they were named in: numbers by their value, letters without their case, umlauts
as their base letters. The image lands beside the first file in that order, and
of more than 14 files the last ones in that order make no track. Without it the
tracks keep the order given."""

import os
import unittest

import test_output as output
from harness import wav_bytes

LINEAR_IMAGE = "TUNEKITE_FPGA.reu"
FIRST_FOLDER = "erste"
# The files in the order --sort gives them (01 Intro in a folder of its own).
# Byte by byte, "BASSLINE" would come before "Bassdrum" and "bass", 10 before 2,
# and the umlauts after "Zebra".
SORTED_NAMES = [FIRST_FOLDER + "/01 Intro.wav", "2 Bass.wav", "10 Outro.wav", "Apfel.wav", "\u00c4pfel.wav",
                "bass.wav", "Bassdrum.wav", "BASSLINE.wav", "Birne.wav", "\u00d6l.wav", "Zebra.wav"]
# As a file manager may hand them over: the file grabbed first, then the rest.
GIVEN_ORDER = [10, 7, 2, 4, 0, 9, 5, 1, 8, 3, 6]
# The player gets umlauts as their base letters.
IN_IMAGE = {"\u00c4pfel.wav": "Apfel.wav", "\u00d6l.wav": "Ol.wav"}


def write_file(folder, name, content):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(content)


def sort_inputs(folder, write=write_file):
    """Writes the files into `folder` (a path) by `write(folder, name, content)`,
    each with samples of its own; returns their names relative to it in the
    order given, and the tracks the image is to hold, in sorted order."""
    os.makedirs(os.path.join(folder, FIRST_FOLDER), exist_ok=True)
    in_image = []
    for number, name in enumerate(SORTED_NAMES):
        content = wav_bytes(output.pattern(2000 + 100 * number, number))
        write(folder, name, content)
        bare = os.path.basename(name)
        in_image.append(output.Track(IN_IMAGE.get(bare, bare), content, 7819, table=output.LINEAR,
                                     chip_format="3"))
    return [SORTED_NAMES[i] for i in GIVEN_ORDER], in_image


class SortedByName(output.OutputTestCase):
    def sorted_folder(self):
        folder = self.make_wav_folder()
        return (folder, *sort_inputs(folder.path, lambda _, name, content: folder.add(name, content)))

    def assertTracksInOrder(self, path, tracks):
        """The image at `path` holds `tracks` in this order, as `--list` shows them."""
        self.assertListedImage(path, len(tracks), names=[track.display_name for track in tracks])
        self.assertImage(self.read_image_at(path), output.expected_image(tracks))

    def read_image_at(self, path):
        with open(path, "rb") as f:
            return f.read()

    def test_the_tracks_follow_the_names_with_and_without_prepare(self):
        for options in (["--sort"], ["--sort", "--prepare"]):
            with self.subTest(options=options):
                folder, given, in_image = self.sorted_folder()
                result = self.run_piped("\\r3", [*options, *given], folder.path)
                self.assertEqual(result.returncode, output.IMAGE_WRITTEN, result.stderr)
                self.assertNoSanitizerReport(result.stderr)
                # Beside the first file in sorted order, not the first one named.
                self.assertEqual(sorted(os.listdir(folder.file(FIRST_FOLDER))), ["01 Intro.wav", LINEAR_IMAGE])
                # Apfel and Äpfel are one name to the player, which is said.
                self.assertEqual(result.stderr.decode("utf-8"),
                                 "tunekite-packwerk: tracks 4 and 5 have the same name in the image: Apfel\n"
                                 "tunekite-packwerk: the image is %s\n"
                                 % os.path.realpath(folder.file(FIRST_FOLDER + "/" + LINEAR_IMAGE)))
                self.assertTracksInOrder(folder.file(FIRST_FOLDER + "/" + LINEAR_IMAGE), in_image)

    def test_without_sort_the_tracks_keep_the_order_given(self):
        folder, given, in_image = self.sorted_folder()
        result = self.run_piped("\\r3", given, folder.path)
        self.assertEqual(result.returncode, output.IMAGE_WRITTEN, result.stderr)
        self.assertEqual(folder.new_files(), [LINEAR_IMAGE, FIRST_FOLDER])
        self.assertEqual(os.listdir(folder.file(FIRST_FOLDER)), ["01 Intro.wav"])
        self.assertTracksInOrder(folder.file(LINEAR_IMAGE), [in_image[i] for i in GIVEN_ORDER])

    def test_past_fourteen_the_last_names_in_sorted_order_make_no_track(self):
        folder = self.make_wav_folder()
        names = ["Take %d.wav" % number for number in range(15, 0, -1)]
        for number, name in enumerate(names):
            folder.add(name, wav_bytes(output.pattern(1000, number)))
        result = self.run_piped("\\r3", ["--sort", *names], folder.path)
        self.assertEqual(result.returncode, output.IMAGE_WRITTEN, result.stderr)
        self.assertIn(b"15 files were named; an image holds 14 tracks: not taken: Take 15.wav\n", result.stderr)
        self.assertListedImage(folder.file(LINEAR_IMAGE), 14, names=["Take %d" % n for n in range(1, 15)])


if __name__ == "__main__":
    unittest.main()
