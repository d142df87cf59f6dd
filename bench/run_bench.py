#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The benchmark of `make bench`, on a Release build: the converter against the
cost of copying its bytes and against sox, all in one run on the same inputs,
then the data chunk search through a recording of zeros (a sparse 2 GiB file
and 200 MB written out), the conversion microbenchmarks, the instruction count
per image byte, the peak memory and the interactive run in tmux. Prints every
figure and how it stands against its target, and keeps the raw results in
BUILD_DIR/bench-results.

Usage: run_bench.py BUILD_DIR [BASELINE_BINARY]
With a baseline (an earlier build of the converter), its full-image run, its
data chunk search, its instruction count and its peak memory are measured in
the same run, for a before-and-after comparison on equal terms.
Needs hyperfine, sox, valgrind, tmux and /usr/bin/time; `make bench` checks
for them before it builds.
"""

import glob
import json
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys

IMAGE_BYTES = 16_777_216
# The load of a shared machine drifts within seconds, and hyperfine runs one
# command after the other: in rounds of a few runs each, every command sees
# much the same drift, and the medians are taken over all rounds.
HYPERFINE_ROUNDS = 6
HYPERFINE_RUNS_PER_ROUND = 5
HYPERFINE_WARMUP = 1
INTERACTIVE_RUNS = 15
HERE = os.path.dirname(os.path.abspath(__file__))

TARGET_COPY_RATIO = 1.5
TARGET_SOX_SPEEDUP = 5.0
TARGET_PEAK_MIB = 40.0
TARGET_INTERACTIVE_RATIO = 1.2
SPARSE_ZEROS_BYTES = 2 * 1024 ** 3
DENSE_ZEROS_BYTES = 200_000_000
SEARCH_RUNS = 5
TARGET_SEARCH_SECONDS = 2.0
# `--prepare` against sox on the same inputs: quality at least sox's less half a
# decibel, time at most sox's, and a 10-minute 48 kHz stereo float file in
# bounded memory.
PREPARE_RATE = 7819
PREPARE_SIGNALS = (("sweep", "sweep.wav"), ("noise", "noise.flac"))
PREPARE_ROUNDS = 3
PREPARE_RUNS_PER_ROUND = 3
TARGET_SNR_MARGIN_DB = 0.5
TARGET_PREPARE_PEAK_MIB = 100.0


def run(command, **options):
    return subprocess.run(command, check=True, **options)


def quoted(words):
    return " ".join(shlex.quote(word) for word in words)


def make_inputs(generator, data):
    """Writes the two input sets once; a newer generator writes them again."""
    sets = {}
    for name in ("full", "mixed"):
        folder = os.path.join(data, name)
        stamp = os.path.join(folder, ".complete")
        if not os.path.exists(stamp) or os.path.getmtime(stamp) < os.path.getmtime(generator):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            run([generator, name, folder], stdout=subprocess.DEVNULL)
            open(stamp, "w").close()
        sets[name] = (folder, sorted(glob.glob(os.path.join(folder, "*.wav"))), os.path.join(folder, "keys"))
    return sets


def converter_command(binary, inputs, keys):
    return "%s < %s > /dev/null" % (quoted([binary, *inputs]), shlex.quote(keys))


def image_of(folder):
    return os.path.join(folder, "TUNEKITE*.reu")


def remove_image(folder):
    return "rm -f %s/TUNEKITE*.reu" % shlex.quote(folder)


def section(title):
    print("\n== %s ==" % title, flush=True)


def hyperfine_figures(binary, baseline, sets, results):
    full, full_inputs, full_keys = sets["full"]
    mixed, mixed_inputs, mixed_keys = sets["mixed"]
    # The copy floor copies a finished image, a file of exactly the image's size.
    run(converter_command(binary, full_inputs, full_keys), shell=True)
    copy_source = os.path.join(full, "copy-source.bin")
    shutil.copyfile(glob.glob(image_of(full))[0], copy_source)
    copy_target = os.path.join(full, "copy-target.bin")
    sox_out = os.path.join(results, "sox")
    os.makedirs(sox_out, exist_ok=True)
    sox_loop = "for f in %s; do sox \"$f\" -t raw %s/\"$(basename \"$f\" .wav)\".raw || exit 1; done" % (
        quoted(full_inputs), shlex.quote(sox_out))

    # Every run writes a new file, as a first run does: the image and the copy
    # are removed before each run, outside the timing.
    commands = [
        ("converter, full image", remove_image(full), converter_command(binary, full_inputs, full_keys)),
        ("converter, mixed set", remove_image(mixed), converter_command(binary, mixed_inputs, mixed_keys)),
        ("copy floor (cp)", "rm -f " + shlex.quote(copy_target), quoted(["cp", copy_source, copy_target])),
        ("sox, the 14 full-image inputs", "rm -f %s/*.raw" % shlex.quote(sox_out), sox_loop),
    ]
    if baseline:
        commands.append(("baseline converter, full image", remove_image(full),
                         converter_command(baseline, full_inputs, full_keys)))
    times = {name: [] for name, _, _ in commands}
    for round_number in range(HYPERFINE_ROUNDS):
        export = os.path.join(results, "hyperfine-%d.json" % (round_number + 1))
        arguments = ["hyperfine", "--warmup", str(HYPERFINE_WARMUP), "--runs", str(HYPERFINE_RUNS_PER_ROUND),
                     "--style", "none",
                     "--export-json", export]
        for name, prepare, command in commands:
            arguments += ["--command-name", name, "--prepare", prepare, command]
        run(arguments)
        with open(export) as source:
            for entry in json.load(source)["results"]:
                times[entry["command"]] += entry["times"]
    if os.path.exists(copy_target):
        os.remove(copy_target)
    print("Over all %d runs of each command (hyperfine's shell start subtracted):" % (
        HYPERFINE_ROUNDS * HYPERFINE_RUNS_PER_ROUND))
    medians = []
    for name, _, _ in commands:
        quartiles = statistics.quantiles(times[name], n=4)
        medians.append(quartiles[1])
        print("  %-32s median %7.1f ms   (quartiles %.1f .. %.1f ms)" % (
            name, quartiles[1] * 1000, quartiles[0] * 1000, quartiles[2] * 1000))
    return medians


def broken_recordings(data):
    """RIFF and then nothing but zeros, in which every 8 bytes read as an empty
    chunk header: 2 GiB as a sparse file, and 200,000,000 bytes written out."""
    folder = os.path.join(data, "broken")
    os.makedirs(folder, exist_ok=True)
    sparse = os.path.join(folder, "zeros-sparse.wav")
    if not os.path.exists(sparse):
        with open(sparse, "wb") as f:
            f.write(b"RIFF")
            f.truncate(SPARSE_ZEROS_BYTES)
    dense = os.path.join(folder, "zeros-written.wav")
    if not os.path.exists(dense) or os.path.getsize(dense) != DENSE_ZEROS_BYTES:
        block = bytes(1 << 20)
        with open(dense + ".part", "wb") as f:
            f.write(b"RIFF")
            left = DENSE_ZEROS_BYTES - 4
            while left > 0:
                f.write(block[:min(left, len(block))])
                left -= min(left, len(block))
        os.replace(dense + ".part", dense)
    return [("2 GiB sparse", sparse), ("200 MB written", dense)]


def search_figures(binary, baseline, data, results):
    """The data chunk search of the header check through the broken recordings;
    the run ends with the message that no data chunk was found."""
    recordings = broken_recordings(data)
    rounds = [("search", [("search, " + name, binary, path) for name, path in recordings], 1, SEARCH_RUNS)]
    if baseline:
        # A search that reads one chunk header per call takes minutes on the
        # sparse file: the baseline gets one run on the written one.
        rounds.append(("baseline-search", [("baseline search, " + recordings[1][0], baseline, recordings[1][1])],
                       0, 1))
    figures = {}
    for label, commands, warmup, runs in rounds:
        export = os.path.join(results, "hyperfine-%s.json" % label)
        arguments = ["hyperfine", "--ignore-failure", "--warmup", str(warmup), "--runs", str(runs),
                     "--style", "none", "--export-json", export]
        for name, program, path in commands:
            arguments += ["--command-name", name, "%s < /dev/null > /dev/null" % quoted([program, path])]
        run(arguments)
        with open(export) as source:
            for entry in json.load(source)["results"]:
                median = statistics.median(entry["times"])
                figures[entry["command"]] = median
                print("  %-36s median %9.1f ms   (max %.1f ms)" % (
                    entry["command"], median * 1000, max(entry["times"]) * 1000))
    return figures


def callgrind_per_byte(binary, sets, results):
    full, inputs, keys = sets["full"]
    out = os.path.join(results, "callgrind.out")
    for path in glob.glob(image_of(full)):
        os.remove(path)
    with open(keys, "rb") as key_input:
        run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, binary, *inputs],
            stdin=key_input, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as source:
        totals = [int(line.split()[1]) for line in source if line.startswith(("summary:", "totals:"))]
    return totals[0]


def peak_resident_mib(binary, sets, results):
    full, inputs, keys = sets["full"]
    for path in glob.glob(image_of(full)):
        os.remove(path)
    report = os.path.join(results, "time-v.txt")
    with open(keys, "rb") as key_input:
        run(["/usr/bin/time", "-v", "-o", report, binary, *inputs], stdin=key_input, stdout=subprocess.DEVNULL)
    with open(report) as source:
        kib = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", source.read()).group(1))
    return kib / 1024


def interactive_ratio(binary, sets, results):
    full, _, _ = sets["full"]
    output = run([sys.executable, os.path.join(HERE, "interactive_run.py"), binary, full, str(INTERACTIVE_RUNS)],
                 capture_output=True, text=True).stdout
    print(output, end="")
    with open(os.path.join(results, "interactive.txt"), "w") as out:
        out.write(output)
    return float(re.search(r"interactive / scripted: ([\d.]+)", output).group(1))


def prepare_inputs(tool, data):
    folder = os.path.join(data, "prepare")
    stamp = os.path.join(folder, ".complete")
    if not os.path.exists(stamp) or os.path.getmtime(stamp) < os.path.getmtime(tool):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        run([tool, "inputs", folder])
        open(stamp, "w").close()
    return folder


def prepare_figures(binary, tool, data, results):
    """Times `--prepare` and sox on the same two inputs, measures the SNR of each
    result against the ideal signal and the peak memory of a long input. The
    converter's runs end at the track list (keys end there): what is timed is
    the preparing, the kept files are its output."""
    folder = prepare_inputs(tool, data)
    inputs = [os.path.join(folder, name) for _, name in PREPARE_SIGNALS]
    out = {kind: os.path.join(results, "prepare-" + kind) for kind in ("sox", "plain", "normalized")}
    for path in out.values():
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)

    def converter(keep, *options):
        return "%s < /dev/null > /dev/null; test $? = 3" % quoted(
            [binary, "--prepare", "--rate", str(PREPARE_RATE), *options, "--keep", keep, *inputs])

    sox = " && ".join(quoted(["sox", path, "-r", str(PREPARE_RATE), "-c", "1", "-b", "8", "-e", "unsigned-integer",
                              os.path.join(out["sox"], signal + ".wav")])
                      for (signal, _), path in zip(PREPARE_SIGNALS, inputs))
    commands = [
        ("converter --prepare --no-normalize", converter(out["plain"], "--no-normalize")),
        ("converter --prepare", converter(out["normalized"])),
        ("sox", sox),
    ]
    times = {name: [] for name, _ in commands}
    cpu = {name: [] for name, _ in commands}  # user + system, mean of each round
    for round_number in range(PREPARE_ROUNDS):
        export = os.path.join(results, "prepare-hyperfine-%d.json" % (round_number + 1))
        arguments = ["hyperfine", "--warmup", "1", "--runs", str(PREPARE_RUNS_PER_ROUND), "--style", "none",
                     "--export-json", export]
        for name, command in commands:
            arguments += ["--command-name", name, command]
        run(arguments)
        with open(export) as source:
            for entry in json.load(source)["results"]:
                times[entry["command"]] += entry["times"]
                cpu[entry["command"]].append(entry["user"] + entry["system"])
    medians = {name: statistics.median(values) for name, values in times.items()}
    medians.update({("cpu", name): statistics.median(values) for name, values in cpu.items()})
    print("Two 30-second inputs (44.1 kHz 16-bit stereo sweep, 48 kHz 24-bit FLAC of music-like")
    print("partials) to %d Hz mono 8 bits; median of %d runs each (CPU: user + system):" % (
        PREPARE_RATE, PREPARE_ROUNDS * PREPARE_RUNS_PER_ROUND))
    for name, _ in commands:
        print("  %-36s wall %7.1f ms   CPU %7.1f ms" % (name, medians[name] * 1000, medians[("cpu", name)] * 1000))

    snr = {}
    kept = {"sox": "%s.wav", "plain": "%%s_%d.wav" % PREPARE_RATE, "normalized": "%%s_%d.wav" % PREPARE_RATE}
    print("SNR against the signal computed in double precision at %d Hz:" % PREPARE_RATE)
    for signal, _ in PREPARE_SIGNALS:
        for kind in ("sox", "plain", "normalized"):
            path = os.path.join(out[kind], kept[kind] % signal)
            snr[(signal, kind)] = float(run([tool, "snr", signal, path], capture_output=True, text=True).stdout)
        print("  %-6s sox %6.2f dB   converter %6.2f dB   converter, normalized %6.2f dB" % (
            signal, snr[(signal, "sox")], snr[(signal, "plain")], snr[(signal, "normalized")]))

    report = os.path.join(results, "prepare-time-v.txt")
    with open(os.devnull, "rb") as nothing:
        subprocess.run(["/usr/bin/time", "-v", "-o", report, binary, "--prepare", os.path.join(folder, "long.wav")],
                       stdin=nothing, stdout=subprocess.DEVNULL)
    with open(report) as source:
        peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", source.read()).group(1)) / 1024
    print("10 minutes of 48 kHz stereo float, prepared: maximum resident set size %.1f MiB" % peak)
    return medians, snr, peak


def prepare_summary(medians, snr, peak):
    worst = min(snr[(signal, "plain")] - snr[(signal, "sox")] for signal, _ in PREPARE_SIGNALS)
    lines = []
    for what, key in (("wall", lambda name: name), ("CPU", lambda name: ("cpu", name))):
        ours, sox = medians[key("converter --prepare")], medians[key("sox")]
        lines.append("prepare, converter / sox   %7.2f    (%s %.0f ms against %.0f ms, target at most 1: %s)" % (
            ours / sox, what, ours * 1000, sox * 1000, verdict(ours <= sox)))
    return lines + [
        "prepare, SNR - sox's       %+7.2f dB (worst signal, target at least -%.1f: %s)" % (
            worst, TARGET_SNR_MARGIN_DB, verdict(worst >= -TARGET_SNR_MARGIN_DB)),
        "prepare, peak memory       %7.1f MiB (10 min 48 kHz stereo float, target under %.0f: %s)" % (
            peak, TARGET_PREPARE_PEAK_MIB, verdict(peak < TARGET_PREPARE_PEAK_MIB)),
    ]


def verdict(met):
    return "met" if met else "MISSED"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: run_bench.py BUILD_DIR [BASELINE_BINARY]")
    build = os.path.abspath(sys.argv[1])
    baseline = os.path.abspath(sys.argv[2]) if len(sys.argv) == 3 else None
    binary = os.path.join(build, "tunekite-packwerk")
    data = os.path.join(build, "bench-data")
    results = os.path.join(build, "bench-results")
    os.makedirs(results, exist_ok=True)
    sets = make_inputs(os.path.join(build, "bench", "make_bench_wavs"), data)

    section("End to end (hyperfine, %d rounds of %d runs each; inputs in the page cache)" % (
        HYPERFINE_ROUNDS, HYPERFINE_RUNS_PER_ROUND))
    medians = hyperfine_figures(binary, baseline, sets, results)
    full, mixed, copy, sox = medians[:4]

    section("Data chunk search through a recording of zeros (hyperfine, %d runs each)" % SEARCH_RUNS)
    searches = search_figures(binary, baseline, data, results)

    section("Conversion of one chunk (Google Benchmark)")
    run([os.path.join(build, "bench", "convert_bench"), "--benchmark_repetitions=3",
         "--benchmark_report_aggregates_only=true"])

    section("Reading an image back (Google Benchmark)")
    run([os.path.join(build, "bench", "image_reading_bench"), "--benchmark_repetitions=3",
         "--benchmark_report_aggregates_only=true"])

    section("Instructions (callgrind, full image)")
    # valgrind offers no AVX-512, so the converter looks samples up through its
    # pair tables here, whatever this processor has.
    print("(valgrind has no AVX-512: these runs use the pair-table lookup)")
    instructions = callgrind_per_byte(binary, sets, results)
    print("%d instructions, %.2f per output byte" % (instructions, instructions / IMAGE_BYTES))
    if baseline:
        before = callgrind_per_byte(baseline, sets, results)
        print("baseline: %d instructions, %.2f per output byte" % (before, before / IMAGE_BYTES))

    section("Peak memory (/usr/bin/time -v, full image)")
    peak = peak_resident_mib(binary, sets, results)
    print("maximum resident set size: %.1f MiB" % peak)
    if baseline:
        print("baseline: %.1f MiB" % peak_resident_mib(baseline, sets, results))

    section("Interactive run in tmux against the scripted run")
    interactive = interactive_ratio(binary, sets, results)

    summary = [
        "median full image          %7.1f ms" % (full * 1000),
        "median mixed set           %7.1f ms" % (mixed * 1000),
        "median copy floor (cp)     %7.1f ms" % (copy * 1000),
        "median sox, 14 inputs      %7.1f ms" % (sox * 1000),
        "full image / copy floor    %7.2f    (target at most %.1f: %s)" % (
            full / copy, TARGET_COPY_RATIO, verdict(full / copy <= TARGET_COPY_RATIO)),
        "full image / sox           %7.2f    (sox / full image %.1f, target at least %.0f: %s)" % (
            full / sox, sox / full, TARGET_SOX_SPEEDUP, verdict(sox / full >= TARGET_SOX_SPEEDUP)),
        "instructions per byte      %7.2f" % (instructions / IMAGE_BYTES),
        "peak resident memory       %7.1f MiB (target under %.0f: %s)" % (
            peak, TARGET_PEAK_MIB, verdict(peak < TARGET_PEAK_MIB)),
        "interactive / scripted     %7.2f    (target at most %.1f: %s)" % (
            interactive, TARGET_INTERACTIVE_RATIO, verdict(interactive <= TARGET_INTERACTIVE_RATIO)),
    ]
    for name, seconds in searches.items():
        if name.startswith("search"):
            summary.append("%-26s %7.1f ms (target under %.0f s: %s)" % (
                name, seconds * 1000, TARGET_SEARCH_SECONDS, verdict(seconds < TARGET_SEARCH_SECONDS)))
    if baseline:
        summary += [
            "baseline full image        %7.1f ms (%.2f of the copy floor, sox / baseline %.1f)" % (
                medians[4] * 1000, medians[4] / copy, sox / medians[4]),
            "baseline instructions/byte %7.2f" % (before / IMAGE_BYTES),
        ]
        summary += ["%-26s %7.1f ms" % (name, seconds * 1000) for name, seconds in searches.items()
                    if name.startswith("baseline")]

    section("--prepare against sox")
    summary += prepare_summary(*prepare_figures(binary, os.path.join(build, "bench", "prepare_quality"), data, results))

    section("Summary")
    print("\n".join(summary))
    print("Wall-clock figures vary with the load of the machine; the instruction count does not.")
    with open(os.path.join(results, "summary.txt"), "w") as out:
        out.write("\n".join(summary) + "\n")


if __name__ == "__main__":
    main()
