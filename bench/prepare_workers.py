#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""`--prepare` on one worker and on every core, against ffmpeg and sox doing the
same work on the same files, in one run.

The set: 14 exports of 98.5 s each (23 minutes), 48 kHz stereo, in the formats
audio programs write: 16-bit, 24-bit and float WAV, AIFF, FLAC, MP3, Ogg Vorbis
and Opus, made here by sox and ffmpeg so that anyone can rebuild it. The jobs:

  packwerk 1 worker     --prepare of the whole set and the image, PACKWERK_WORKERS=1
  packwerk all workers  the same, one worker per core
  ffmpeg one by one     each file to 8-bit 15638 Hz mono WAV with the soxr
                        resampler and triangular dither, one after another
  ffmpeg all at once    the same commands started together, then waited for
  sox one by one        the formats sox reads (not MP3 or Opus), `rate -v` and dither

The jobs run interleaved, round after round, each round in a new order, so that
the drift of a shared machine's load falls on all of them alike; the figures are
medians over the rounds. Then the peak memory of the all-workers run
(/usr/bin/time -v), and whether the 1-worker and all-workers images (and a
baseline program's, when given) are the same bytes.

Usage: prepare_workers.py BUILD_DIR [BASELINE_BINARY] [--rounds N]
The set goes to BUILD_DIR/workers-set (made once), the table to
BUILD_DIR/workers-results.md. Needs sox, ffmpeg (with libmp3lame, libvorbis,
libopus) and /usr/bin/time.
"""

import argparse
import glob
import os
import random
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

SECONDS = 98.5
RATE = 48000
OUTPUT_RATE = 15638
# (name, maker, how): a source of float samples becomes each export.
SET = [
    ("01 Intro.wav", "sox", ["-b", "16", "-e", "signed-integer"]),
    ("02 Verse.flac", "sox", ["-b", "24"]),
    ("03 Hook.mp3", "ffmpeg", ["-c:a", "libmp3lame", "-b:a", "256k"]),
    ("04 Bridge.ogg", "ffmpeg", ["-c:a", "libvorbis", "-q:a", "6"]),
    ("05 Break.opus", "ffmpeg", ["-c:a", "libopus", "-b:a", "160k"]),
    ("06 Pad.aiff", "sox", ["-b", "16"]),
    ("07 Lead.wav", "sox", ["-b", "24", "-e", "signed-integer"]),
    ("08 Bass.wav", "sox", ["-b", "32", "-e", "floating-point"]),
    ("09 Drums.flac", "sox", ["-b", "16"]),
    ("10 Choir.mp3", "ffmpeg", ["-c:a", "libmp3lame", "-b:a", "320k"]),
    ("11 Keys.wav", "sox", ["-b", "16", "-e", "signed-integer"]),
    ("12 Strings.aiff", "sox", ["-b", "24"]),
    ("13 Outro.wav", "sox", ["-b", "32", "-e", "floating-point"]),
    ("14 Coda.flac", "sox", ["-b", "24"]),
]
SOX_READS = (".wav", ".flac", ".aiff", ".ogg")
TARGET_SPEEDUP = 0.6
TARGET_PEAK_MIB = 100


def run(command, **kwargs):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs)


def timed_rounds(jobs, rounds):
    """Runs each of `jobs` (a dict of callables that return their wall time)
    once to warm up, then `rounds` times in a new order each round. Returns
    the wall times and the processor times (user and system, of all the job's
    processes and threads: on a machine that others load too, how many cores a
    job got) of each job, and the load average before and after each round."""
    names = list(jobs)
    times = {name: [] for name in names}
    cpu = {name: [] for name in names}
    for job in jobs.values():  # the set and the programs in the page cache
        job()
    loads = [os.getloadavg()[0]]
    for round_number in range(rounds):
        order = names[:]
        random.Random(round_number).shuffle(order)
        for name in order:
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            times[name].append(jobs[name]())
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu[name].append(after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime)
        loads.append(os.getloadavg()[0])
        print("round %d of %d done" % (round_number + 1, rounds), flush=True)
    return times, cpu, loads


def make_set(folder):
    """Makes the set once; a finished set is marked by a stamp file."""
    stamp = os.path.join(folder, ".complete")
    if os.path.exists(stamp):
        return
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    source = os.path.join(folder, ".source.wav")
    for number, (name, maker, how) in enumerate(SET, start=1):
        # Two tones a fifth apart on each side and pink noise: music enough for the
        # lossy encoders and for FLAC to find little to pack.
        low = 110 + 23 * number
        run(["sox", "-n", "-r", str(RATE), "-c", "2", "-e", "floating-point", "-b", "32", source,
             "synth", str(SECONDS), "sine", str(low), "sine", str(low * 1.5),
             "synth", str(SECONDS), "pinknoise", "mix", "vol", "0.4"])
        path = os.path.join(folder, name)
        if maker == "sox":
            run(["sox", source, *how, path])
        else:
            run(["ffmpeg", "-v", "error", "-y", "-i", source, *how, path])
    os.remove(source)
    open(stamp, "w").close()


def inputs_of(folder):
    return [os.path.join(folder, name) for name, _, _ in SET]


def images_in(folder):
    return glob.glob(os.path.join(folder, "TUNEKITE_*.reu"))


def packwerk(binary, folder, workers):
    """The whole run: Enter at the track list, format 1, x at the end."""
    def job():
        for image in images_in(folder):
            os.remove(image)
        environment = dict(os.environ)
        environment.pop("PACKWERK_WORKERS", None)
        if workers is not None:
            environment["PACKWERK_WORKERS"] = str(workers)
        started = time.perf_counter()
        done = subprocess.run([binary, "--prepare", *inputs_of(folder)], input=b"\r1x", cwd=folder,
                              env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        took = time.perf_counter() - started
        written = images_in(folder)
        if done.returncode != 0 or len(written) != 1:
            sys.exit("%s wrote no image (status %d): %s" % (binary, done.returncode, done.stderr.decode()))
        return took
    return job


def ffmpeg_command(path, out):
    return ["ffmpeg", "-v", "error", "-nostdin", "-y", "-i", path, "-af",
            "aresample=osr=%d:ochl=mono:osf=u8:resampler=soxr:dither_method=triangular" % OUTPUT_RATE,
            "-c:a", "pcm_u8", out]


def sox_command(path, out):
    return ["sox", path, "-b", "8", "-e", "unsigned-integer", "-c", "1", out, "rate", "-v", str(OUTPUT_RATE),
            "dither"]


def one_by_one(make_command, paths, out):
    def job():
        started = time.perf_counter()
        for number, path in enumerate(paths):
            run(make_command(path, os.path.join(out, "%02d.wav" % number)))
        return time.perf_counter() - started
    return job


def all_at_once(make_command, paths, out):
    def job():
        started = time.perf_counter()
        running = [subprocess.Popen(make_command(path, os.path.join(out, "%02d.wav" % number)),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                   for number, path in enumerate(paths)]
        for process in running:
            if process.wait() != 0:
                sys.exit("%s failed: %s" % (process.args, process.stderr.read().decode()))
        return time.perf_counter() - started
    return job


def peak_mib(binary, folder):
    report = os.path.join(folder, ".time-v.txt")
    for image in images_in(folder):
        os.remove(image)
    subprocess.run(["/usr/bin/time", "-v", "-o", report, binary, "--prepare", *inputs_of(folder)],
                   input=b"\r1x", cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    with open(report) as f:
        kilobytes = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read()).group(1))
    return kilobytes / 1024


def image_of(binary, folder, workers):
    packwerk(binary, folder, workers)()
    (image,) = images_in(folder)
    with open(image, "rb") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("baseline", nargs="?")
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    binary = os.path.abspath(os.path.join(arguments.build, "tunekite-packwerk"))
    folder = os.path.abspath(os.path.join(arguments.build, "workers-set"))
    out = os.path.join(folder, ".out")
    print("making the set in %s (once)" % folder, flush=True)
    make_set(folder)
    os.makedirs(out, exist_ok=True)
    paths = inputs_of(folder)
    sox_paths = [path for path in paths if path.endswith(SOX_READS)]
    cores = os.cpu_count() or 1

    jobs = {
        "packwerk --prepare, 1 worker": packwerk(binary, folder, 1),
        "packwerk --prepare, all workers (%d)" % cores: packwerk(binary, folder, None),
        "ffmpeg, one file after another": one_by_one(ffmpeg_command, paths, out),
        "ffmpeg, all files at once": all_at_once(ffmpeg_command, paths, out),
        "sox, one file after another (%d of %d files)" % (len(sox_paths), len(paths)):
            one_by_one(sox_command, sox_paths, out),
    }
    if arguments.baseline:
        jobs["baseline --prepare"] = packwerk(os.path.abspath(arguments.baseline), folder, None)
    names = list(jobs)
    times, cpu, loads = timed_rounds(jobs, arguments.rounds)
    medians = {name: statistics.median(times[name]) for name in names}

    peak = peak_mib(binary, folder)
    one = image_of(binary, folder, 1)
    same = one == image_of(binary, folder, None)
    same_as_baseline = None
    if arguments.baseline:
        same_as_baseline = one == image_of(os.path.abspath(arguments.baseline), folder, None)
    for image in images_in(folder):
        os.remove(image)

    single = medians[names[0]]
    parallel = medians[names[1]]
    ffmpeg_parallel = medians[names[3]]
    lines = ["| job | median wall | runs | median CPU | cores used (CPU / wall, median) |",
             "|---|---|---|---|---|"]
    for name in names:
        lines.append("| %s | %.2f s | %s | %.2f s | %.2f |" % (
            name, medians[name], " ".join("%.2f" % t for t in times[name]), statistics.median(cpu[name]),
            statistics.median(c / t for c, t in zip(cpu[name], times[name]))))
    lines += [
        "",
        "%d rounds; load average (1 min) at the start and after each round: %s" % (
            arguments.rounds, " ".join("%.1f" % load for load in loads)),
        "all workers / 1 worker: %.2f (target at most %.1f: %s)" % (
            parallel / single, TARGET_SPEEDUP, "met" if parallel / single <= TARGET_SPEEDUP else "missed"),
        "all workers / ffmpeg all at once: %.2f (target below 1: %s)" % (
            parallel / ffmpeg_parallel, "met" if parallel < ffmpeg_parallel else "missed"),
        "peak resident memory, all workers: %.1f MiB (target under %d: %s)" % (
            peak, TARGET_PEAK_MIB, "met" if peak < TARGET_PEAK_MIB else "missed"),
        "image of 1 worker and of all workers: %s" % ("the same bytes" if same else "DIFFERENT"),
    ]
    if same_as_baseline is not None:
        lines.append("image of the baseline: %s" % ("the same bytes" if same_as_baseline else "DIFFERENT"))
    text = "\n".join(lines) + "\n"
    print(text)
    with open(os.path.join(arguments.build, "workers-results.md"), "w") as f:
        f.write(text)
    return 0 if same and same_as_baseline is not False else 1


if __name__ == "__main__":
    sys.exit(main())
