#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Times the full-image run in a real terminal (a private tmux server, one pane
of 80 x 25 cells) against the same run in scripted mode, to show that drawing
the progress does not slow the conversion.

Both runs are timed the same way: from the moment the program is started (a
small launcher notes the time and replaces itself with the program) to the
moment the finished image appears under its name. The end prompt and the
terminal's start and end lie outside that span, since a person waits there
anyway.

Usage: interactive_run.py BINARY INPUT_FOLDER [RUNS]
INPUT_FOLDER holds the WAV files and the key script 'keys' of make_bench_wavs.
Python standard library and tmux only.
"""

import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

COLUMNS, ROWS = 80, 25
LOCALE = "C.UTF-8"
# Coarse enough to leave the two cores to the program and the terminal.
POLL_SECONDS = 0.001
TIMEOUT_SECONDS = 30.0

# Waits for a line on standard input (the go signal), notes the time, and
# becomes the program; the keys typed after the go signal stay waiting for it.
LAUNCHER = """\
import os, sys, time
stamp, program = sys.argv[1], sys.argv[2:]
if os.isatty(0):
    sys.stdin.readline()
with open(stamp + ".part", "w") as out:
    out.write(repr(time.time()))
os.rename(stamp + ".part", stamp)
os.execv(program[0], program)
"""


def wait_for(path, deadline):
    while not os.path.exists(path):
        if time.time() > deadline:
            raise RuntimeError("timed out waiting for " + path)
        time.sleep(POLL_SECONDS)
    return time.time()


def image_path(folder):
    found = glob.glob(os.path.join(folder, "TUNEKITE*.reu"))
    return found[0] if found else None


def remove_images(folder):
    for path in glob.glob(os.path.join(folder, "TUNEKITE*.reu")):
        os.remove(path)


def started_at(stamp):
    with open(stamp) as source:
        return float(source.read())


def scripted_once(command, folder, keys, work, image_name):
    stamp = os.path.join(work, "start")
    env = dict(os.environ, LANG=LOCALE, LC_ALL=LOCALE)
    with open(keys, "rb") as key_input:
        process = subprocess.Popen(command(stamp), stdin=key_input, stdout=subprocess.DEVNULL, env=env)
        done = wait_for(os.path.join(folder, image_name), time.time() + TIMEOUT_SECONDS)
        process.wait()
    if process.returncode != 0:
        raise RuntimeError("scripted run failed with status %d" % process.returncode)
    return done - started_at(stamp)


def tmux(socket, *arguments, check=True):
    return subprocess.run(["tmux", "-S", socket, "-f", os.devnull, *arguments],
                          check=check, capture_output=True, text=True).stdout


def interactive_once(command, folder, key_text, work, image_name, socket):
    stamp = os.path.join(work, "start")
    finished = os.path.join(work, "finished")
    shell = "export TERM=xterm-256color LANG={0} LC_ALL={0}; {1} > /dev/null; touch {2}".format(
        LOCALE, " ".join("'%s'" % part for part in command(stamp)), finished)
    tmux(socket, "new-session", "-d", "-x", str(COLUMNS), "-y", str(ROWS), "sh", "-c", shell)
    # The go signal, then the dialogue's keys, typed ahead as a quick person
    # would; one tmux client for both, so that no second one starts beside the run.
    tmux(socket, "send-keys", "-t", "0", "go", "Enter", ";", "send-keys", "-t", "0", "-l", key_text)
    deadline = time.time() + TIMEOUT_SECONDS
    done = wait_for(os.path.join(folder, image_name), deadline)
    start = started_at(stamp)
    # Any key answers the end prompt, once it is shown.
    while not os.path.exists(finished):
        # The pane may end between two looks; a failed look is no failure.
        if "Press any key" in tmux(socket, "capture-pane", "-p", "-t", "0", check=False):
            tmux(socket, "send-keys", "-t", "0", "x", check=False)
        if time.time() > deadline:
            raise RuntimeError("the interactive run did not end")
        time.sleep(0.01)
    tmux(socket, "kill-server", check=False)
    return done - start


def main():
    if len(sys.argv) not in (3, 4) or shutil.which("tmux") is None:
        sys.exit("usage: interactive_run.py BINARY INPUT_FOLDER [RUNS]  (needs tmux)")
    binary, folder = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 10
    inputs = sorted(glob.glob(os.path.join(folder, "*.wav")))
    keys = os.path.join(folder, "keys")
    with open(keys, "rb") as source:
        key_bytes = source.read()
    # tmux types text literally; Enter and the cursor keys are text too.
    key_text = key_bytes.decode("latin-1").replace("\n", "\r")

    work = tempfile.mkdtemp(prefix="packwerk-bench-")
    launcher = os.path.join(work, "launcher.py")
    with open(launcher, "w") as out:
        out.write(LAUNCHER)

    def command(stamp):
        return [sys.executable, launcher, stamp, binary, *inputs]

    # A private server whose socket goes away with the work folder.
    socket = os.path.join(work, "tmux.socket")
    remove_images(folder)
    # One scripted run names the image; the runs after it wait for that name.
    with open(keys, "rb") as key_input:
        subprocess.run([binary, *inputs], stdin=key_input, stdout=subprocess.DEVNULL, check=True)
    image_name = os.path.basename(image_path(folder))

    scripted, interactive = [], []
    try:
        for _ in range(runs):
            for measure, results in ((lambda: scripted_once(command, folder, keys, work, image_name), scripted),
                                     (lambda: interactive_once(command, folder, key_text, work, image_name,
                                                               socket), interactive)):
                remove_images(folder)
                for name in ("start", "finished"):
                    if os.path.exists(os.path.join(work, name)):
                        os.remove(os.path.join(work, name))
                results.append(measure())
    finally:
        tmux(socket, "kill-server", check=False)
        shutil.rmtree(work, ignore_errors=True)

    s, i = statistics.median(scripted), statistics.median(interactive)
    print("scripted run:        median %6.1f ms  (%d runs, start to finished image)" % (s * 1000, runs))
    print("interactive (tmux):  median %6.1f ms" % (i * 1000))
    print("interactive / scripted: %.2f  (target at most 1.2)" % (i / s))


if __name__ == "__main__":
    main()
