# SPDX-License-Identifier: GPL-3.0-or-later
"""`--normalize loudness` on the two tracks that peak normalization leaves far
apart: the same pad at -23 dBFS RMS, once alone and once with a single snare
hit at full scale. Made with sox, measured back with ffmpeg's EBU R128 meter
from the tracks that `--extract` gives back, and as `--list` shows them."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import wave

from dialogue import IMAGE_WRITTEN
from harness import TerminalTestCase, wav_bytes

RATE = "7819"
IMAGE = "TUNEKITE_6581.reu"


def sox(*arguments):
    subprocess.run(["sox", *arguments], check=True, capture_output=True, timeout=120)


def sox_stat(path, name):
    """A figure of `sox PATH -n stats`, such as "RMS lev dB"."""
    result = subprocess.run(["sox", path, "-n", "stats"], check=True, capture_output=True, timeout=60)
    for line in result.stderr.decode().splitlines():
        if line.startswith(name):
            return float(line.split()[-1])
    raise AssertionError("sox stats gave no %s for %s" % (name, path))


def ffmpeg_loudness(path):
    """The integrated loudness in LUFS that ffmpeg's ebur128 filter reads."""
    result = subprocess.run(["ffmpeg", "-nostats", "-hide_banner", "-i", path, "-af", "ebur128", "-f", "null",
                             "-"], check=True, capture_output=True, timeout=120)
    found = re.findall(r"I:\s+(-?[\d.]+) LUFS", result.stderr.decode())
    return float(found[-1])  # the summary's, after the running values


def samples(path):
    with wave.open(path, "rb") as w:
        return w.readframes(w.getnframes())


class LoudnessMatching(TerminalTestCase):
    def make_tracks(self, folder):
        """Eight seconds of pink noise at -23 dBFS RMS, and the same with one
        snare-like hit (noise and a 180 Hz body, 150 ms) peaking at full scale."""
        work = tempfile.mkdtemp(prefix="packwerk-loudness-")
        self.addCleanup(shutil.rmtree, work, True)
        noise = os.path.join(work, "noise.wav")
        sox("-n", "-r", "44100", "-c", "1", "-b", "32", "-e", "floating-point", noise, "synth", "8", "pinknoise")
        pad = folder.file("01 Pad.wav")
        sox(noise, "-b", "32", "-e", "floating-point", pad, "gain", "%.2f" % (-23 - sox_stat(noise, "RMS lev dB")))
        hit = os.path.join(work, "hit.wav")
        sox("-n", "-r", "44100", "-c", "1", "-b", "32", "-e", "floating-point", hit, "synth", "0.15", "pinknoise",
            "synth", "0.15", "sine", "mix", "180", "lowpass", "2500", "fade", "q", "0.002", "0.15", "0.12",
            "gain", "-n", "-0.5", "pad", "3", "4.85")
        snare = folder.file("02 Snare.wav")
        sox("-m", "-v", "1", pad, "-v", "1", hit, "-b", "32", "-e", "floating-point", snare, "gain", "-n", "0")
        for path in (pad, snare):
            folder.inputs[os.path.basename(path)] = folder.read(os.path.basename(path))
        self.assertAlmostEqual(sox_stat(pad, "RMS lev dB"), -23, delta=0.1)
        self.assertAlmostEqual(sox_stat(snare, "Pk lev dB"), 0, delta=0.1)
        return [pad, snare]

    def prepared(self, folder, inputs, mode):
        """The run's notes and the two tracks as `--extract` gives them back."""
        result = self.run_scripted(["--prepare", "--rate", RATE, "--normalize", mode, *inputs], keys=b"\r1x",
                                   cwd=folder.path, timeout=120)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr.decode())
        self.assertNoSanitizerReport(result.stderr)
        image = folder.file(IMAGE)
        out = tempfile.mkdtemp(prefix="packwerk-loudness-out-")
        self.addCleanup(shutil.rmtree, out, True)
        extracted = subprocess.run([self.binary, "--extract", image, out], capture_output=True, timeout=60)
        self.assertEqual(extracted.returncode, 0, extracted.stderr)
        listed = self.list_image(image)
        os.remove(image)
        tracks = extracted.stdout.decode().splitlines()
        self.assertEqual([os.path.basename(path) for path in tracks], ["01 Pad.wav", "02 Snare.wav"])
        return result.stderr.decode().splitlines(), tracks, listed

    def test_the_two_tracks_come_out_equally_loud_without_clipping(self):
        folder = self.make_wav_folder()
        inputs = self.make_tracks(folder)
        peak_notes, peak_tracks, peak_listed = self.prepared(folder, inputs, "peak")
        notes, tracks, listed = self.prepared(folder, inputs, "loudness")

        # Peak normalization lifts the pad by the room its own peak leaves and
        # the snare track by almost nothing: they end up far apart.
        peak_loudness = [ffmpeg_loudness(path) for path in peak_tracks]
        self.assertGreater(peak_loudness[0] - peak_loudness[1], 5, peak_loudness)
        self.assertFalse(any("LUFS" in line for line in peak_notes), peak_notes)

        loudness = [ffmpeg_loudness(path) for path in tracks]
        self.assertLess(abs(loudness[0] - loudness[1]), 1, loudness)
        # --list measures what ffmpeg measures, from the same samples.
        for listed_image, measured in ((listed, loudness), (peak_listed, peak_loudness)):
            for track, value in zip(listed_image["tracks"], measured):
                self.assertAlmostEqual(track["loudness"], value, delta=0.15)

        # No clipping. Peak normalization leaves a step for the dither, so a track
        # that is not clipped holds 1 to 255: only the clamp gives 0. The snare
        # track has the least headroom and sets the common loudness: it is exactly
        # its peak-normalized self, which the unit tests show never clips; the pad
        # is only lowered from its own, to a narrower range.
        pad, snare = (samples(path) for path in tracks)
        peak_pad, peak_snare = (samples(path) for path in peak_tracks)
        self.assertEqual(snare, peak_snare)
        for track in (pad, snare):
            self.assertGreaterEqual(min(track), 1)
        self.assertLess(max(pad) - min(pad), max(peak_pad) - min(peak_pad))

        # The notes: each track's loudness and gain, then the common loudness.
        self.assertRegex(notes[0], r"^tunekite-packwerk: track 1 measures -\d+\.\d LUFS: .*01 Pad\.wav was "
                                   r"(raised|lowered) by \d+\.\d dB$")
        self.assertRegex(notes[1], r"^tunekite-packwerk: track 2 measures -\d+\.\d LUFS: .*02 Snare\.wav was "
                                   r"(raised|lowered) by \d+\.\d dB$")
        self.assertRegex(notes[2], r"^tunekite-packwerk: the tracks were matched to -\d+\.\d LUFS, as loud as "
                                   r"track 2 allows without clipping$")
        target = float(re.search(r"matched to (-[\d.]+) LUFS", notes[2]).group(1))
        for value in loudness:
            self.assertAlmostEqual(value, target, delta=0.5)

    def test_a_ready_track_stays_as_it_is_and_is_named(self):
        folder = self.make_wav_folder()
        inputs = self.make_tracks(folder)
        ready = folder.add("03 Fertig.wav", wav_bytes(bytes(range(256)) * 40))
        result = self.run_scripted(["--prepare", "--rate", RATE, "--normalize=loudness", *inputs, ready],
                                   keys=b"\r1x", cwd=folder.path, timeout=120)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr.decode())
        self.assertIn("tunekite-packwerk: track 3 stays as it is: %s is a ready 8-bit track, which loudness "
                      "matching leaves alone" % ready, result.stderr.decode().splitlines())


if __name__ == "__main__":
    unittest.main()
