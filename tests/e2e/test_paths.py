# SPDX-License-Identifier: GPL-3.0-or-later
"""Paths as a shell hands them out: every argument is one path, the file read is
the file named, and the image lands beside the first file. Relative paths from
inside a folder, folders with dots, files from two folders, and names that are
not ASCII, on screen and in the image."""

import os
import unittest

import test_output as output
from harness import wav_bytes

LINEAR_IMAGE = "TUNEKITE_FPGA.reu"


def linear_track(file_name, samples, rate=7819):
    """A mono track for format 3, whose image can be computed in full."""
    return output.Track(file_name, wav_bytes(samples, rate=rate), rate, table=output.LINEAR, chip_format="3")


class DroppedPaths(output.OutputTestCase):
    def add_in(self, folder, relative, content):
        os.makedirs(os.path.dirname(folder.file(relative)) or folder.path, exist_ok=True)
        return folder.add(relative, content)

    def convert_in_terminal(self, arguments, cwd):
        """Runs the dialogue in tmux with Enter and format 3; returns the rows at the end prompt."""
        session = self.start_session(arguments, cwd=cwd)
        session.wait_for(output.HELP[0])
        rows = session.screen_lines()
        session.send_keys("Enter")
        session.wait_for(output.FORMAT_QUESTION)
        session.send_text("3")
        self.end_at_prompt(session, output.IMAGE_WRITTEN, restored=True)
        return rows

    def test_dot_slash_from_inside_the_folder_writes_the_image_there(self):
        tracks = [linear_track("a.wav", output.pattern(3000, 1)), linear_track("b.wav", output.pattern(2000, 2))]
        expected = output.expected_image(tracks)
        folder = self.make_wav_folder()
        for track in tracks:
            folder.add(track.file_name, track.content)
        result = self.run_piped("\\r3", ["./a.wav", "./b.wav"], folder.path)
        self.assertEqual(result.returncode, output.IMAGE_WRITTEN, result.stderr)
        self.assertNoSanitizerReport(result.stderr)
        text = result.stdout.decode("utf-8")
        self.assertIn(output.editor_row(2, tracks[1], 8, 1), text)
        self.assertEqual(folder.new_files(), [LINEAR_IMAGE])
        self.assertImage(self.read_image(folder, LINEAR_IMAGE), expected)
        self.assertListedTracks(folder, LINEAR_IMAGE, tracks)

    def test_a_dotted_folder_gets_the_image_and_the_folder_above_keeps_its_own(self):
        track = linear_track("a.wav", output.pattern(4000, 3))
        expected = output.expected_image([track])
        folder = self.make_wav_folder()
        # An older image above: an input as far as the check for changed inputs goes.
        folder.add(LINEAR_IMAGE, b"an older image")
        self.add_in(folder, "dir.with.dots/a.wav", track.content)
        rows = self.convert_in_terminal(["dir.with.dots/a.wav"], folder.path)
        self.assertIn(output.editor_row(1, track, 8, 1), rows)
        self.assertEqual(folder.new_files(), ["dir.with.dots"])
        self.assertEqual(sorted(os.listdir(folder.file("dir.with.dots"))), [LINEAR_IMAGE, "a.wav"])
        self.assertImage(self.read_image(folder, "dir.with.dots/" + LINEAR_IMAGE), expected)
        self.assertListedTracks(folder, "dir.with.dots/" + LINEAR_IMAGE, [track])

    def test_files_from_two_folders_are_each_read_where_named(self):
        first = linear_track("a.wav", output.pattern(3000, 4))
        second = linear_track("b.wav", output.pattern(5000, 5))
        expected = output.expected_image([first, second])
        folder = self.make_wav_folder()
        self.add_in(folder, "x/a.wav", first.content)
        self.add_in(folder, "y/b.wav", second.content)
        # A b.wav beside the first file, which is not the file named.
        self.add_in(folder, "x/b.wav", wav_bytes(output.pattern(100, 6), rate=15638))
        result = self.run_piped("\\r3", ["x/a.wav", "y/b.wav"], folder.path)
        self.assertEqual(result.returncode, output.IMAGE_WRITTEN, result.stderr)
        self.assertEqual(sorted(os.listdir(folder.file("x"))), [LINEAR_IMAGE, "a.wav", "b.wav"])
        self.assertEqual(os.listdir(folder.file("y")), ["b.wav"])
        image = self.read_image(folder, "x/" + LINEAR_IMAGE)
        # The second track is y/b.wav's samples, bit 7 flipped.
        self.assertEqual(image[second.address:second.address + second.reserved_bytes],
                         bytes(value ^ 0x80 for value in output.pattern(5000, 5)))
        self.assertImage(image, expected)
        self.assertListedTracks(folder, "x/" + LINEAR_IMAGE, [first, second])

    def test_names_beyond_ascii_show_one_cell_per_character_and_reach_the_player_as_letters(self):
        apfel = "\u00c4pfel.wav"                  # Äpfel
        omega = "\u03a9mega \u65e5\u672c.wav"  # Ωmega 日本: Greek the code page has, Japanese it has not
        samples = [output.pattern(3000, 7), output.pattern(2000, 8)]
        # What the player gets: the umlaut's base letter, blanks for the rest.
        in_image = [linear_track("Apfel.wav", samples[0]), linear_track(" mega   .wav", samples[1])]
        on_screen = [linear_track("\u00c4pfel.wav", samples[0]), linear_track("\u03a9mega ??.wav", samples[1])]
        expected = output.expected_image(in_image)
        folder = self.make_wav_folder()
        paths = [folder.add(apfel, in_image[0].content), folder.add(omega, in_image[1].content)]
        rows = self.convert_in_terminal(paths, folder.path)
        self.assertIn(output.editor_row(1, on_screen[0], 8, 1), rows)
        self.assertIn(output.editor_row(2, on_screen[1], 8, 1), rows)
        self.assertEqual(folder.new_files(), [LINEAR_IMAGE])
        self.assertImage(self.read_image(folder, LINEAR_IMAGE), expected)
        self.assertListedTracks(folder, LINEAR_IMAGE, in_image)
        # The scripted run shows the same names in its final screen.
        os.unlink(folder.file(LINEAR_IMAGE))
        result = self.run_piped("\\r3", paths, folder.path)
        self.assertEqual(result.returncode, output.IMAGE_WRITTEN, result.stderr)
        self.assertIn(output.editor_row(1, on_screen[0], 8, 1), result.stdout.decode("utf-8"))


if __name__ == "__main__":
    unittest.main()
