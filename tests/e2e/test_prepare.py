"""`--prepare` in a real terminal: a 16-bit stereo file made into an 8-bit
track, kept as a WAV file that Python's `wave` reads, and converted into the
image; a file that cannot be decoded; options that make no sense; the decoder
and resampler loaded for `--prepare` only, and named when missing."""

import ctypes
import io
import math
import os
import struct
import shutil
import subprocess
import tempfile
import unittest
import wave

from dialogue import DATA_START, FORMAT_QUESTION, HELP_MOVE, IMAGE_WRITTEN, PROMPT, REFUSED, WAV_ERROR
from harness import TerminalTestCase, scripted_environment, wav_bytes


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
        lines = session.wait_for(PROMPT)
        self.assertIn("Konvertieren beendet.", lines)
        session.send_text("x")
        self.assertEqual(session.wait_exit(), IMAGE_WRITTEN)
        self.assertTerminalRestored(session)

        with wave.open(os.path.join(keep, "Lied_7819.wav"), "rb") as kept:
            self.assertEqual((kept.getnchannels(), kept.getsampwidth(), kept.getframerate(), kept.getnframes()),
                             (1, 1, 7819, 7819))
            samples = kept.readframes(kept.getnframes())
        self.assertEqual(os.listdir(keep), ["Lied_7819.wav"])
        # The image holds the kept samples through the linear table: top bit flipped.
        self.assertEqual(folder.new_files(), ["TUNEKITE_FPGA.reu"])
        image = folder.read("TUNEKITE_FPGA.reu")
        self.assertEqual(image[DATA_START:DATA_START + len(samples)], bytes(s ^ 0x80 for s in samples))

    def test_a_file_that_cannot_be_decoded_ends_the_run(self):
        # Every file is looked at before the first is prepared: nothing else is
        # shown, and nothing is written.
        folder = self.make_wav_folder()
        paths = [folder.add("gut.wav", sixteen_bit_stereo(seconds=0.2)),
                 folder.add("kaputt.ogg", b"OggS" + bytes(60))]
        session = self.start_session(["--prepare", "--rate", "7819", *paths], cwd=folder.path)
        lines = session.wait_for(PROMPT)
        self.assertEqual(lines[2:4], ["Fehler: Datei kann nicht dekodiert werden:", "kaputt.ogg"])
        self.assertTrue(lines[4].startswith("Grund: "), lines[4])
        self.assertEqual(lines[5:7], ["", WAV_ERROR])
        session.send_text("x")
        self.assertEqual(session.wait_exit(), REFUSED)
        self.assertTerminalRestored(session)
        self.assertEqual(folder.new_files(), [])

    def test_options_that_make_no_sense_are_refused_before_anything_is_read(self):
        for arguments, message in [
            (["--prepare", "--rate", "8000", "a.wav"], "--rate 8000: the rates of PAL are 15638, 11728, 7819, 5864 Hz"),
            (["--stereo", "a.wav"], "--stereo works only together with --prepare"),
        ]:
            with self.subTest(arguments):
                result = self.run_scripted(arguments)
                self.assertEqual(result.returncode, REFUSED)
                self.assertEqual(result.stdout, b"")
                self.assertIn(message, result.stderr.decode())


def audio_library_files():
    """The files behind the sonames the program opens, as loading them here finds them."""
    for soname in ("libsndfile.so.1", "libsoxr.so.0"):
        ctypes.CDLL(soname)
    with open("/proc/self/maps") as maps:
        paths = {line.split()[-1] for line in maps if "/" in line}
    return sorted(path for path in paths if os.path.basename(path).startswith(("libsndfile.so", "libsoxr.so")))


class AudioLibraries(TerminalTestCase):
    def loaded_libraries(self, session):
        with open("/proc/%d/maps" % session.program_pid()) as maps:
            text = maps.read()
        return [name for name in ("libsndfile", "libsoxr", "libFLAC", "libvorbis", "libgomp") if name in text]

    def test_only_a_run_with_prepare_loads_them(self):
        folder = self.make_wav_folder()
        ready = folder.add("Fertig.wav", wav_bytes(bytes(range(256)) * 30))
        session = self.start_session([ready], cwd=folder.path)
        session.wait_for(HELP_MOVE)
        self.assertEqual(self.loaded_libraries(session), [])

        prepared = folder.add("Lied.wav", sixteen_bit_stereo(seconds=0.2))
        session = self.start_session(["--prepare", "--rate", "7819", prepared], cwd=folder.path)
        session.wait_for(HELP_MOVE)
        self.assertIn("libsndfile", self.loaded_libraries(session))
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
        self.assertTrue(message.startswith("tunekite-packwerk: --prepare needs libsndfile.so.1 ("), message)
        self.assertIn(" and libsoxr.so.0 (", message)
        self.assertTrue(message.endswith("; on Debian: apt-get install libsndfile1 libsoxr0\n"), message)
        self.assertEqual(folder.new_files(), [])


if __name__ == "__main__":
    unittest.main()
