#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""`--prepare` on the three kinds of files people bring, against ffmpeg doing the
same work and against the decoding floor, in one run.

The sets, 14 files of three minutes each (42 minutes a set), made here by the
tools that write such files: sox makes the music-like source of each file (two
tones a fifth apart under a slow tremolo, and pink noise), at 44.1 or 48 kHz,
stereo, and then
  wav-flac  sox writes 16- and 24-bit WAV, the flac tool 16- and 24-bit FLAC
  mp3       lame at 192 and 320 kbit/s and at -V 2
  m4a       ffmpeg's AAC encoder (`-c:a aac`) at 128, 192 and 256 kbit/s

The jobs, for each set:
  packwerk --prepare   the whole run with the dialogue's answers as options, the
                       image written into a folder of its own; all 14 files must
                       become tracks. The program chooses the rate.
  ffmpeg, N at a time  one ffmpeg per file, N = the number of cores at a time,
                       the next file started as one ends (as the workers take
                       the next track): each file to an 8-bit unsigned mono WAV
                       at the program's rate: `aresample` mixes to mono, then
                       a second one resamples with soxr at 28 bits of
                       precision (libsoxr's very high quality, the program's
                       setting) and quantizes with triangular dither
  ffmpeg, all at once  the same 14 commands started together, then waited for
  decode floor         bench/decode_floor: the program's decoders (FFmpeg's
                       demuxers and decoders) alone on a pool of one thread
                       per core, the samples dropped

ffmpeg does no peak normalization (that takes a second pass over each file);
the program's figure includes it, the mix's checks and writing the 16 MiB image.
One ffmpeg process with 14 inputs is not among the jobs: ffmpeg 5.1 filters and
encodes all outputs of a process on its one main thread, so it would use one
core, which says nothing about the program.

The jobs run interleaved, round after round, each round in a new order, so that
the drift of a shared machine's load falls on all of them alike; the figures
are medians over the rounds, after one warm-up run of each (the files and the
programs in the page cache). The goal: `--prepare` ahead of ffmpeg (the faster
of its two ways) on every set, and within 1.3 times the decode floor.

A set the program cannot read (M4A, for a program that decodes with
libsndfile) is named as such, with the program's own words, and its other jobs
are still measured.

Usage: prepare_formats.py BUILD_DIR [--rounds N]
BUILD_DIR holds tunekite-packwerk and bench/decode_floor; the sets go to
BUILD_DIR/formats-set (made once), the table to
BUILD_DIR/formats-results.md. Needs sox, flac, lame and ffmpeg.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from prepare_workers import timed_rounds

SECONDS = 180
FILES = 14
# A change here makes the sets anew.
SET_VERSION = "1"
TARGET_FFMPEG_RATIO = 1.0
TARGET_FLOOR_RATIO = 1.3
SETS = ("wav-flac", "mp3", "m4a")
TITLES = {"wav-flac": "WAV/FLAC", "mp3": "MP3 (lame)", "m4a": "M4A (AAC)"}
# Per file: the source's rate, then how each set writes it.
WAV_FLAC = [("wav", 16), ("flac", 24), ("wav", 24), ("flac", 16), ("wav", 16), ("wav", 24), ("flac", 24)]
LAME = [["-b", "192"], ["-b", "320"], ["-V", "2"]]
AAC = ["128k", "192k", "256k"]


def rate_of(number):
    return 44100 if number % 4 in (1, 2) else 48000


NAMES = ["Intro", "Verse", "Hook", "Bridge", "Break", "Pad", "Lead", "Bass", "Drums", "Choir", "Keys", "Strings",
         "Outro", "Coda"]


def name_of(number, extension):
    return "%02d %s.%s" % (number, NAMES[number - 1], extension)


def run(command):
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if done.returncode != 0:
        sys.exit("%s failed: %s" % (" ".join(command), done.stderr.decode(errors="replace")))


def make_sets(root):
    """Makes the three sets once; finished sets are marked by a stamp file."""
    stamp = os.path.join(root, ".complete")
    if os.path.exists(stamp):
        with open(stamp) as f:
            if f.read() == SET_VERSION:
                return
    shutil.rmtree(root, ignore_errors=True)
    for name in SETS:
        os.makedirs(os.path.join(root, name))
    scratch = os.path.join(root, ".scratch")
    os.makedirs(scratch)
    source = os.path.join(scratch, "source.wav")
    for number in range(1, FILES + 1):
        print("  file %d of %d" % (number, FILES), flush=True)
        low = 98 + 17 * number
        run(["sox", "-n", "-r", str(rate_of(number)), "-c", "2", "-e", "floating-point", "-b", "32", source,
             "synth", str(SECONDS), "sine", str(low), "sine", str(low * 1.5),
             "synth", str(SECONDS), "pinknoise", "mix", "tremolo", "%.2f" % (0.5 + number / 10), "40",
             "vol", "0.4"])
        sixteen = os.path.join(scratch, "16.wav")
        run(["sox", source, "-b", "16", "-e", "signed-integer", sixteen])

        kind, bits = WAV_FLAC[(number - 1) % len(WAV_FLAC)]
        if kind == "wav":
            run(["sox", source, "-b", str(bits), "-e", "signed-integer",
                 os.path.join(root, "wav-flac", name_of(number, "wav"))])
        else:
            deep = os.path.join(scratch, "deep.wav")
            run(["sox", source, "-b", str(bits), "-e", "signed-integer", deep])
            run(["flac", "--silent", "-5", "-f", "-o", os.path.join(root, "wav-flac", name_of(number, "flac")),
                 deep])
        run(["lame", "--silent", *LAME[(number - 1) % len(LAME)], sixteen,
             os.path.join(root, "mp3", name_of(number, "mp3"))])
        run(["ffmpeg", "-v", "error", "-nostdin", "-y", "-i", sixteen, "-c:a", "aac",
             "-b:a", AAC[(number - 1) % len(AAC)], os.path.join(root, "m4a", name_of(number, "m4a"))])
    shutil.rmtree(scratch)
    with open(stamp, "w") as f:
        f.write(SET_VERSION)


def inputs_of(root, name):
    folder = os.path.join(root, name)
    return sorted(os.path.join(folder, f) for f in os.listdir(folder) if not f.startswith("."))


def packwerk_command(binary, paths, out):
    return [binary, "--prepare", "--4bit", "none", "--format", "6581", "--on-failure", "stop", "-o", out + "/",
            *paths]


def try_packwerk(binary, paths, out):
    """One run: (the image's path, None) when all files became tracks, else
    (None, what went wrong)."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    done = subprocess.run(packwerk_command(binary, paths, out), stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    said = done.stderr.decode(errors="replace").strip()
    images = [f for f in os.listdir(out) if f.endswith(".reu")]
    if done.returncode != 0 or len(images) != 1:
        lines = said.splitlines() or ["no words"]
        return None, "status %d: %s" % (done.returncode, lines[0] if len(lines) == 1 else
                                        "%s ... %s" % (lines[0], lines[-1]))
    if "left out" in said:
        return None, "not every file became a track: " + said
    return os.path.join(out, images[0]), None


def packwerk(binary, paths, out):
    def job():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        started = time.perf_counter()
        done = subprocess.run(packwerk_command(binary, paths, out), stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        took = time.perf_counter() - started
        if done.returncode != 0:
            sys.exit("%s failed (status %d): %s" % (binary, done.returncode, done.stderr.decode()))
        return took
    return job


def rate_in(binary, image):
    listing = subprocess.run([binary, "--list", "--json", image], check=True, capture_output=True)
    rates = {track["sampleRate"] for track in json.loads(listing.stdout)[0]["tracks"]}
    if len(rates) != 1:
        sys.exit("the image of %s holds tracks at %s Hz" % (image, sorted(rates)))
    return rates.pop()


def ffmpeg_command(path, out, rate):
    # Mixed to mono by a first aresample, then resampled as the program does:
    # asked for both in one aresample, ffmpeg took 10 to 20 % more processor
    # time on these sets.
    return ["ffmpeg", "-v", "error", "-nostdin", "-y", "-i", path, "-af",
            "aresample=ochl=mono,"
            "aresample=osr=%d:osf=u8:resampler=soxr:precision=28:dither_method=triangular" % rate,
            "-c:a", "pcm_u8", os.path.join(out, os.path.splitext(os.path.basename(path))[0] + ".wav")]


def ffmpeg_pool(paths, out, rate_box, at_once):
    """At most `at_once` ffmpeg processes, the next started as one ends."""
    def job():
        os.makedirs(out, exist_ok=True)
        waiting = list(paths)
        running = []
        started = time.perf_counter()
        while waiting or running:
            while waiting and len(running) < at_once:
                running.append(subprocess.Popen(ffmpeg_command(waiting.pop(0), out, rate_box[0]),
                                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
            ended, status = os.wait()
            for process in running:
                if process.pid == ended:
                    process.returncode = os.waitstatus_to_exitcode(status)
                    if process.returncode != 0:
                        sys.exit("%s failed: %s" % (" ".join(process.args), process.stderr.read().decode()))
                    process.stderr.close()
                    running.remove(process)
                    break
        return time.perf_counter() - started
    return job


def decode_floor(program, paths):
    def job():
        started = time.perf_counter()
        done = subprocess.run([program, *paths], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        took = time.perf_counter() - started
        if done.returncode != 0:
            sys.exit("decode_floor failed: %s" % done.stderr.decode())
        return took
    return job


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    binary = os.path.join(build, "tunekite-packwerk")
    floor = os.path.join(build, "bench", "decode_floor")
    root = os.path.join(build, "formats-set")
    cores = os.cpu_count() or 1
    print("making the sets in %s (once)" % root, flush=True)
    make_sets(root)
    work = tempfile.mkdtemp(prefix="packwerk-formats-")

    # First one run of the program on each set: whether it reads the set, and
    # the rate it chooses, which ffmpeg is then given.
    paths = {name: inputs_of(root, name) for name in SETS}
    unread = {}
    rates = {}
    for name in SETS:
        image, failure = try_packwerk(binary, paths[name], os.path.join(work, name, "image"))
        if failure:
            unread[name] = failure
            print("%s: --prepare does not read this set, so it has no figure (%s)" % (TITLES[name], failure),
                  flush=True)
        else:
            rates[name] = rate_in(binary, image)
    if not rates:
        sys.exit("--prepare read none of the sets")
    # The sets are alike in length: one the program cannot read gets the rate it chose for the others.
    fallback = statistics.mode(rates.values())

    jobs = {}
    for name in SETS:
        rate_box = [rates.get(name, fallback)]
        out = os.path.join(work, name, "ffmpeg")
        if name not in unread:
            jobs[(name, "prepare")] = packwerk(binary, paths[name], os.path.join(work, name, "image"))
        jobs[(name, "ffmpeg-pool")] = ffmpeg_pool(paths[name], out, rate_box, cores)
        jobs[(name, "ffmpeg-all")] = ffmpeg_pool(paths[name], out, rate_box, len(paths[name]))
        jobs[(name, "floor")] = decode_floor(floor, paths[name])
    keys = list(jobs)
    print("warm-up", flush=True)
    times, cpu, loads = timed_rounds(jobs, arguments.rounds)
    shutil.rmtree(work)

    def median(key):
        return statistics.median(times[key]) if key in times else None

    def seconds(value):
        return "%.2f s" % value if value is not None else "—"

    lines = ["| set | rate | `--prepare` | ffmpeg, %d at a time | ffmpeg, all 14 at once | decode floor "
             "| prepare / ffmpeg | prepare / floor |" % cores,
             "|---|---|---|---|---|---|---|---|"]
    met = True
    for name in SETS:
        prepare = median((name, "prepare"))
        ffmpeg = min(median((name, "ffmpeg-pool")), median((name, "ffmpeg-all")))
        floor_time = median((name, "floor"))
        if prepare is None:
            ratios = "not read | not read"
            met = False
        else:
            versus_ffmpeg = prepare / ffmpeg
            versus_floor = prepare / floor_time
            met = met and versus_ffmpeg < TARGET_FFMPEG_RATIO and versus_floor <= TARGET_FLOOR_RATIO
            ratios = "%.2f (%s) | %.2f (%s)" % (
                versus_ffmpeg, "met" if versus_ffmpeg < TARGET_FFMPEG_RATIO else "missed",
                versus_floor, "met" if versus_floor <= TARGET_FLOOR_RATIO else "missed")
        lines.append("| %s | %d Hz | %s | %s | %s | %s | %s |" % (
            TITLES[name], rates.get(name, fallback), seconds(prepare), seconds(median((name, "ffmpeg-pool"))),
            seconds(median((name, "ffmpeg-all"))), seconds(floor_time), ratios))
    # On a machine that others load as well, the scheduler shares the cores out
    # by thread: 14 ffmpeg processes get a larger share of them than two
    # workers, and the wall times say as much about that as about the work. The
    # processor time of each job (user and system, of all its processes and
    # threads) is the work itself.
    lines += ["", "Processor time (user and system), median:", "",
              "| set | `--prepare` | ffmpeg, %d at a time | ffmpeg, all 14 at once | decode floor "
              "| prepare / ffmpeg | prepare / floor |" % cores,
              "|---|---|---|---|---|---|---|"]

    def cpu_median(key):
        return statistics.median(cpu[key]) if key in cpu else None

    for name in SETS:
        prepare = cpu_median((name, "prepare"))
        ffmpeg = min(cpu_median((name, "ffmpeg-pool")), cpu_median((name, "ffmpeg-all")))
        floor_time = cpu_median((name, "floor"))
        ratios = "— | —" if prepare is None else "%.2f | %.2f" % (prepare / ffmpeg, prepare / floor_time)
        lines.append("| %s | %s | %s | %s | %s | %s |" % (
            TITLES[name], seconds(prepare), seconds(cpu_median((name, "ffmpeg-pool"))),
            seconds(cpu_median((name, "ffmpeg-all"))), seconds(floor_time), ratios))
    lines += ["", "Every run, and the cores each job used (its processor time over its wall time, median):", ""]
    for key in keys:
        lines.append("- %s, %s: %s; %.2f cores" % (
            TITLES[key[0]], key[1], " ".join("%.2f" % t for t in times[key]),
            statistics.median(c / t for c, t in zip(cpu[key], times[key]))))
    lines += ["",
              "%d rounds on %d cores; load average (1 min) at the start and after each round: %s" % (
                  arguments.rounds, cores, " ".join("%.1f" % load for load in loads)),
              "prepare / ffmpeg: against the faster of ffmpeg's two ways; the goal is below %.1f on every set, "
              "and prepare / floor at most %.1f: %s" % (
                  TARGET_FFMPEG_RATIO, TARGET_FLOOR_RATIO, "met" if met else "missed")]
    for name, failure in unread.items():
        lines.append("%s: not read by --prepare (%s)" % (TITLES[name], failure))
    text = "\n".join(lines) + "\n"
    print(text)
    with open(os.path.join(build, "formats-results.md"), "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
