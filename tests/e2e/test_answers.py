# SPDX-License-Identifier: GPL-3.0-or-later
"""Every answer of the dialogue as an option: with all of them, the run reads no
key and needs no terminal nor standard input, and writes the image and prints
the screen of the dialogue answered with the same keys; with some of them, a
terminal asks only the rest and a run without one is refused with the missing
answer named."""

import os
import subprocess
import time
import unittest
import wave

from dialogue import FORMAT_QUESTION, HELP_FINISH, IMAGE_WRITTEN, KEY_INPUT_ENDED, NOT_CONTINUED, PROMPT, REFUSED
from harness import TerminalTestCase, scripted_environment, wav_bytes

DOWN, LEFT = b"\x1b[B", b"\x1b[D"
QUIET_SECONDS = 0.4


def samples(count, seed):
    return bytes((seed + 29 * i) % 256 for i in range(count))


# (name, the files as (sample count, rate, channels), the options, the same
# answers as keys, the image's name)
CASES = [
    ("4 bits", [(4000, 7819, 1), (6001, 7819, 1), (3000, 15638, 1)],
     ["--4bit", "2", "--format=8580"], DOWN + LEFT + DOWN + b"\r2", "TUNEKITE_8580.reu"),
    ("stereo format for all", [(6000, 11728, 2), (2001, 7819, 1)],
     ["--4bit", "none", "--format", "8580+6581"], DOWN + b"\r5", "TUNEKITE_8580+6581.reu"),
    ("formats and tables by track", [(4000, 11728, 2), (3002, 7819, 2), (999, 7819, 1)],
     ["--4bit", "3", "--format", "1=6581+8580/128", "--format", "2=8580+6581"],
     LEFT + DOWN + b"\r64251", "TUNEKITE.reu"),
    ("NTSC", [(2500, 7867, 1), (3000, 15734, 1), (2400, 7867, 2)],
     ["--4bit", "none", "--format", "1=6581/64", "--format", "2=fpga", "--format", "3=8580/128"],
     DOWN + b"\r613322", "TUNEKITE.reu"),
    ("14 tracks", [(500 + 37 * t, 7819 if t % 2 == 0 else 5864, 1) for t in range(1, 15)],
     ["--4bit", "2,5,14", "--format", "fpga"],
     b"".join((LEFT if t in (2, 5, 14) else b"") + DOWN for t in range(1, 15)) + b"\r3", "TUNEKITE_FPGA.reu"),
]


class AnswerRuns(TerminalTestCase):
    def folder_with(self, files):
        folder = self.make_wav_folder()
        names = []
        for number, (count, rate, channels) in enumerate(files, start=1):
            name = "%02d Take.wav" % number
            folder.add(name, wav_bytes(samples(count * channels, number), rate=rate, channels=channels))
            names.append(name)
        return folder, names

    def run_program(self, arguments, cwd, stdin, prefix=()):
        return subprocess.run([*prefix, self.binary, *arguments], stdin=stdin, capture_output=True, cwd=cwd,
                              env=scripted_environment(), timeout=60)


class AnswersWithoutTerminal(AnswerRuns):
    def test_answers_write_the_image_of_the_dialogue_without_standard_input(self):
        # Standard input as /dev/null, and closed altogether.
        for stdin, prefix in ((subprocess.DEVNULL, ()), (None, ("sh", "-c", 'exec "$@" <&-', "sh"))):
            for name, files, options, keys, image in CASES:
                with self.subTest(case=name, stdin="closed" if prefix else "/dev/null"):
                    keyed_folder, names = self.folder_with(files)
                    keyed = self.run_scripted(names, keys + b"x", cwd=keyed_folder.path)
                    self.assertEqual(keyed.returncode, IMAGE_WRITTEN, keyed.stderr)
                    folder, names = self.folder_with(files)
                    answered = self.run_program([*options, *names], folder.path,
                                                subprocess.DEVNULL if stdin else None, prefix)
                    self.assertEqual(answered.returncode, IMAGE_WRITTEN, answered.stderr)
                    self.assertEqual(answered.stdout, keyed.stdout)
                    self.assertEqual(answered.stderr.replace(folder.path.encode(), b"DIR"),
                                     keyed.stderr.replace(keyed_folder.path.encode(), b"DIR"))
                    self.assertEqual(folder.new_files(), [image])
                    with open(os.path.join(folder.path, image), "rb") as a, \
                            open(os.path.join(keyed_folder.path, image), "rb") as b:
                        self.assertTrue(a.read() == b.read(), "the images differ")

    def test_with_prepare_the_answers_apply_to_the_prepared_tracks(self):
        def folder():
            made = self.make_wav_folder()
            for name, channels, count in (("s.wav", 1, 30000), ("t.wav", 2, 20000)):
                with wave.open(made.file(name), "wb") as w:
                    w.setnchannels(channels)
                    w.setsampwidth(2)
                    w.setframerate(44100)
                    w.writeframes(bytes((7 * i) % 256 for i in range(count * channels * 2)))
            return made
        keyed_folder, answered_folder = folder(), folder()
        options = ["--prepare", "--rate", "7819", "--stereo"]
        keyed = self.run_scripted([*options, "s.wav", "t.wav"], LEFT + DOWN + b"\r4x", cwd=keyed_folder.path)
        self.assertEqual(keyed.returncode, IMAGE_WRITTEN, keyed.stderr)
        answered = self.run_program([*options, "--4bit", "1", "--format", "6581+8580", "s.wav", "t.wav"],
                                    answered_folder.path, subprocess.DEVNULL)
        self.assertEqual(answered.returncode, IMAGE_WRITTEN, answered.stderr)
        self.assertEqual(answered.stdout, keyed.stdout)
        image = "TUNEKITE_6581+8580.reu"
        with open(os.path.join(answered_folder.path, image), "rb") as a, \
                open(os.path.join(keyed_folder.path, image), "rb") as b:
            self.assertTrue(a.read() == b.read(), "the images differ")

    def test_output_names_the_image_or_its_folder(self):
        name, files, options, keys, image = CASES[0]
        folder, names = self.folder_with(files)
        os.mkdir(os.path.join(folder.path, "out"))
        for output, written in (("out", "out/" + image), ("out/mix.reu", "out/mix.reu")):
            with self.subTest(output=output):
                result = self.run_program(["-o", output, *options, *names], folder.path, subprocess.DEVNULL)
                self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
                path = os.path.join(folder.path, written)
                self.assertTrue(os.path.isfile(path))
                self.assertIn(("the image is " + path).encode(), result.stderr)
        self.assertEqual(folder.new_files(), ["out"])

    def test_a_missing_answer_is_refused_by_name_before_the_image(self):
        files = CASES[0][1]
        for options, missing in (
                (["--format", "8580"], "missing answer: which tracks are packed to 4 bits"),
                (["--4bit", "1"], "missing answer: the format of the 8-bit tracks"),
                (["--4bit", "none", "--format", "1=6581"], "missing answer: the format of track 2")):
            with self.subTest(options=options):
                folder, names = self.folder_with(files)
                result = self.run_program([*options, *names], folder.path, subprocess.DEVNULL)
                self.assertEqual(result.returncode, REFUSED)
                self.assertIn(missing, result.stderr.decode())
                self.assertNotIn(b"Tastatureingabe", result.stdout)
                self.assertEqual(folder.new_files(), [])


    def test_without_the_dialogues_answers_ended_input_says_why_on_standard_error(self):
        # Only the image's path given: keys are read, and /dev/null has none.
        name, files, options, keys, image = CASES[0]
        folder, names = self.folder_with(files)
        os.mkdir(os.path.join(folder.path, "out"))
        result = self.run_program(["--prepare", "-o", "out/", *names], folder.path, subprocess.DEVNULL)
        self.assertEqual(result.returncode, KEY_INPUT_ENDED)
        self.assertIn(b"Tastatureingabe beendet - Abbruch.", result.stdout)
        self.assertEqual(result.stderr.decode().splitlines(),
                         ["tunekite-packwerk: key input ended while the dialogue waited for a key; give the answers "
                          "as options (--4bit, --format) or run it in a terminal"])
        self.assertEqual(folder.new_files(), ["out"])


class FailureAnsweredUpFront(AnswerRuns):
    """`--on-failure` answers the failure question as the key J or N would: the
    question stays on standard error, and the run goes on or ends the same."""

    def test_on_failure_answers_as_the_key_would(self):
        for answer, key, status in (("continue", b"j", REFUSED), ("stop", b"n", NOT_CONTINUED)):
            with self.subTest(answer=answer):
                folder, names = self.folder_with([(100, 7819, 1)])
                arguments = [*names, "missing.wav"]
                keyed = self.run_scripted(arguments, key + b"x", cwd=folder.path)
                answered = self.run_program(["--on-failure", answer, "--4bit", "none", "--format", "8580",
                                             *arguments], folder.path, subprocess.DEVNULL)
                self.assertEqual(keyed.returncode, status, keyed.stderr)
                self.assertEqual(answered.returncode, status, answered.stderr)
                self.assertEqual(answered.stdout, keyed.stdout)
                self.assertEqual(answered.stderr, keyed.stderr)
                self.assertIn(b"Continue? (J/N)", answered.stderr)
                self.assertEqual(folder.new_files(), [])

    def test_without_an_answer_the_end_of_input_stops(self):
        folder, names = self.folder_with([(100, 7819, 1)])
        result = self.run_program(["--4bit", "none", "--format", "8580", *names, "missing.wav"], folder.path,
                                  subprocess.DEVNULL)
        self.assertEqual(result.returncode, NOT_CONTINUED, result.stderr)
        self.assertIn(b"Continue? (J/N)", result.stderr)


class PartialAnswersInATerminal(TerminalTestCase):
    def test_only_the_track_list_is_asked_when_the_format_is_given(self):
        folder = self.make_wav_folder()
        folder.add("a.wav", wav_bytes(samples(4000, 1)))
        folder.add("b.wav", wav_bytes(samples(6001, 2)))
        session = self.start_session(["--format", "8580", "a.wav", "b.wav"], cwd=folder.path)
        session.wait_for(HELP_FINISH)
        # The list waits for its keys, as without the option.
        time.sleep(QUIET_SECONDS)
        self.assertNotIn(PROMPT, session.screen_lines()[-1])
        session.send_keys("Down", "Left", "Enter")
        # The menu is shown as it is answered, and waits for no key.
        lines = self.end_at_prompt(session, IMAGE_WRITTEN, folder=folder, new_files=["TUNEKITE_8580.reu"])
        self.assertIn(FORMAT_QUESTION, lines)
        self.assertIn(">02 b                              00:00 Mono   4 Bit", "\n".join(lines))


if __name__ == "__main__":
    unittest.main()
