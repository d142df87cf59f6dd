# SPDX-License-Identifier: GPL-3.0-or-later
"""`--prepare` in a real terminal: a 16-bit stereo file made into an 8-bit
track, kept as a WAV file that Python's `wave` reads, and converted into the
image; FLAC files from sox giving the very screens of a plain run on their kept
tracks; ready files that stay as they are; keys typed while preparing; a file
that cannot be decoded; options that make no sense; the launcher's action; the
decoder and resampler loaded only for files that need them, and named when
missing; what real tools write: a FLAC piped out of ffmpeg without a length, a
FLAC cut short, with and without a length, sound files of every kind that pass
without a note, dithered silence, stereo that cancels, stray files in the list,
files that give no track (empty, cut in their header) taking no place among
the fourteen and moving no answer, tracks of one name in the image, and
--stereo choosing a rate that keeps stereo."""

import configparser
import ctypes
import io
import math
import os
import re
import struct
import shutil
import subprocess
import tempfile
import time
import unittest
import wave

from dialogue import (
    DATA_START, FORMAT_QUESTION, HEADER, HELP_MOVE, IMAGE_WRITTEN, IMAGE_WRITTEN_AFTER_FAILURE, REFUSED, RULER,
    WAV_ERROR,
)
from harness import TerminalTestCase, image_line, scripted_environment, wav_bytes

SOURCE_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PROGRESS = "bereite Track"


def sox(*arguments):
    """Runs sox (Debian package sox), as a person makes test audio."""
    subprocess.run(["sox", *arguments], check=True, capture_output=True, timeout=120)


def sox_tone(path, seconds, frequency, rate=44100, channels=1):
    sox("-n", "-r", str(rate), "-c", str(channels), "-b", "16", path, "synth", str(seconds), "sine",
        str(frequency), "vol", "0.5")


def sixteen_bit_stereo(rate=44100, seconds=1.0, frequency=440.0):
    frames = []
    for i in range(int(rate * seconds)):
        value = int(16000 * math.sin(2 * math.pi * frequency * i / rate))
        frames.append(struct.pack("<hh", value, value // 2))
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(frames))
    return out.getvalue()


class Prepare(TerminalTestCase):
    def keep_folder(self):
        path = tempfile.mkdtemp(prefix="packwerk-keep-", dir="/tmp")
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def test_a_sixteen_bit_stereo_file_is_kept_and_converted(self):
        folder = self.make_wav_folder()
        keep = self.keep_folder()
        path = folder.add("Lied.wav", sixteen_bit_stereo())
        session = self.start_session(["--prepare", "--rate", "7819", "--keep", keep, path], cwd=folder.path)
        lines = session.wait_for(HELP_MOVE)
        self.assertTrue(any("01 Lied" in line and "7819 Hz" in line for line in lines), "\n".join(lines))
        session.send_keys("Enter")
        session.wait_for(FORMAT_QUESTION)
        session.send_text("3")
        lines = self.end_at_prompt(session, IMAGE_WRITTEN, restored=True)
        self.assertIn("Konvertieren beendet.", lines)

        with wave.open(os.path.join(keep, "Lied_7819.wav"), "rb") as kept:
            self.assertEqual((kept.getnchannels(), kept.getsampwidth(), kept.getframerate(), kept.getnframes()),
                             (1, 1, 7819, 7819))
            samples = kept.readframes(kept.getnframes())
        self.assertEqual(os.listdir(keep), ["Lied_7819.wav"])
        # The image holds the kept samples through the linear table: top bit flipped.
        self.assertEqual(folder.new_files(), ["TUNEKITE_FPGA.reu"])
        image = folder.read("TUNEKITE_FPGA.reu")
        self.assertListedImage(folder.file("TUNEKITE_FPGA.reu"), 1, names=["Lied"], bits=[8], stereo=[False],
                               rates=[7819])
        self.assertEqual(image[DATA_START:DATA_START + len(samples)], bytes(s ^ 0x80 for s in samples))

    def test_a_file_that_cannot_be_decoded_alone_ends_the_run(self):
        # With no other file there is nothing to make an image of: the screen
        # names the file, standard error says why the run was refused.
        folder = self.make_wav_folder()
        path = folder.add("kaputt.ogg", b"OggS" + bytes(60))
        session = self.start_session(["--prepare", "--rate", "7819", path], cwd=folder.path)
        lines = self.end_at_prompt(session, REFUSED, restored=True)
        self.assertEqual(lines[2:4], ["Fehler: Datei kann nicht dekodiert werden:", "kaputt.ogg"])
        self.assertTrue(lines[4].startswith("Grund: "), lines[4])
        self.assertEqual(lines[5:7], ["", WAV_ERROR])
        self.assertEqual(folder.new_files(), [])
        stderr = session.stderr_text().splitlines()
        self.assertEqual(len(stderr), 2, stderr)
        self.assertTrue(stderr[0].startswith("tunekite-packwerk: %s was left out: it could not be decoded (" % path),
                        stderr)
        self.assertEqual(stderr[1], "tunekite-packwerk: no file could be made into a track")

    def test_options_that_make_no_sense_are_refused_before_anything_is_read(self):
        folder = self.make_wav_folder()
        flac = folder.file("in.flac")
        sox_tone(flac, 0.5, 440)
        folder.inputs["in.flac"] = folder.read("in.flac")
        for arguments, message in [
            (["--prepare", "--rate", "8000", "a.wav"], "--rate 8000: the rates of PAL are 15638, 11728, 7819, 5864 Hz"),
            (["--prepare", "--rate=7867", "in.flac"], "7867 Hz is NTSC: add --ntsc, or leave --rate out"),
            (["--stereo", "a.wav"], "--stereo works only together with --prepare"),
            (["--prepare", "--stereo", "--rate", "15638", "in.flac"],
             "--rate 15638 plays mono only, which --stereo contradicts: give one of 11728, 7819, 5864 or leave out "
             "--stereo"),
            (["--prepare", "in.flac", "--rate", "7819"],
             "option '--rate' stands after a file; options go before the files"),
            (["--prepare", "--keep", "/nonexistent/dir", "a.wav", "in.flac"], "--keep /nonexistent/dir: no such folder"),
            (["--prepare", "--keep", "in.flac"], "--keep in.flac: this is a file, not a folder"),
        ]:
            with self.subTest(arguments):
                result = self.run_scripted(arguments, keys=b"x", cwd=folder.path)
                self.assertEqual(result.returncode, REFUSED)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.decode().startswith("tunekite-packwerk: "), result.stderr)
                self.assertIn(message, result.stderr.decode())
        self.assertEqual(folder.new_files(), [])

    def test_prepare_without_files_gives_the_usage_line(self):
        for arguments in ([], ["--prepare"]):
            with self.subTest(arguments):
                result = self.run_scripted(arguments, keys=b"x")
                self.assertEqual(result.returncode, REFUSED)
                self.assertTrue(result.stderr.decode().startswith("Usage: tunekite-packwerk "), result.stderr)

    def test_rate_given_with_an_equals_sign(self):
        folder = self.make_wav_folder()
        path = folder.add("Lied.wav", sixteen_bit_stereo(seconds=0.5))
        result = self.run_scripted(["--prepare", "--rate=5864", path], keys=b"\r1x", cwd=folder.path)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
        self.assertIn("5864 Hz", result.stdout.decode())


class FrontDoor(TerminalTestCase):
    """`--prepare` as most people will meet it."""

    def keep_folder(self):
        path = tempfile.mkdtemp(prefix="packwerk-keep-", dir="/tmp")
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def test_fourteen_flac_files_show_the_screens_of_a_plain_run_on_their_kept_tracks(self):
        folder = self.make_wav_folder()
        names = ["%02d Take %s" % (number, chr(ord("A") + number)) for number in range(1, 15)]
        paths = []
        for number, name in enumerate(names):
            path = folder.file(name + ".flac")
            sox_tone(path, 1 + number % 3, 200 + 50 * number, rate=44100 if number % 2 else 48000)
            folder.inputs[name + ".flac"] = folder.read(name + ".flac")
            paths.append(path)
        for size in ((80, 25), (80, 24)):
            with self.subTest(size=size):
                keep = self.keep_folder()
                prepared = self.start_session(["--prepare", "--rate", "7819", "--keep", keep, *paths],
                                              cwd=folder.path, size=size)
                prepared_list = prepared.wait_for(HELP_MOVE)
                prepared.send_keys("Down", "Left", "Enter")
                prepared_menu = prepared.wait_for(FORMAT_QUESTION)
                self.assertNotIn(PROGRESS, "\n".join(prepared_menu))
                prepared.send_text("1")
                self.end_at_prompt(prepared, IMAGE_WRITTEN)

                # The kept tracks under the names of the dropped files, given plainly.
                plain_folder = self.make_wav_folder()
                kept = sorted(os.listdir(keep))
                self.assertEqual(kept, sorted(name + "_7819.wav" for name in names))
                plain_paths = []
                for name in names:
                    with open(os.path.join(keep, name + "_7819.wav"), "rb") as f:
                        plain_paths.append(plain_folder.add(name + ".wav", f.read()))
                plain = self.start_session(plain_paths, cwd=plain_folder.path, size=size)
                self.assertEqual(plain.wait_for(HELP_MOVE), prepared_list)
                plain.send_keys("Down", "Left", "Enter")
                self.assertEqual(plain.wait_for(FORMAT_QUESTION), prepared_menu)
                plain.send_text("1")
                self.end_at_prompt(plain, IMAGE_WRITTEN)
                self.assertEqual(folder.read("TUNEKITE_6581.reu"), plain_folder.read("TUNEKITE_6581.reu"))
                os.remove(folder.file("TUNEKITE_6581.reu"))

    def long_file(self, folder, seconds=240):
        path = folder.file("Lang.wav")
        sox_tone(path, seconds, 440, rate=48000, channels=2)
        folder.inputs["Lang.wav"] = folder.read("Lang.wav")
        return path

    def test_keys_typed_while_preparing_answer_nothing(self):
        folder = self.make_wav_folder()
        path = self.long_file(folder)
        # Typed as soon as the window opened: preparing takes less than a second,
        # and the keys must surely come before the track list.
        session = self.start_session(["--prepare", "--rate", "7819", path], cwd=folder.path, gate=True)
        session.send_keys("Enter")
        session.send_text("2")
        session.open_gate()
        # The track list waits for a key typed after it appeared.
        lines = session.wait_for(HELP_MOVE, timeout=60)
        self.assertEqual(lines[:2], [HEADER, RULER])
        time.sleep(0.5)
        self.assertIn(HELP_MOVE, session.screen_lines())
        self.assertEqual(folder.new_files(), [])
        session.send_keys("Enter")
        session.wait_for(FORMAT_QUESTION)
        session.send_text("1")
        self.end_at_prompt(session, IMAGE_WRITTEN, restored=True, folder=folder, new_files=["TUNEKITE_6581.reu"])
        self.assertListedImage(folder.file("TUNEKITE_6581.reu"), 1)

    def test_ctrl_c_while_preparing_ends_the_run_and_leaves_nothing(self):
        folder = self.make_wav_folder()
        path = self.long_file(folder)
        keep = self.keep_folder()
        session = self.start_session(["--prepare", "--keep", keep, path], cwd=folder.path)
        session.wait_for(PROGRESS)
        session.send_keys("C-l")
        session.wait_for(PROGRESS)
        session.send_keys("C-c")
        self.assertEqual(session.wait_exit(), 128 + 2)
        self.assertEqual(folder.new_files(), [])
        self.assertEqual(os.listdir(keep), [])
        self.assertTerminalRestored(session)

    def test_ready_files_stay_as_they_are_and_are_held_once_read(self):
        folder = self.make_wav_folder()
        stereo = folder.add("Pad.wav", wav_bytes(bytes(i % 256 for i in range(2 * 11728)), rate=11728,
                                                 channels=2))
        slow = folder.add("Bass.wav", wav_bytes(bytes((i * 7) % 256 for i in range(7819)), rate=7819))
        keys = b"\r1x"
        plain = self.run_scripted([stereo, slow], keys=keys, cwd=folder.path)
        self.assertEqual(plain.returncode, IMAGE_WRITTEN, plain.stderr)
        plain_image = folder.read("TUNEKITE_6581.reu")
        os.remove(folder.file("TUNEKITE_6581.reu"))

        # The track list waits while both files go away: the image is the same.
        session = self.start_session(["--prepare", stereo, slow], cwd=folder.path)
        lines = session.wait_for(HELP_MOVE)
        self.assertTrue(any("01 Pad" in line and "Stereo 8 Bit, 11728 Hz" in line for line in lines), "\n".join(lines))
        os.rename(stereo, stereo + ".away")
        os.rename(slow, slow + ".away")
        self.addCleanup(os.rename, stereo + ".away", stereo)
        self.addCleanup(os.rename, slow + ".away", slow)
        session.send_keys("Enter")
        session.wait_for(FORMAT_QUESTION)
        session.send_text("1")
        lines = self.end_at_prompt(session, IMAGE_WRITTEN)
        self.assertIn("Konvertieren beendet.", lines)
        self.assertEqual(session.stderr_text(), image_line(folder.file("TUNEKITE_6581.reu")))
        self.assertTrue(folder.read("TUNEKITE_6581.reu") == plain_image, "another image than the plain run's")

    def test_tracks_too_long_at_the_given_rate_are_told_where_they_fit(self):
        folder = self.make_wav_folder()
        path = folder.file("Lang.flac")
        sox("-n", "-r", "44100", "-c", "1", "-b", "16", path, "trim", "0", "23:00")
        folder.inputs["Lang.flac"] = folder.read("Lang.flac")
        result = self.run_scripted(["--prepare", "--rate", "15638", path], keys=b"x", cwd=folder.path)
        self.assertEqual(result.returncode, REFUSED)
        self.assertIn("Gewaehlte wav-Datei(en) sind zu lang", result.stdout.decode())
        self.assertEqual(result.stderr.decode(),
                         "tunekite-packwerk: the tracks play 23:00 and need 21,580,440 bytes at 15638 Hz; the "
                         "image holds 16,776,512. They fit at 11728 Hz: give --rate 11728, or leave --rate out\n")
        self.assertEqual(folder.new_files(), [])

    def test_a_plain_run_refusing_a_file_that_prepare_takes_says_so(self):
        folder = self.make_wav_folder()
        flac = folder.file("Song.flac")
        sox_tone(flac, 0.5, 440)
        folder.inputs["Song.flac"] = folder.read("Song.flac")
        result = self.run_scripted([flac], keys=b"x", cwd=folder.path)
        self.assertEqual(result.returncode, REFUSED)
        self.assertIn("Eingabedatei ist keine Standard-Wave-Datei !", result.stdout.decode())
        self.assertEqual(result.stderr.decode(),
                         "tunekite-packwerk: Song.flac is not an 8-bit WAV file at a C64 rate; --prepare "
                         "converts it: give --prepare before the files\n")
        # A file that is no audio at all gets no such advice, only its name and why.
        text = folder.add("notes.wav", b"just some notes")
        result = self.run_scripted([text], keys=b"x", cwd=folder.path)
        self.assertEqual((result.returncode, result.stderr),
                         (REFUSED, b"tunekite-packwerk: notes.wav was refused: it is not a standard WAV file\n"))

    def test_the_launchers_main_action_prepares_what_it_is_given(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(SOURCE_ROOT, "share", "tunekite-packwerk.desktop"), encoding="utf-8")
        words = entry["Desktop Entry"]["Exec"].split()
        self.assertEqual((words[0], words[-1]), ("tunekite-packwerk", "%F"))
        folder = self.make_wav_folder()
        flac = folder.file("Song.flac")
        sox_tone(flac, 1, 440)
        folder.inputs["Song.flac"] = folder.read("Song.flac")
        ready = folder.add("Fertig.wav", wav_bytes(bytes(range(256)) * 30))
        session = self.start_session([*words[1:-1], flac, ready], cwd=folder.path)
        lines = session.wait_for(HELP_MOVE)
        # In the order of their names, whatever order the file manager handed them over in.
        self.assertTrue(any("01 Fertig" in line and "7819 Hz" in line for line in lines), "\n".join(lines))
        self.assertTrue(any("02 Song" in line for line in lines), "\n".join(lines))


def run_tool(*arguments, output=None):
    """Runs a real tool as a person would; `output`: a path that takes its standard output."""
    if output is None:
        subprocess.run(arguments, check=True, capture_output=True, timeout=120)
        return
    with open(output, "wb") as out:
        subprocess.run(arguments, check=True, stdout=out, stderr=subprocess.PIPE, timeout=120)


class RealExports(TerminalTestCase):
    """Files as real tools write them, each through one whole run: Enter on the
    track list, a format, and x at the end."""

    def add_made(self, folder, name):
        folder.inputs[name] = folder.read(name)
        return folder.file(name)

    def prepared(self, arguments, folder, keys=b"\r1x"):
        return self.run_scripted(["--prepare", *arguments], keys=keys, cwd=folder.path, timeout=120)

    def stderr_lines(self, result):
        return result.stderr.decode().splitlines()

    def test_a_flac_piped_out_of_ffmpeg_has_no_length_and_is_measured(self):
        folder = self.make_wav_folder()
        for rate, chosen in ((44100, 15638), (8000, 11728)):
            with self.subTest(rate=rate):
                source = folder.file("x%d.wav" % rate)
                sox("-n", "-r", str(rate), "-b", "16", source, "synth", "3", "sine", "300", "vol", "0.5")
                self.add_made(folder, "x%d.wav" % rate)
                name = "y%d.flac" % rate
                run_tool("ffmpeg", "-loglevel", "error", "-i", source, "-f", "flac", "-", output=folder.file(name))
                path = self.add_made(folder, name)
                result = self.prepared([path], folder)
                self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
                image = folder.file("TUNEKITE_6581.reu")
                self.assertEqual(result.stderr.decode(), image_line(image))
                track = self.list_image(image)["tracks"][0]
                self.assertEqual((track["sampleRate"], track["length"]), (chosen, 3 * chosen))
                os.remove(image)

    def test_a_flac_cut_short_keeps_what_decoded_and_says_where_it_broke(self):
        folder = self.make_wav_folder()
        whole = folder.file("ganz.flac")
        sox("-n", "-r", "44100", "-b", "16", whole, "synth", "28.8", "whitenoise", "vol", "0.3")
        self.add_made(folder, "ganz.flac")
        run_tool("head", "-c", "100000", whole, output=folder.file("kaputt.flac"))
        path = self.add_made(folder, "kaputt.flac")
        result = self.prepared([path], folder)
        self.assertEqual(result.returncode, IMAGE_WRITTEN_AFTER_FAILURE, result.stderr)
        lines = self.stderr_lines(result)
        self.assertEqual(len(lines), 2, lines)
        self.assertEqual(lines[1] + "\n", image_line(folder.file("TUNEKITE_6581.reu")))
        self.assertRegex(lines[0], r"^tunekite-packwerk: track 1 is cut short: %s broke off at 0:0\d\.\d of 0:28\.8"
                                   r" \(invalid residual\); the track holds what decoded before$"
                         % re.escape(path))
        track = self.list_image(folder.file("TUNEKITE_6581.reu"))["tracks"][0]
        self.assertGreater(track["length"], 0)
        self.assertLess(track["length"], 3 * 15638)

    def test_a_flac_piped_out_of_ffmpeg_and_cut_is_told_as_cut_short(self):
        # 20 s of noise, which FLAC barely packs: the first 400000 bytes hold some 2 s.
        folder = self.make_wav_folder()
        source = folder.file("x.wav")
        sox("-n", "-r", "44100", "-b", "16", "-c", "2", source, "synth", "20", "whitenoise", "vol", "0.3")
        self.add_made(folder, "x.wav")
        piped = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", source, "-f", "flac", "-"], check=True,
                               capture_output=True, timeout=120).stdout
        path = folder.add("cut.flac", piped[:400000])
        result = self.prepared([path], folder)
        self.assertEqual(result.returncode, IMAGE_WRITTEN_AFTER_FAILURE, result.stderr)
        lines = self.stderr_lines(result)
        self.assertEqual(len(lines), 2, lines)
        self.assertRegex(lines[0], r"^tunekite-packwerk: track 1 is cut short: %s broke off at 0:0\d\.\d "
                                   r"\(invalid residual\); the track holds what decoded before$"
                         % re.escape(path))
        broke = float(lines[0].split(" broke off at 0:")[1].split(" ")[0])
        track = self.list_image(folder.file("TUNEKITE_6581.reu"))["tracks"][0]
        self.assertAlmostEqual(track["length"] / track["sampleRate"], broke, delta=0.06)

    def test_sound_files_of_real_tools_give_no_note(self):
        folder = self.make_wav_folder()
        sixteen = folder.file("s16.wav")
        sox("-n", "-r", "44100", "-b", "16", "-c", "2", sixteen, "synth", "2", "pinknoise", "vol", "0.3")
        twenty_four = folder.file("s24.wav")
        sox("-n", "-r", "48000", "-b", "24", "-c", "2", twenty_four, "synth", "2", "sine", "300", "sine", "500",
            "vol", "0.4")
        ffmpeg = ["ffmpeg", "-loglevel", "error", "-i"]
        made = {
            "ffmpeg-pipe-16.flac": [*ffmpeg, sixteen, "-f", "flac", "-"],
            "ffmpeg-pipe-24.flac": [*ffmpeg, twenty_four, "-f", "flac", "-"],
            "ffmpeg-file-16.flac": [*ffmpeg, sixteen, "FILE"],
            "ffmpeg-file-24.flac": [*ffmpeg, twenty_four, "FILE"],
            "sox-16.flac": ["sox", sixteen, "FILE"],
            "sox-24.flac": ["sox", twenty_four, "FILE"],
            "flac-16.flac": ["flac", "-s", sixteen, "-o", "FILE"],
            "flac-24.flac": ["flac", "-s", twenty_four, "-o", "FILE"],
            "ffmpeg.mp3": [*ffmpeg, sixteen, "-c:a", "libmp3lame", "FILE"],
            "ffmpeg.ogg": [*ffmpeg, sixteen, "-c:a", "libvorbis", "FILE"],
            "ffmpeg.opus": [*ffmpeg, sixteen, "-c:a", "libopus", "FILE"],
            "ffmpeg-pipe.wav": [*ffmpeg, twenty_four, "-c:a", "pcm_s24le", "-f", "wav", "-"],
        }
        paths = [sixteen, twenty_four]
        for name, command in made.items():
            path = folder.file(name)
            if "FILE" in command:
                run_tool(*[path if word == "FILE" else word for word in command])
            else:
                run_tool(*command, output=path)
            paths.append(path)
        for name in ["s16.wav", "s24.wav", *made]:
            self.add_made(folder, name)
        for path in paths:
            with self.subTest(os.path.basename(path)):
                result = self.prepared([path], folder)
                self.assertEqual((result.returncode, result.stderr.decode()),
                                 (IMAGE_WRITTEN, image_line(folder.file("TUNEKITE_6581.reu"))))
                os.remove(folder.file("TUNEKITE_6581.reu"))

    def test_dithered_silence_stays_quiet_and_is_named(self):
        folder = self.make_wav_folder()
        path = folder.file("still.wav")
        sox("-n", "-r", "44100", "-b", "16", path, "trim", "0", "5")
        self.add_made(folder, "still.wav")
        # The linear table: the image holds each sample with its top bit flipped.
        result = self.prepared([path], folder, keys=b"\r3x")
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
        self.assertEqual(len(self.stderr_lines(result)), 2, result.stderr)
        self.assertEqual(self.stderr_lines(result)[1] + "\n", image_line(folder.file("TUNEKITE_FPGA.reu")))
        self.assertTrue(self.stderr_lines(result)[0].startswith(
            "tunekite-packwerk: track 1 is nearly silent: %s peaks at -" % path), result.stderr)
        image = folder.read("TUNEKITE_FPGA.reu")
        track = self.list_image(folder.file("TUNEKITE_FPGA.reu"))["tracks"][0]
        samples = image[track["address"]:track["address"] + track["length"]]
        self.assertEqual(len(samples), 5 * 15638)
        rms = math.sqrt(sum(((s ^ 0x80) - 128) ** 2 for s in samples) / len(samples)) / 128
        self.assertLess(20 * math.log10(rms), -40)

    def test_digital_silence_is_said_in_words(self):
        folder = self.make_wav_folder()
        path = folder.file("null.wav")
        sox("-D", "-n", "-r", "44100", "-b", "16", path, "trim", "0", "1")
        self.add_made(folder, "null.wav")
        result = self.prepared([path], folder)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
        self.assertEqual(self.stderr_lines(result)[0],
                         "tunekite-packwerk: track 1 is silent: %s holds only silence" % path)

    def test_stereo_that_cancels_in_mono_is_named(self):
        folder = self.make_wav_folder()
        path = folder.file("phase.wav")
        sox("-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "5", "sine", "440", "remix", "1", "1i")
        self.add_made(folder, "phase.wav")
        result = self.prepared([path], folder)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
        self.assertIn("tunekite-packwerk: track 1 cancels in mono: the channels of %s are out of phase; mixed, "
                      "they are" % path, result.stderr.decode())

    def test_stray_files_and_an_earlier_image_are_left_out(self):
        folder = self.make_wav_folder()
        ready = folder.add("a.wav", wav_bytes(bytes((i * 5) % 256 for i in range(7819))))
        earlier = self.run_scripted([ready], keys=b"\r1x", cwd=folder.path)
        self.assertEqual(earlier.returncode, IMAGE_WRITTEN, earlier.stderr)
        image = self.add_made(folder, "TUNEKITE_6581.reu")
        notes = folder.add("Notizen.txt", "Einkauf: Brot\n".encode())
        result = self.prepared([notes, image, ready], folder, keys=b"\r3x")
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
        self.assertEqual(self.stderr_lines(result), [
            "tunekite-packwerk: %s was left out: it is not audio (Invalid data found when processing input)" % notes,
            "tunekite-packwerk: %s was left out: it is an image of this program; --list shows what it holds" % image,
            image_line(folder.file("TUNEKITE_FPGA.reu")).rstrip("\n"),
        ])
        self.assertListedImage(folder.file("TUNEKITE_FPGA.reu"), 1, names=["a"], rates=[7819])

    def test_files_left_out_take_no_place_among_the_fourteen(self):
        folder = self.make_wav_folder()
        notes = folder.add("00 Notes.txt", "Reihenfolge: alle\n".encode())
        for take in range(1, 16):
            sox("-n", "-r", "7819", "-c", "1", "-b", "8", "-e", "unsigned-integer", folder.file("%02d.wav" % take),
                "synth", "0.2", "sine", str(200 + 20 * take))
            self.add_made(folder, "%02d.wav" % take)
        takes = [folder.file("%02d.wav" % take) for take in range(15, 0, -1)]
        result = self.prepared(["--sort", *takes, notes], folder)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
        image = folder.file("TUNEKITE_6581.reu")
        self.assertEqual(self.stderr_lines(result), [
            "tunekite-packwerk: %s was left out: it is not audio (Invalid data found when processing input)" % notes,
            "tunekite-packwerk: 16 files were named; an image holds 14 tracks: not taken: 15.wav",
            image_line(image).rstrip("\n"),
        ])
        self.assertListedImage(image, 14, names=["%02d" % take for take in range(1, 15)])

    def test_an_answer_that_a_file_left_out_would_move_is_refused(self):
        folder = self.make_wav_folder()
        folder.add("A.txt", "Reihenfolge: B, C\n".encode())
        for name, frequency in (("B.wav", 440), ("C.wav", 660)):
            sox_tone(folder.file(name), 0.5, frequency)
            self.add_made(folder, name)
        files = ["A.txt", "B.wav", "C.wav"]
        left_out = "tunekite-packwerk: A.txt was left out: it is not audio (Invalid data found when processing input)"
        for answers, refusal in (
                (["--4bit", "2", "--format", "6581"],
                 "--4bit 2: A.txt was left out, so track 2 would be C.wav, not B.wav; number the tracks "
                 "without it (B.wav is track 1) or remove A.txt"),
                (["--4bit", "none", "--format", "1=8580", "--format", "2=6581"],
                 "--format 1=8580: A.txt was left out, so track 1 would be B.wav, not A.txt; number the tracks "
                 "without it or remove A.txt"),
                (["--4bit", "none", "--format", "8580"], None),
        ):
            with self.subTest(answers):
                result = self.run_scripted(["--prepare", "--rate", "7819", *answers, *files], cwd=folder.path)
                if refusal is None:
                    self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
                    self.assertEqual(self.stderr_lines(result)[0], left_out)
                    self.assertListedImage(folder.file("TUNEKITE_8580.reu"), 2, names=["B", "C"])
                    continue
                self.assertEqual(result.returncode, REFUSED, result.stderr)
                self.assertEqual(self.stderr_lines(result), [left_out, "tunekite-packwerk: " + refusal])
                self.assertEqual(folder.new_files(), [])

    def test_files_that_give_no_track_are_left_out_and_a_run_without_any_says_why(self):
        folder = self.make_wav_folder()
        sox("-n", folder.file("leer.flac"), "trim", "0", "0")
        empty = self.add_made(folder, "leer.flac")
        sox("-n", "-r", "44100", "-b", "16", folder.file("ganz.flac"), "synth", "1", "sine", "440")
        self.add_made(folder, "ganz.flac")
        run_tool("head", "-c", "60", folder.file("ganz.flac"), output=folder.file("kopf.flac"))
        cut = self.add_made(folder, "kopf.flac")
        notes = folder.add("Notizen.txt", b"Einkauf\n")
        sox_tone(folder.file("gut.wav"), 0.5, 440)
        good = self.add_made(folder, "gut.wav")
        empty_note = "tunekite-packwerk: %s was left out: it holds no sound; it decodes to nothing" % empty
        cut_note = r"tunekite-packwerk: %s was left out: it could not be decoded \(.+\)$" % re.escape(cut)

        # An empty file is only a note; one that cannot be decoded is missing from the image.
        result = self.prepared([empty, cut, good], folder)
        self.assertEqual(result.returncode, IMAGE_WRITTEN_AFTER_FAILURE, result.stderr)
        lines = self.stderr_lines(result)
        self.assertEqual(len(lines), 3, lines)
        self.assertEqual(lines[0], empty_note)
        self.assertRegex(lines[1], cut_note)
        self.assertEqual(lines[2] + "\n", image_line(folder.file("TUNEKITE_6581.reu")))
        self.assertListedImage(folder.file("TUNEKITE_6581.reu"), 1, names=["gut"])
        os.remove(folder.file("TUNEKITE_6581.reu"))

        # With nothing left, the refusal says why on standard error.
        for dropped in ([notes], [cut], [empty, notes, cut]):
            with self.subTest(dropped):
                result = self.prepared(dropped, folder, keys=b"x")
                self.assertEqual(result.returncode, REFUSED, result.stderr)
                lines = self.stderr_lines(result)
                self.assertEqual(len(lines), len(dropped) + 1, lines)
                self.assertEqual(lines[-1], "tunekite-packwerk: no file could be made into a track")
                self.assertIn(WAV_ERROR, result.stdout.decode())
                self.assertEqual(folder.new_files(), [])

    def test_tracks_of_one_name_in_the_image_are_named(self):
        # Fourteen takes of one long title: the image keeps the first 29 characters.
        folder = self.make_wav_folder()
        title = "Stimmen der Nacht (Live im Studio) Aufnahme "
        paths = [folder.add("%s%02d.wav" % (title, take), wav_bytes(bytes((i * take) % 256 for i in range(800))))
                 for take in range(1, 15)]
        for arguments in ([], ["--prepare"]):
            with self.subTest(arguments):
                result = self.run_scripted([*arguments, "--sort", *paths], keys=b"\r1x", cwd=folder.path)
                self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
                self.assertEqual(self.stderr_lines(result)[0],
                                 "tunekite-packwerk: tracks 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 and 14 have "
                                 "the same name in the image: Stimmen der Nacht (Live im St; the player shows 29 "
                                 "characters")
                os.remove(folder.file("TUNEKITE_6581.reu"))

    def test_stereo_asked_for_keeps_a_stereo_file_stereo(self):
        # Mono at 15638 Hz it would fit; asked for stereo, it is stereo at 11728.
        folder = self.make_wav_folder()
        path = folder.file("breit.wav")
        sox("-n", "-r", "44100", "-b", "16", "-c", "2", path, "synth", "5", "sine", "440", "sine", "660")
        self.add_made(folder, "breit.wav")
        result = self.prepared(["--stereo", path], folder)
        self.assertEqual((result.returncode, result.stderr.decode()),
                         (IMAGE_WRITTEN, image_line(folder.file("TUNEKITE_6581.reu"))))
        self.assertListedImage(folder.file("TUNEKITE_6581.reu"), 1, stereo=[True], rates=[11728])


def audio_library_files():
    """The files behind the sonames the program opens, as loading them here finds them."""
    for soname in ("libavutil.so.57", "libavcodec.so.59", "libavformat.so.59", "libsoxr.so.0"):
        ctypes.CDLL(soname)
    with open("/proc/self/maps") as maps:
        paths = {line.split()[-1] for line in maps if "/" in line}
    return sorted(path for path in paths if os.path.basename(path).startswith(("libavutil.so", "libavcodec.so", "libavformat.so", "libsoxr.so")))


class AudioLibraries(TerminalTestCase):
    def loaded_libraries(self, session):
        with open("/proc/%d/maps" % session.program_pid()) as maps:
            text = maps.read()
        return [name for name in ("libavformat", "libavcodec", "libavutil", "libsoxr", "libvorbis", "libgomp")
                if name in text]

    def test_only_a_file_that_needs_decoding_loads_them(self):
        folder = self.make_wav_folder()
        ready = folder.add("Fertig.wav", wav_bytes(bytes(range(256)) * 30))
        for arguments in ([ready], ["--prepare", ready]):
            with self.subTest(arguments):
                session = self.start_session(arguments, cwd=folder.path)
                session.wait_for(HELP_MOVE)
                self.assertEqual(self.loaded_libraries(session), [])

        prepared = folder.add("Lied.wav", sixteen_bit_stereo(seconds=0.2))
        session = self.start_session(["--prepare", "--rate", "7819", prepared], cwd=folder.path)
        session.wait_for(HELP_MOVE)
        self.assertIn("libavformat", self.loaded_libraries(session))
        self.assertIn("libsoxr", self.loaded_libraries(session))

    def test_missing_ones_are_named_before_anything_is_read_or_shown(self):
        # Hidden behind empty files in a mount namespace of the run's own.
        hide = " && ".join("mount --bind /dev/null %s" % path for path in audio_library_files())
        probe = subprocess.run(["unshare", "-m", "sh", "-c", hide], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("no mount namespace here: " + probe.stderr.decode(errors="replace").strip())
        folder = self.make_wav_folder()
        path = folder.add("Lied.wav", sixteen_bit_stereo(seconds=0.2))
        result = subprocess.run(["unshare", "-m", "sh", "-c", hide + ' && exec "$0" "$@"', self.binary,
                                 "--prepare", path], capture_output=True, env=scripted_environment(),
                                cwd=folder.path, timeout=60)
        self.assertEqual(result.returncode, REFUSED)
        self.assertEqual(result.stdout, b"")
        message = result.stderr.decode()
        self.assertTrue(message.startswith("tunekite-packwerk: --prepare needs libavutil.so.57 ("), message)
        for soname in ("libavcodec.so.59", "libavformat.so.59", "libsoxr.so.0"):
            self.assertIn(" and %s (" % soname, message)
        self.assertTrue(
            message.endswith("; on Debian: apt-get install libavutil57 libavcodec59 libavformat59 libsoxr0\n"),
            message)
        self.assertEqual(folder.new_files(), [])


if __name__ == "__main__":
    unittest.main()
