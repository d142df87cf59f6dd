# SPDX-License-Identifier: GPL-3.0-or-later
"""What `--prepare` reads, through FFmpeg's libraries: WAV of every depth, float
and double, AIFF and FLAC make the very tracks, byte for byte, that the program
made when it decoded with libsndfile (the table below holds their SHA-256);
files of every kind that real tools write (AAC and ALAC in M4A, an MP4 with a
picture stream, Opus in WebM, WMA, MP3, Ogg Vorbis, FLAC, AIFF, WAV) give
tracks of their length and pitch; and files cut short by real tools end the
run with status 5, naming the file."""

import hashlib
import io
import math
import os
import random
import shutil
import struct
import subprocess
import tempfile
import unittest
import wave

from harness import binary_path, scripted_environment

# The dialogue's answers, so that no key is read.
ANSWERS = ["--4bit", "none", "--format", "6581"]
MISSING_STATUS = 5

# Half a second of two channels at 44.1 kHz: a tone on the left, noise under a
# slower tone on the right, from a fixed seed, within -0.9..0.9.
RATE = 44100
FRAMES = RATE // 2


def source_frames():
    generator = random.Random(0x5EED)
    frames = []
    for i in range(FRAMES):
        left = 0.6 * math.sin(2 * math.pi * 523 * i / RATE) + 0.2 * generator.uniform(-1, 1)
        right = 0.5 * math.sin(2 * math.pi * 110 * i / RATE) + 0.3 * generator.uniform(-1, 1)
        frames.append((max(-0.9, min(0.9, left)), max(-0.9, min(0.9, right))))
    return frames


def wav_file(path, frames, bits, floating=False, channels=2):
    """A plain WAV file (PCM or IEEE float), written here so that its samples
    are known to the bit."""
    data = bytearray()
    for frame in frames:
        for value in frame[:channels]:
            if floating:
                data += struct.pack("<f" if bits == 32 else "<d", value)
            elif bits == 8:
                data.append(max(0, min(255, round(value * 128) + 128)))
            else:
                scaled = max(-(1 << (bits - 1)), min((1 << (bits - 1)) - 1, round(value * (1 << (bits - 1)))))
                data += scaled.to_bytes(bits // 8, "little", signed=True)
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 3 if floating else 1, channels, RATE, RATE * block, block, bits)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        out.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        out.write(b"data" + struct.pack("<I", len(data)) + data)


def run_tool(*arguments):
    subprocess.run(arguments, check=True, capture_output=True, timeout=120)


def lossless_inputs(folder):
    """The files whose tracks must not change, by name."""
    frames = source_frames()
    names = []

    def wav(name, bits, floating=False, channels=2):
        wav_file(os.path.join(folder, name), frames, bits, floating, channels)
        names.append(name)

    wav("w8.wav", 8)
    wav("w16.wav", 16)
    wav("w24.wav", 24)
    wav("w32.wav", 32)
    wav("wf32.wav", 32, floating=True)
    wav("wf64.wav", 64, floating=True)
    wav("m24.wav", 24, channels=1)
    for bits in (16, 24):
        aiff = "a%d.aiff" % bits
        run_tool("sox", os.path.join(folder, "w%d.wav" % bits), os.path.join(folder, aiff))
        names.append(aiff)
        flac = "f%d.flac" % bits
        run_tool("flac", "--silent", "-o", os.path.join(folder, flac), os.path.join(folder, "w%d.wav" % bits))
        names.append(flac)
    return names


# The answers whose tracks are compared: the highest rate mixed to mono, a
# stereo rate, NTSC, and the level kept.
ANSWER_SETS = {
    "mono": [],
    "stereo": ["--rate", "7819", "--stereo"],
    "ntsc": ["--ntsc", "--rate", "7867"],
    "level": ["--rate", "5864", "--no-normalize"],
}


def prepare(folder, names, options, binary=None):
    """Runs `--prepare` on `names` and returns the exit status, the output and
    the kept tracks by input name."""
    keep = tempfile.mkdtemp(dir=folder)
    result = subprocess.run(
        [binary or binary_path(), "--prepare", *options, "--keep", keep, *ANSWERS, "-o",
         os.path.join(keep, "image.reu"), *names],
        cwd=folder, stdin=subprocess.DEVNULL, capture_output=True, env=scripted_environment(), timeout=300)
    tracks = {}
    for kept in os.listdir(keep):
        if kept.endswith(".wav"):
            stem = kept.rsplit("_", 1)[0]
            with open(os.path.join(keep, kept), "rb") as track:
                tracks[stem] = track.read()
    shutil.rmtree(keep)
    return result.returncode, (result.stdout + result.stderr).decode("utf-8", "replace"), tracks


# SHA-256 of the tracks made from these inputs by the program before it read
# through FFmpeg (libsndfile), by answer set and input.
EXPECTED = {
    "mono": {
        "w8": "693d15a705bd24697fd17316f20ff0abfb59107eeab87f82815271cf66724275",
        "w16": "c5597cd9abfb1fc2e85f2b4b770e8ca48842a97e77f701199ba22104d3f40f36",
        "w24": "0d8820977201918a37486f7f83e27c9039fa907652426236731a76d89bd88c9b",
        "w32": "0d8820977201918a37486f7f83e27c9039fa907652426236731a76d89bd88c9b",
        "wf32": "0d8820977201918a37486f7f83e27c9039fa907652426236731a76d89bd88c9b",
        "wf64": "0d8820977201918a37486f7f83e27c9039fa907652426236731a76d89bd88c9b",
        "m24": "cd04e268f97a6a87e706369d466eb4010aefcf56cbd426a49bab7fa175755920",
        "a16": "c5597cd9abfb1fc2e85f2b4b770e8ca48842a97e77f701199ba22104d3f40f36",
        "f16": "c5597cd9abfb1fc2e85f2b4b770e8ca48842a97e77f701199ba22104d3f40f36",
        "a24": "0d8820977201918a37486f7f83e27c9039fa907652426236731a76d89bd88c9b",
        "f24": "0d8820977201918a37486f7f83e27c9039fa907652426236731a76d89bd88c9b",
    },
    "stereo": {
        "w8": "708134e270822717c0c6f3c64469846e0345745d90cdd76a3ce17aa7c24998da",
        "w16": "b7381aaf2c96353cc34d6cb5a0c3b3dd6a54be1ee991020ce49ea2a7781faf9b",
        "w24": "a1e91eefcb05f9ec664c1295789556e4eb8ad61b8ff67e68f48b5f92c289967e",
        "w32": "a1e91eefcb05f9ec664c1295789556e4eb8ad61b8ff67e68f48b5f92c289967e",
        "wf32": "a1e91eefcb05f9ec664c1295789556e4eb8ad61b8ff67e68f48b5f92c289967e",
        "wf64": "a1e91eefcb05f9ec664c1295789556e4eb8ad61b8ff67e68f48b5f92c289967e",
        "m24": "43e827f1cb264dbd212d24961591e156a15abcd273c8268dfca01505a94a9216",
        "a16": "b7381aaf2c96353cc34d6cb5a0c3b3dd6a54be1ee991020ce49ea2a7781faf9b",
        "f16": "b7381aaf2c96353cc34d6cb5a0c3b3dd6a54be1ee991020ce49ea2a7781faf9b",
        "a24": "a1e91eefcb05f9ec664c1295789556e4eb8ad61b8ff67e68f48b5f92c289967e",
        "f24": "a1e91eefcb05f9ec664c1295789556e4eb8ad61b8ff67e68f48b5f92c289967e",
    },
    "ntsc": {
        "w8": "febc8940b13d0e3c45fe9f9d87dbee356ec38beb1349715f3ce1f9ee110f555f",
        "w16": "756b1f4879a885199dd4bfa17c5c0d7fc27db3bf5729d02bb14119779a3c6153",
        "w24": "6b927b7d5f61fae64f840328af165ed7777abca5086775f1668f9a26f33b4e2b",
        "w32": "6b927b7d5f61fae64f840328af165ed7777abca5086775f1668f9a26f33b4e2b",
        "wf32": "6b927b7d5f61fae64f840328af165ed7777abca5086775f1668f9a26f33b4e2b",
        "wf64": "6b927b7d5f61fae64f840328af165ed7777abca5086775f1668f9a26f33b4e2b",
        "m24": "2597930d5b3201ac88e9d7adb050f94719696795a65eb191dd71fcdd73f71003",
        "a16": "756b1f4879a885199dd4bfa17c5c0d7fc27db3bf5729d02bb14119779a3c6153",
        "f16": "756b1f4879a885199dd4bfa17c5c0d7fc27db3bf5729d02bb14119779a3c6153",
        "a24": "6b927b7d5f61fae64f840328af165ed7777abca5086775f1668f9a26f33b4e2b",
        "f24": "6b927b7d5f61fae64f840328af165ed7777abca5086775f1668f9a26f33b4e2b",
    },
    "level": {
        "w8": "3c914a58169f72083e426de8d4ef12bc4a475824ccdd43b0b2b27ce19f5b2af4",
        "w16": "167dd482ea0536d2efbd00e8b88fabe40d5162d88d9ab79dbddef8697c731432",
        "w24": "167dd482ea0536d2efbd00e8b88fabe40d5162d88d9ab79dbddef8697c731432",
        "w32": "167dd482ea0536d2efbd00e8b88fabe40d5162d88d9ab79dbddef8697c731432",
        "wf32": "167dd482ea0536d2efbd00e8b88fabe40d5162d88d9ab79dbddef8697c731432",
        "wf64": "167dd482ea0536d2efbd00e8b88fabe40d5162d88d9ab79dbddef8697c731432",
        "m24": "b32be367fcb607a260ed6c04eebf1a29820d73e1e55a1dc9c860babac6c151b7",
        "a16": "167dd482ea0536d2efbd00e8b88fabe40d5162d88d9ab79dbddef8697c731432",
        "f16": "167dd482ea0536d2efbd00e8b88fabe40d5162d88d9ab79dbddef8697c731432",
        "a24": "167dd482ea0536d2efbd00e8b88fabe40d5162d88d9ab79dbddef8697c731432",
        "f24": "167dd482ea0536d2efbd00e8b88fabe40d5162d88d9ab79dbddef8697c731432",
    },
}


class SameTracks(unittest.TestCase):
    def test_lossless_files_give_the_tracks_they_always_gave(self):
        with tempfile.TemporaryDirectory() as folder:
            names = lossless_inputs(folder)
            for answers, options in ANSWER_SETS.items():
                status, output, tracks = prepare(folder, names, options)
                self.assertEqual(status, 0, output)
                for name in names:
                    stem = os.path.splitext(name)[0]
                    with self.subTest(answers=answers, input=name):
                        self.assertEqual(hashlib.sha256(tracks[stem]).hexdigest(), EXPECTED[answers][stem])


def track_samples(data):
    with wave.open(io.BytesIO(data)) as track:
        return track.getframerate(), track.getnchannels(), track.readframes(track.getnframes())


def tone_frequency(rate, samples):
    """The tone's frequency from the rising crossings of the zero line (128),
    over the middle of the track."""
    values = list(samples)
    middle = values[len(values) // 10: len(values) * 9 // 10]
    rising = [i for i in range(1, len(middle)) if middle[i - 1] < 128 <= middle[i]]
    if len(rising) < 2:
        return 0
    return (len(rising) - 1) * rate / (rising[-1] - rising[0])


TONE = 440
SECONDS = 2


class RealTools(unittest.TestCase):
    """Files written by real encoders, each two seconds of a 440 Hz tone."""

    def make(self, folder):
        source = os.path.join(folder, "tone.wav")
        run_tool("sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", str(SECONDS), "sine",
                 str(TONE), "vol", "0.5")
        made = {}

        def ffmpeg(name, *arguments, inputs=()):
            run_tool("ffmpeg", "-nostdin", "-loglevel", "error", "-y", *inputs, "-i", source, *arguments,
                     os.path.join(folder, name))
            made[name] = name

        ffmpeg("aac.m4a", "-c:a", "aac")
        ffmpeg("alac.m4a", "-c:a", "alac")
        ffmpeg("video.mp4", "-map", "0:v", "-map", "1:a", "-c:v", "mpeg4", "-c:a", "aac", "-shortest",
               inputs=("-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=%d" % SECONDS))
        ffmpeg("opus.webm", "-c:a", "libopus")
        ffmpeg("wma.wma", "-c:a", "wmav2")
        ffmpeg("vorbis.ogg", "-c:a", "libvorbis")
        ffmpeg("aiff.aiff")
        ffmpeg("wav24.wav", "-c:a", "pcm_s24le")
        run_tool("lame", "--quiet", source, os.path.join(folder, "lame.mp3"))
        made["lame.mp3"] = "lame.mp3"
        run_tool("flac", "--silent", "-o", os.path.join(folder, "flac.flac"), source)
        made["flac.flac"] = "flac.flac"
        return list(made)

    def test_every_kind_gives_a_track_of_its_length_and_pitch(self):
        with tempfile.TemporaryDirectory() as folder:
            names = self.make(folder)
            status, output, tracks = prepare(folder, names, ["--rate", "15638"])
            self.assertEqual(status, 0, output)
            for name in names:
                with self.subTest(input=name):
                    rate, channels, samples = track_samples(tracks[os.path.splitext(name)[0]])
                    self.assertEqual((rate, channels), (15638, 1))
                    # Encoders pad and trim by a frame or so at most.
                    self.assertAlmostEqual(len(samples) / rate, SECONDS, delta=0.03)
                    self.assertAlmostEqual(tone_frequency(rate, samples), TONE, delta=1)


class CutFiles(unittest.TestCase):
    """Files cut short after their tools wrote them: the run ends with status 5
    and names the file."""

    def cut(self, path, keep):
        with open(path, "rb") as whole:
            data = whole.read()
        with open(path, "wb") as out:
            out.write(data[:round(len(data) * keep)])

    def test_cut_files_are_told(self):
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "tone.wav")
            run_tool("sox", "-n", "-r", "44100", "-c", "1", "-b", "16", source, "synth", "3", "sine", "440",
                     "vol", "0.5")
            files = {}
            # A FLAC from a pipe has no length in its header.
            piped = subprocess.run(["sox", source, "-t", "flac", "-"], check=True, capture_output=True).stdout
            with open(os.path.join(folder, "piped.flac"), "wb") as out:
                out.write(piped[:len(piped) * 6 // 10])
            files["piped.flac"] = None
            for name, arguments in {
                "end.m4a": ["-c:a", "aac"],
                "faststart.m4a": ["-c:a", "aac", "-movflags", "+faststart"],
                "ffmpeg.mp3": ["-c:a", "libmp3lame"],
                "plain.mp3": ["-c:a", "libmp3lame", "-write_xing", "0"],
                "vorbis.ogg": ["-c:a", "libvorbis"],
                "opus.webm": ["-c:a", "libopus"],
                "wma.wma": ["-c:a", "wmav2"],
            }.items():
                run_tool("ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source, *arguments,
                         os.path.join(folder, name))
                files[name] = 0.6
            run_tool("lame", "--quiet", source, os.path.join(folder, "lame.mp3"))
            files["lame.mp3"] = 0.6
            run_tool("lame", "--quiet", "-t", source, os.path.join(folder, "lamenotag.mp3"))
            files["lamenotag.mp3"] = 0.6
            for name, keep in files.items():
                if keep is not None:
                    self.cut(os.path.join(folder, name), keep)
            for name in files:
                with self.subTest(input=name):
                    status, output, _ = prepare(folder, [name, "tone.wav"], [])
                    self.assertEqual(status, MISSING_STATUS, output)
                    self.assertIn(name, output)


if __name__ == "__main__":
    unittest.main()
