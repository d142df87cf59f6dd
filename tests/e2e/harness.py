# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the converter in a real terminal: a private tmux server with one pane
of exactly 80 x 25 cells (or another size), keys sent as a person would type
them, the screen read back as text and colours, the bytes the program sent to
the terminal, the exit status and the terminal's state after the program has
gone. The program runs directly in the pane, or as a job of an interactive
shell that can stop and continue it.

Python standard library only. The program under test is named by the
environment variable PACKWERK_BINARY.
"""

import json
import os
import re
import shlex
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import uuid

from dialogue import PROMPT

COLUMNS = 80
ROWS = 25
UTF8_LOCALE = "C.UTF-8"
DEFAULT_TIMEOUT = 15.0
POLL_INTERVAL = 0.05

# Runs the program, then records what the terminal looks like to the next
# program and, last, the exit status: once the status file exists, all is known.
WRAPPER_TEMPLATE = """\
out="$1"
shift
{term_setting}
# The dialogue's language follows LANGUAGE first: a person's own must not turn
# the German screens English.
unset LANGUAGE LC_MESSAGES
export LANG={locale} LC_ALL={locale}{exports}
{title_setting}
# Held until the test has attached what watches the program's output.
while [ -n "{gate}" ] && [ ! -e "$out/go" ]; do sleep 0.02; done
# Ctrl-C reaches the whole foreground group: the wrapper must outlive the
# program to record its status. A trap (unlike an ignored signal) is not
# inherited, so the program still gets the key's SIGINT.
trap : INT QUIT
"$@" 2> "$out/stderr"
status=$?
stty -a > "$out/stty" 2>&1
printf '%s\\n' "$status" > "$out/status.part"
mv "$out/status.part" "$out/status"
# A dead pane hides its cursor; a live one shows the state the program left.
exec sleep 86400
"""
DEFAULT_TERM = "xterm-256color"
# The prompt of the interactive shell that runs the program as a job.
SHELL_PROMPT = "shell$ "


def _wrapper_text(term, exports, gate, title):
    term_setting = "unset TERM" if term is None else "export TERM=%s" % shlex.quote(term)
    # The title the person's terminal had before the program started.
    title_setting = "" if title is None else "printf '\\033]2;%%s\\007' %s" % shlex.quote(title)
    return WRAPPER_TEMPLATE.format(term_setting=term_setting, locale=UTF8_LOCALE, exports=exports,
                                   title_setting=title_setting, gate="1" if gate else "")


def run_scripted_meanwhile(command, keys, cwd, meanwhile, timeout=60):
    """`command` with keys from a pipe, in which `meanwhile` runs once the
    program waits for its first key, so that a change made then (a file
    removed, a folder made read-only) is met only later in the run.
    Returns the CompletedProcess (bytes)."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, cwd=cwd, env=scripted_environment())
    deadline = time.monotonic() + timeout
    try:
        while True:
            try:
                with open("/proc/%d/wchan" % process.pid) as f:
                    if "poll" in f.read():
                        break
            except OSError:
                pass
            if process.poll() is not None or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        meanwhile()
        out, err = process.communicate(keys, timeout=max(1.0, deadline - time.monotonic()))
    except BaseException:
        process.kill()
        process.wait()
        raise
    return subprocess.CompletedProcess(command, process.returncode, out, err)


def binary_path():
    path = os.environ.get("PACKWERK_BINARY")
    if not path:
        raise RuntimeError("PACKWERK_BINARY must name the tunekite-packwerk program")
    return os.path.abspath(path)


def scripted_environment():
    """The environment for a run without a terminal: a known UTF-8 locale, and
    the dialogue in German, whatever language the person who runs the tests reads."""
    env = dict(os.environ)
    env.pop("TMUX", None)
    env.pop("LANGUAGE", None)
    env.pop("LC_MESSAGES", None)
    env["LANG"] = UTF8_LOCALE
    env["LC_ALL"] = UTF8_LOCALE
    return env


# tmux names colours by their ANSI numbers (1 red, 4 blue); the program's
# palette is the PC's (1 blue, 4 red).
_PC_FROM_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def pc_colour(ansi):
    """The PC palette number (0..15) of an ANSI colour number; None stays None."""
    if not isinstance(ansi, int) or not 0 <= ansi < 16:
        return ansi
    return _PC_FROM_ANSI[ansi % 8] + (8 if ansi >= 8 else 0)


class Cell:
    """One character of the pane with its colours as tmux reports them: ANSI
    numbers, None for the terminal default. `pc_fg`/`pc_bg` give the PC palette."""

    __slots__ = ("char", "fg", "bg", "bold", "blink", "reverse")

    def __init__(self, char, fg, bg, bold, blink, reverse):
        self.char, self.fg, self.bg = char, fg, bg
        self.bold, self.blink, self.reverse = bold, blink, reverse

    @property
    def pc_fg(self):
        return pc_colour(self.fg)

    @property
    def pc_bg(self):
        return pc_colour(self.bg)

    def __repr__(self):
        return "Cell(%r, fg=%r, bg=%r%s%s%s)" % (
            self.char, self.fg, self.bg, ", bold" if self.bold else "",
            ", blink" if self.blink else "", ", reverse" if self.reverse else "")


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")
_OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;:?]*[A-Za-z]|\][^\x07]*\x07|.)")


def parse_sgr_lines(lines):
    """Cells of `capture-pane -e` output, one list per row. tmux sends only the
    changes, so the attributes of one row carry over into the next."""
    rows = []
    state = {"fg": None, "bg": None, "bold": False, "blink": False, "reverse": False}
    for line in lines:
        cells = []
        pos = 0
        while pos < len(line):
            match = _SGR.match(line, pos)
            if match:
                _apply_sgr(state, match.group(1))
                pos = match.end()
                continue
            other = _OTHER_ESCAPE.match(line, pos)
            if other:
                pos = other.end()
                continue
            cells.append(Cell(line[pos], state["fg"], state["bg"], state["bold"],
                              state["blink"], state["reverse"]))
            pos += 1
        rows.append(cells)
    return rows


def _apply_sgr(state, text):
    params = [int(p) if p else 0 for p in re.split("[;:]", text)] if text else [0]
    i = 0
    while i < len(params):
        p = params[i]
        if p == 0:
            state.update(fg=None, bg=None, bold=False, blink=False, reverse=False)
        elif p == 1:
            state["bold"] = True
        elif p == 5:
            state["blink"] = True
        elif p == 7:
            state["reverse"] = True
        elif p == 22:
            state["bold"] = False
        elif p == 25:
            state["blink"] = False
        elif p == 27:
            state["reverse"] = False
        elif 30 <= p <= 37:
            state["fg"] = p - 30
        elif 40 <= p <= 47:
            state["bg"] = p - 40
        elif 90 <= p <= 97:
            state["fg"] = p - 90 + 8
        elif 100 <= p <= 107:
            state["bg"] = p - 100 + 8
        elif p == 39:
            state["fg"] = None
        elif p == 49:
            state["bg"] = None
        elif p in (38, 48) and i + 1 < len(params):
            key = "fg" if p == 38 else "bg"
            if params[i + 1] == 5 and i + 2 < len(params):
                state[key] = params[i + 2]
                i += 2
            elif params[i + 1] == 2 and i + 4 < len(params):
                state[key] = tuple(params[i + 2:i + 5])
                i += 4
        i += 1


class TerminalSession:
    """One run of the program in its own tmux server."""

    def __init__(self, arguments=(), cwd=None, binary=None, term=DEFAULT_TERM, environment=None, prefix=(),
                 size=(COLUMNS, ROWS), title=None, gate=False, in_shell=False):
        """`term` is the TERM the program sees (None: unset); `environment` adds
        variables to its environment (names and values as strings); `prefix` are
        words put before the program, such as a command that runs it as another
        user. `size` is the pane's (columns, rows); `title` is set as the pane's
        title before the program starts. With `gate` the program waits for
        `open_gate`, so that `watch_output` sees all it sends. With `in_shell`
        the program runs as a job of an interactive shell, where `C-z` stops it
        and `fg` continues it; once it has ended the shell takes typed commands."""
        self.binary = binary or binary_path()
        self.arguments = list(arguments)
        self.prefix = list(prefix)
        self.term = term
        self.environment = dict(environment or {})
        self.workdir = tempfile.mkdtemp(prefix="packwerk-e2e-")
        self.cwd = cwd or self.workdir
        self.socket = "packwerk-e2e-%d-%s" % (os.getpid(), uuid.uuid4().hex[:10])
        self.target = "main"
        self.started = False
        self.size = tuple(size)
        self.title_before = title
        self.gate = gate
        self.in_shell = in_shell
        self.output_log = os.path.join(self.workdir, "output.bin")

    # -- tmux ---------------------------------------------------------------

    def tmux(self, *args, check=True):
        env = dict(os.environ)
        env.pop("TMUX", None)
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                                capture_output=True, text=True, env=env, timeout=DEFAULT_TIMEOUT)
        if check and result.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def start(self):
        wrapper = os.path.join(self.workdir, "run.sh")
        exports = "".join(" %s=%s" % (name, shlex.quote(value)) for name, value in self.environment.items())
        with open(wrapper, "w") as f:
            f.write(_wrapper_text(self.term, exports, self.gate, self.title_before))
        command = shlex.join(["/bin/sh", wrapper, self.workdir, *self.prefix, self.binary, *self.arguments])
        if self.in_shell:
            # A shell of its own, without the person's start files. The program is
            # its job itself, not a child of a wrapper: the shell must see the
            # program stop, not a wrapper that stops before the program has
            # handed the terminal back.
            out = shlex.quote(self.workdir)
            # The shell records status and modes at the prompt after the job has
            # ended, not at the one after it stopped.
            record = ("s=$?; if [ -e %s/started ] && [ -z \"$(jobs -p)\" ] && [ ! -e %s/status ]; then "
                      "stty -a > %s/stty 2>&1; printf '%%s\\n' \"$s\" > %s/status.part; "
                      "mv %s/status.part %s/status; fi" % ((out,) * 6))
            variables = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.workdir,
                         "PS1": SHELL_PROMPT, "PROMPT_COMMAND": record, "LANG": UTF8_LOCALE, "LC_ALL": UTF8_LOCALE}
            if self.term is not None:
                variables["TERM"] = self.term
            variables.update(self.environment)
            command = shlex.join(["env", "-i", *("%s=%s" % item for item in variables.items()),
                                  "bash", "--norc", "--noprofile", "-i"])
            title = "" if self.title_before is None else "printf '\\033]2;%s\\007'; " % self.title_before
            job = "%s: > %s/started; %s 2> %s/stderr" % (
                title, out, shlex.join([*self.prefix, self.binary, *self.arguments]), out)
        columns, rows = self.size
        # Options first, in the same command list, so the pane is born with
        # the right size and no status line takes one of its rows.
        self.tmux(
            "start-server", ";",
            "set-option", "-g", "status", "off", ";",
            "set-option", "-g", "remain-on-exit", "on", ";",
            "set-option", "-g", "default-terminal", "xterm-256color", ";",
            "set-option", "-g", "default-shell", "/bin/sh", ";",
            "set-option", "-g", "default-size", "%dx%d" % (columns, rows), ";",
            "new-session", "-d", "-s", self.target, "-x", str(columns), "-y", str(rows),
            "-c", self.cwd, command, ";",
            # Only once a window exists: tmux 3.3 stops when this comes first.
            "set-option", "-g", "window-size", "manual")
        self.started = True
        size = self.pane_size()
        if size != (columns, rows):
            raise RuntimeError("pane is %dx%d, not %dx%d" % (size + (columns, rows)))
        if self.in_shell:
            self.wait_for(SHELL_PROMPT.strip())
            self.send_text(job)
            self.send_keys("Enter")
        return self

    def pane_size(self):
        """The pane's (columns, rows)."""
        width, height = self.query("#{pane_width} #{pane_height}").split()
        return int(width), int(height)

    def watch_output(self):
        """From now on every byte the pane's programs send is kept (see `output`)."""
        self.tmux("pipe-pane", "-O", "-t", self.target, "cat >> %s" % shlex.quote(self.output_log))

    def open_gate(self):
        with open(os.path.join(self.workdir, "go"), "w"):
            pass

    def output(self):
        """The bytes sent to the terminal since `watch_output`."""
        try:
            with open(self.output_log, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def pane_tty(self):
        return self.query("#{pane_tty}")

    def close(self):
        if self.started:
            socket_path = self.tmux("display-message", "-p", "#{socket_path}", check=False).strip()
            self.tmux("kill-server", check=False)
            self.started = False
            # tmux leaves the socket file of a killed server behind.
            if socket_path.endswith(self.socket):
                try:
                    os.unlink(socket_path)
                except OSError:
                    pass
        shutil.rmtree(self.workdir, ignore_errors=True)

    def query(self, format_string):
        """A tmux format evaluated for the pane, e.g. '#{alternate_on}'."""
        return self.tmux("display-message", "-p", "-t", self.target, format_string).rstrip("\n")

    # -- input --------------------------------------------------------------

    def send_keys(self, *keys):
        """Named keys as tmux knows them: 'Enter', 'Up', 'Down', 'Left', 'Right', 'Escape', 'C-c'."""
        self.tmux("send-keys", "-t", self.target, *keys)

    def send_text(self, text):
        """Characters typed one after another, none of them read as a key name."""
        self.tmux("send-keys", "-t", self.target, "-l", text)

    def resize(self, columns, rows):
        self.tmux("resize-window", "-t", self.target, "-x", str(columns), "-y", str(rows))

    # -- output -------------------------------------------------------------

    def screen_lines(self):
        """The visible rows as text, trailing blanks removed."""
        text = self.tmux("capture-pane", "-p", "-t", self.target)
        lines = text.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        return [line.rstrip(" ") for line in lines]

    def history_text(self):
        """Everything the pane has shown on its main screen, scrolled-off lines included."""
        return self.tmux("capture-pane", "-p", "-S", "-", "-t", self.target)

    def screen_cells(self):
        text = self.tmux("capture-pane", "-p", "-e", "-t", self.target)
        lines = text.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        return parse_sgr_lines(lines)

    def title(self):
        return self.query("#{pane_title}")

    def wait_for(self, text, timeout=DEFAULT_TIMEOUT):
        """Waits until `text` shows anywhere on the screen; returns the rows."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.screen_lines()
            if any(text in line for line in lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError("%r did not appear within %.0f s; the screen shows:\n%s"
                                     % (text, timeout, "\n".join(lines)))
            time.sleep(POLL_INTERVAL)

    def wait_until(self, predicate, what, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise AssertionError("%s did not happen within %.0f s; the screen shows:\n%s"
                                     % (what, timeout, "\n".join(self.screen_lines())))
            time.sleep(POLL_INTERVAL)

    # -- the program --------------------------------------------------------

    def exit_status(self):
        """The program's exit status once it has ended, else None (128 + n for signal n)."""
        try:
            with open(os.path.join(self.workdir, "status")) as f:
                return int(f.read().strip())
        except FileNotFoundError:
            return None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        self.wait_until(lambda: self.exit_status() is not None, "the program's end", timeout)
        return self.exit_status()

    def stderr_text(self):
        """What the program wrote to standard error (kept out of the pane)."""
        with open(os.path.join(self.workdir, "stderr"), errors="replace") as f:
            return f.read()

    def terminal_modes(self):
        """`stty -a` as seen in the pane right after the program ended."""
        with open(os.path.join(self.workdir, "stty")) as f:
            return f.read()

    def program_pid(self):
        """The process id of the program itself (not of the shell around it)."""
        root = int(self.query("#{pane_pid}"))
        for pid in _descendants(root):
            try:
                exe = os.readlink("/proc/%d/exe" % pid)
            except OSError:
                continue
            # A rebuild while the test runs replaces the file under the running program.
            exe = exe.removesuffix(" (deleted)")
            if os.path.realpath(exe) == os.path.realpath(self.binary):
                return pid
        raise AssertionError("the program is not running")

    def cpu_ticks(self, pid):
        """User plus system time of a process, in clock ticks."""
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def peak_memory_kib(self, pid):
        """The most resident memory the process has had so far (VmHWM), in KiB."""
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        raise AssertionError("no VmHWM for process %d" % pid)

    def bytes_read(self, pid):
        """Bytes the process has received from read calls of any kind so far (rchar)."""
        with open("/proc/%d/io" % pid) as f:
            for line in f:
                if line.startswith("rchar:"):
                    return int(line.split()[1])
        raise AssertionError("no rchar for process %d" % pid)


def _descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(entry))
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def unmount(mount_point):
    """Unmounts a file system a test mounted, once the tmux server and its
    processes, which take a moment to end, have let go of it."""
    for _ in range(50):
        if subprocess.run(["umount", mount_point], capture_output=True).returncode == 0:
            return
        time.sleep(0.1)
    subprocess.run(["umount", "-l", mount_point], check=True)


def image_line(path):
    """The line on standard error after a run that wrote the image `path`: its
    full path, with every link and dot on the way resolved."""
    folder, name = os.path.split(path)
    return "tunekite-packwerk: the image is %s\n" % os.path.join(os.path.realpath(folder), name)


def wav_bytes(samples, rate=7819, channels=1, claimed_size=None):
    """A WAV file with the canonical 44-byte header, 8-bit PCM. `claimed_size`
    puts another number into the data chunk's size field (0 to 2**32 - 1)."""
    size = len(samples) if claimed_size is None else claimed_size
    header = (b"RIFF" + struct.pack("<I", (36 + size) & 0xFFFFFFFF) + b"WAVEfmt "
              + struct.pack("<IHHIIHH", 16, 1, channels, rate, rate * channels, channels, 8)
              + b"data" + struct.pack("<I", size))
    return header + bytes(samples)


class WavFolder:
    """A fresh folder for the dropped files of one test. It remembers the bytes
    of every input it was given."""

    def __init__(self, parent=None):
        self.path = tempfile.mkdtemp(prefix="packwerk-wav-", dir=parent)
        self.inputs = {}
        self.sparse = {}

    def add(self, name, content):
        """Writes an input file and returns its full path."""
        path = self.file(name)
        with open(path, "wb") as f:
            f.write(content)
        self.inputs[name] = bytes(content)
        return path

    def add_sparse(self, name, content, length):
        """An input file of `length` bytes that holds `content` and then a hole
        (zeros that take no disk). Checked for changes by its length and content."""
        path = self.file(name)
        with open(path, "wb") as f:
            f.write(content)
            f.truncate(length)
        self.sparse[name] = (bytes(content), length)
        return path

    def file(self, name):
        return os.path.join(self.path, name)

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def new_files(self):
        """Names in the folder that are not inputs, hidden ones included."""
        return sorted(set(os.listdir(self.path)) - set(self.inputs) - set(self.sparse))

    def changed_inputs(self):
        changed = []
        for name, content in self.inputs.items():
            try:
                if self.read(name) != content:
                    changed.append(name)
            except OSError:
                changed.append(name)
        for name, (content, length) in self.sparse.items():
            try:
                with open(self.file(name), "rb") as f:
                    if f.read(len(content)) != content or os.fstat(f.fileno()).st_size != length:
                        changed.append(name)
            except OSError:
                changed.append(name)
        return changed

    def remove(self):
        try:
            os.chmod(self.path, 0o700)
        except OSError:
            pass
        shutil.rmtree(self.path, ignore_errors=True)


# What `--list` calls the tables of the 8-bit tracks, by the suffix of the
# image's file name; an image without a suffix holds only 4-bit tracks.
FORMAT_OF_SUFFIX = {"": None, "_6581": "6581", "_8580": "8580", "_FPGA": "FPGASID",
                    "_6581+8580": "6581+8580", "_8580+6581": "8580+6581"}
FOUR_BIT_FORMAT = "4-bit"


def format_of_image_name(path):
    """The format an image's file name names ("TUNEKITE_8580.reu": "8580");
    None for "TUNEKITE.reu"."""
    name = os.path.basename(path)
    if not (name.startswith("TUNEKITE") and name.endswith(".reu")):
        raise ValueError("%s is no image name of the converter" % name)
    return FORMAT_OF_SUFFIX[name[len("TUNEKITE"):-len(".reu")]]


def mode_is_on(stty_output, flag):
    """True when `stty -a` lists `flag` switched on (as 'echo', not '-echo')."""
    return re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(flag), stty_output) is not None


class ImageChecks:
    """Checks of what the program (named by `self.binary`) wrote, made through
    its own --list: for test cases with or without a terminal."""

    def list_image(self, path):
        """The image at `path` as `--list --json` describes it (one JSON object);
        the listing must end with status 0: an image without any fault."""
        result = subprocess.run([self.binary, "--list", "--json", path], capture_output=True,
                                env=scripted_environment(), timeout=60)
        self.assertNoSanitizerReport(result.stderr)
        self.assertEqual(result.returncode, 0, result.stdout.decode("utf-8", "replace")
                         + result.stderr.decode("utf-8", "replace"))
        listing = json.loads(result.stdout)
        self.assertEqual(len(listing), 1)
        self.assertEqual(listing[0]["faults"], [])
        return listing[0]

    def assertListedImage(self, path, track_count, names=None, bits=None, stereo=None, rates=None,
                          formats=None):
        """Lists the image at `path` and checks what its run asked for: `track_count`
        tracks, every 8-bit one in the format the file name names (unless `formats`
        gives each track's) and every 4-bit one as "4-bit"; where given, each
        track's name, bits, stereo (True/False) and rate, as lists in track order.
        Returns the listed image."""
        image = self.list_image(path)
        tracks = image["tracks"]
        self.assertEqual(len(tracks), track_count, tracks)
        self.assertEqual([track["number"] for track in tracks], list(range(1, track_count + 1)))
        if formats is None:
            named = format_of_image_name(path)
            formats = [FOUR_BIT_FORMAT if track["bits"] == 4 else named for track in tracks]
        self.assertEqual([track["format"] for track in tracks], list(formats))
        for key, expected in (("name", names), ("bits", bits), ("stereo", stereo), ("sampleRate", rates)):
            if expected is not None:
                self.assertEqual([track[key] for track in tracks], list(expected), key)
        return image

    def assertNoSanitizerReport(self, stderr):
        text = stderr.decode("utf-8", "replace") if isinstance(stderr, bytes) else stderr
        for marker in ("AddressSanitizer", "LeakSanitizer", "runtime error:"):
            self.assertNotIn(marker, text)


class TerminalTestCase(ImageChecks, unittest.TestCase):
    """Gives each test its sessions and always ends their tmux servers."""

    def setUp(self):
        if shutil.which("tmux") is None:
            self.fail("tmux is needed for the end-to-end tests")
        self.binary = binary_path()
        self.sessions = []

    def tearDown(self):
        for session in self.sessions:
            session.close()

    def start_session(self, arguments=(), cwd=None, term=DEFAULT_TERM, environment=None, prefix=(), **options):
        """A started TerminalSession; `options` as TerminalSession takes them."""
        session = TerminalSession(arguments, cwd=cwd, binary=self.binary, term=term, environment=environment,
                                  prefix=prefix, **options)
        self.sessions.append(session)
        return session.start()

    def run_scripted(self, arguments=(), keys=b"", cwd=None, timeout=60):
        """The program with keys from a pipe; returns the CompletedProcess (bytes)."""
        return subprocess.run([self.binary, *arguments], input=keys, capture_output=True,
                              cwd=cwd, env=scripted_environment(), timeout=timeout)

    def end_at_prompt(self, session, status, key=None, restored=False, folder=None, new_files=(),
                      timeout=DEFAULT_TIMEOUT):
        """Ends a run the way a person does: waits for the end prompt, answers it
        (with x typed, or the tmux key named `key`) and checks the exit status and
        that no sanitizer spoke. With `restored` also the terminal's state after
        the end; with `folder` (a WavFolder), that the run left exactly `new_files`
        in it. Returns the screen the prompt stood on."""
        lines = session.wait_for(PROMPT, timeout)
        if key is None:
            session.send_text("x")
        else:
            session.send_keys(key)
        self.assertEqual(session.wait_exit(timeout), status, "\n".join(lines))
        if restored:
            self.assertTerminalRestored(session)
        else:
            self.assertNoSanitizerReport(session.stderr_text())
        if folder is not None:
            self.assertEqual(folder.new_files(), list(new_files))
        return lines

    def make_wav_folder(self, parent=None):
        """A WavFolder removed after the test, once the test has also been checked
        for changed input files: the converter never writes to them."""
        folder = WavFolder(parent)
        self.addCleanup(folder.remove)
        self.addCleanup(self.assertInputsUnchanged, folder)
        return folder

    def assertInputsUnchanged(self, folder):
        self.assertEqual(folder.changed_inputs(), [], "input files changed")

    def assertTerminalRestored(self, session):
        self.assertNoSanitizerReport(session.stderr_text())
        self.assertEqual(session.query("#{alternate_on}"), "0", "alternate screen left on")
        self.assertEqual(session.query("#{cursor_flag}"), "1", "cursor left hidden")
        self.assertEqual(session.query("#{keypad_cursor_flag}"), "0", "cursor keys left in application mode")
        modes = session.terminal_modes()
        for flag in ("echo", "icanon", "isig", "icrnl", "opost"):
            self.assertTrue(mode_is_on(modes, flag), "%s not restored:\n%s" % (flag, modes))
