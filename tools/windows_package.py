#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the text files of the Windows program's zip into a folder
(cmake/package-windows.mk):

    tools/windows_package.py FOLDER --version 0.2.0 --readme README.md
        --liesmich packaging/windows/LIESMICH.md --licence LICENSE
        --libraries DEPS/licences PACKAGE...

README.txt is the part of README.md that someone with only the .exe needs,
as plain text, so that it follows README.md instead of going stale beside it.
LIESMICH.txt is the same for German readers, from its own German text.
LICENSE.txt is the program's licence. licences/ holds the licences of every
library linked into the .exe and SOURCES.txt says where each one's source is.
All of them with CRLF line ends, as Notepad on older Windows shows nothing else.
"""

import argparse
import os
import re
import subprocess
import sys
import textwrap

WIDTH = 79
# Holds the words of a code span together while a line is wrapped.
GLUE = "\u00a0"
EXE = "TUNEKITE_v03_v04_Packwerk.exe"
# The sections of README.md for someone who drops files onto the .exe; the
# others are about building, installing on Linux and the code. A section is
# taken with its subsections.
README_SECTIONS = ["Windows", "Preparing your samples", "Using it"]
# Libraries whose licence (LGPL) lets a user relink the program with a changed
# version of them; the others are under permissive licences (libebur128: MIT).
LGPL_LIBRARIES = {"ffmpeg", "libsoxr"}
# What of a source package is linked, where that is not all of it.
LINKED_PARTS = {"ffmpeg": "libavformat, libavcodec, libavutil and libswresample, under the LGPL "
                          "version 2.1 or later (LICENSE.md.txt), without FFmpeg's optional GPL parts"}
# The compiler's run-time libraries are linked statically too: Debian's
# packages of them, and where their copyright file is.
RUNTIME_PACKAGES = {
    "mingw-w64-x86-64-dev": "the mingw-w64 C run-time and winpthreads",
    "gcc-mingw-w64-base": "libstdc++ and libgcc (GPL-3 with the GCC Runtime Library Exception)",
}


def code_span(match):
    """A code span unmarked, kept on one line unless it is longer than half a
    line (a whole message); quoted where its blanks at the ends count
    (` --prepare`, appended to a shortcut's Target)."""
    code = match.group(1)
    if code != code.strip():
        code = f'"{code}"'
    return code if len(code) > WIDTH // 2 else code.replace(" ", GLUE)


def plain_inline(text):
    """Markdown inline marks dropped: code spans, bold and links."""
    text = re.sub(r"\*\*(.+?)\*\*", r"\1", text)
    text = re.sub(r"\[([^\]]+)\]\(([^)]+)\)", r"\1 (\2)", text)
    return re.sub(r"`([^`]*)`", code_span, text)


def wrap(text, indent, hanging):
    lines = textwrap.wrap(text, WIDTH, initial_indent=indent, subsequent_indent=hanging,
                          break_long_words=False, break_on_hyphens=False)
    return [line.replace(GLUE, " ") for line in lines] or [indent.rstrip()]


def wrapped(text, indent="", hanging=None):
    return wrap(plain_inline(text), indent, indent if hanging is None else hanging)


def table(rows):
    """A markdown table as columns; the last column wraps under itself."""
    # A cell's own bar is escaped: `--on-failure continue\|stop`.
    cells = [[plain_inline(cell.strip().replace("\\|", "|"))
              for cell in re.split(r"(?<!\\)\|", row.strip().strip("|"))]
             for row in rows if not re.fullmatch(r"\|?[-|: ]+\|?", row.strip())]
    count = max(len(row) for row in cells)
    widths = [max(len(row[i]) for row in cells if i < len(row)) for i in range(count - 1)]
    lines = []
    for number, row in enumerate(cells):
        front = "  " + "".join(cell.ljust(width + 2) for cell, width in zip(row, widths))
        lines += wrap(row[-1], front, " " * len(front))
        if number == 0:
            lines.append("  " + "".join("-" * width + "  " for width in widths) + "-" * len(row[-1]))
    return lines


def blocks(lines):
    """Markdown lines as blocks: heading, code, table, list item, paragraph."""
    block, kind = [], None
    for line in lines + [""]:
        if kind == "code" and (line.startswith("    ") or not line.strip()):
            block.append(line)
            continue
        if kind == "code":
            while block and not block[-1].strip():
                block.pop()
            yield kind, block
            block, kind = [], None
        if line.startswith("#"):
            if block:
                yield kind, block
            yield "heading", [line]
            block, kind = [], None
        elif not line.strip():
            if block:
                yield kind, block
            block, kind = [], None
        elif kind is None and line.startswith("    "):
            block, kind = [line], "code"
        elif line.startswith("|"):
            if kind != "table" and block:
                yield kind, block
                block = []
            block.append(line)
            kind = "table"
        elif line.startswith("- "):
            if block:
                yield kind, block
            block, kind = [line], "item"
        else:
            block.append(line)
            kind = kind or "paragraph"


def plain_text(markdown_lines):
    out, previous = [], None
    for kind, block in blocks(markdown_lines):
        if previous == "item" and kind != "item":
            out.append("")
        previous = kind
        if kind == "heading":
            level, title = re.match(r"(#+)\s*(.*)", block[0]).groups()
            title = plain_inline(title)
            out += [title, ("=" if len(level) <= 2 else "-") * len(title), ""]
        elif kind == "code":
            # Moved left as far as its longest line needs, down to no indent:
            # --list prints tables of all 79 columns.
            longest = max(len(line) for line in block)
            shift = max(0, min(4, longest - WIDTH))
            out += [line[shift:] for line in block] + [""]
        elif kind == "table":
            out += table(block) + [""]
        elif kind == "item":
            out += wrapped(" ".join(line.strip() for line in block)[2:], "- ", "  ")
        else:
            out += wrapped(" ".join(line.strip() for line in block)) + [""]
    while out and not out[-1]:
        out.pop()
    return out


def sections(markdown, wanted):
    """The lines of the wanted sections (level 2, with their subsections but
    those on building) and the introduction before the first section."""
    chosen, keep, intro, building = [], False, True, False
    for line in markdown.splitlines():
        if line.startswith("## "):
            intro = False
            keep = line[3:].strip() in wanted
        # How to build the program is for those who build it, not for its users.
        if line.startswith("## ") or line.startswith("### "):
            building = line.startswith("### Building")
        if intro and not line.startswith("# "):
            chosen.append(line)
        elif keep and not building:
            chosen.append(line)
    found = {line[3:].strip() for line in chosen if line.startswith("## ")}
    if found != set(wanted):
        sys.exit(f"windows_package: README.md has no section {sorted(set(wanted) - found)}")
    return chosen


def for_windows(markdown):
    """README.md with its Linux blocks dropped and the marks of its Windows
    blocks removed. A block is marked by lines of their own, HTML comments that
    GitHub does not show: <!-- linux --> ... <!-- /linux --> and
    <!-- windows --> ... <!-- /windows -->."""
    kept, within = [], None
    for number, line in enumerate(markdown.splitlines(), 1):
        mark = re.fullmatch(r"<!--\s*(/?)(linux|windows)\s*-->", line.strip())
        if not mark:
            if within != "linux":
                kept.append(line)
            continue
        closing, system = mark.groups()
        if within != (system if closing else None):
            sys.exit(f"windows_package: README.md line {number}: {line.strip()} does not pair up")
        within = None if closing else system
    if within:
        sys.exit(f"windows_package: README.md: <!-- {within} --> is never closed")
    return "\n".join(kept)


def readme(markdown, version):
    title = f"TUNEKITE v03_v04 Packwerk {version} for Windows"
    head = [title, "=" * len(title), "",
            *wrapped(f"{EXE} is the program. Select 8-bit WAV files at a C64 rate in Explorer "
                     "and drop them onto it; any other audio goes through Send To \"TUNEKITE "
                     "Packwerk\" or a shortcut with --prepare (see Windows below). The text below is "
                     "taken from the program's README, its parts for Windows. Auf Deutsch: LIESMICH.txt."),
            "",
            *wrapped("The program is free software under the GNU General Public License, version 3 "
                     "or later: see LICENSE.txt. The libraries linked into it, their licences and "
                     "where their sources are: see the folder licences and licences\\SOURCES.txt."),
            "", ""]
    # The README names the release files by a VERSION that the release knows.
    text = for_windows(markdown).replace("Packwerk-VERSION-", f"Packwerk-{version}-")
    return head + plain_text(sections(text, README_SECTIONS)) + ["", ""] + source(version)


def liesmich(markdown, version):
    """LIESMICH.txt: README.txt's head, its text and its source section in
    German; the text comes from its own file, in README.md's markdown."""
    title = f"TUNEKITE v03_v04 Packwerk {version} für Windows"
    head = [title, "=" * len(title), "",
            *wrapped(f"{EXE} ist das Programm. Markieren Sie im Explorer 8-Bit-WAV-Dateien mit "
                     "einer C64-Rate und ziehen Sie sie darauf; jede andere Audiodatei geht über "
                     "Senden an „TUNEKITE Packwerk“ oder eine Verknüpfung mit --prepare (siehe "
                     "Windows unten). In English: README.txt."),
            "",
            *wrapped("Das Programm ist freie Software unter der GNU General Public License, Version 3 "
                     "oder später: siehe LICENSE.txt. Die eingebauten Bibliotheken, ihre Lizenzen "
                     "und wo ihre Quelltexte zu finden sind: siehe den Ordner licences und "
                     "licences\\SOURCES.txt (auf Englisch)."),
            "", ""]
    text = markdown.replace("Packwerk-VERSION-", f"Packwerk-{version}-")
    title = "Der Quelltext"
    tail = [title, "=" * len(title), "",
            *wrapped(f"Der vollständige Quelltext des Programms ist {dist_name(version)}, "
                     "veröffentlicht neben dieser Zip-Datei; `make dist` erzeugt ihn aus dem "
                     "Quell-Repository. Um das Programm neu zu bauen, unter Debian 12: auspacken und "
                     "in seinem Ordner `make package-windows` aufrufen. Das holt und baut auch die "
                     "Bibliotheken, jede aus dem Debian-Quellpaket, das licences\\SOURCES.txt nennt; "
                     "dort steht auch, wie man das Programm mit einer geänderten Bibliothek neu linkt.")]
    return head + plain_text(text.splitlines()) + ["", ""] + tail


def source(version):
    """Where the program's source is and how to build it again: what the GPL
    asks of whoever hands the .exe on, and what lets anyone relink it."""
    title = "The source"
    return [title, "=" * len(title), "",
            *wrapped(f"The program's complete source is {dist_name(version)}, released beside "
                     "this zip; `make dist` makes it from the source repository. To build the "
                     f"program again, on Debian 12: unpack it and run `make package-windows` in "
                     "its folder. That fetches and builds the libraries too, each from the "
                     "Debian source package named in licences\\SOURCES.txt, which also says how "
                     "to relink the program with a changed library.")]


def dist_name(version):
    """The source tarball that `make dist` writes (cmake/dist.mk)."""
    return f"tunekite-packwerk-{version}.tar.gz"


def library_sources(libraries_dir, packages):
    """(package, source package, version) of each library, as its build kept them."""
    found = []
    for package in packages:
        with open(os.path.join(libraries_dir, package + ".source"), encoding="utf-8") as f:
            source, version = f.read().split()
        found.append((package, source, version))
    return found


def runtime_sources():
    found = []
    for package in RUNTIME_PACKAGES:
        answer = subprocess.run(["dpkg-query", "-W", "-f", "${source:Package} ${source:Version}", package],
                                capture_output=True, text=True, check=True).stdout.split()
        found.append((package, *answer))
    return found


def sources_text(libraries, runtime, program_version):
    def entry(name, source, version, what):
        return [*wrapped(f"{name}: {what}", "  ", "    "),
                f"    Debian source package {source} {version}",
                f"    apt-get source {source}={version}",
                f"    https://snapshot.debian.org/package/{source}/{version}/", ""]

    lgpl = [lib for lib in libraries if lib[0] in LGPL_LIBRARIES]
    bsd = [lib for lib in libraries if lib[0] not in LGPL_LIBRARIES]
    lines = [*wrapped(f"{EXE} is one statically linked file: the libraries below are linked into it. "
                      "Each one's licence files and Debian's copyright file are in the folder of its "
                      "name beside this file."), ""]
    unchanged = "built from Debian's source package, unchanged"
    lines += wrapped("Under the GNU Lesser General Public License (LGPL); see the files named COPYING, "
                     "LICENSE or LICENCE and debian/copyright.txt in each folder:") + [""]
    for package, source, version in lgpl:
        parts = f"{LINKED_PARTS[package]}; " if package in LINKED_PARTS else ""
        lines += entry(package, source, version, parts + unchanged)
    lines += wrapped("Under permissive licences (MIT, BSD); see COPYING.txt and debian/copyright.txt "
                     "in each folder:") + [""]
    for package, source, version in bsd:
        lines += entry(package, source, version, unchanged)
    lines += wrapped("The compiler's run-time libraries, linked in as well, come with Debian's "
                     "mingw-w64 compiler; their Debian copyright files are in the folders of their "
                     "package names:") + [""]
    for package, source, version in runtime:
        lines += entry(package, source, version, RUNTIME_PACKAGES[package])
    lines += ["", *wrapped("Relinking", ""), "---------", ""]
    lines += wrapped("The LGPL libraries are linked statically. To relink the program with a "
                     "changed version of one of them, build it again on a Debian 12 machine from "
                     f"its source, {dist_name(program_version)} (beside the zip, or `make dist` in its "
                     "repository). Unpack it and, in its folder:") + [""]
    lines += ["    make package-windows", ""]
    lines += wrapped("fetches the source packages above with apt-get source (checked against "
                     "apt's signed index), cross-builds the libraries into build-windows/deps "
                     "(cmake/windows-deps.sh), links build-windows/TUNEKITE_v03_v04_Packwerk.exe "
                     "and packs the zip again. To swap in a changed library, build once, then "
                     "change its source in build-windows/deps/src/NAME (or replace that folder "
                     "with your version of it), delete its stamp build-windows/deps/stamp/NAME "
                     "and run `make package-windows` again: that library is built anew from your "
                     "source and the program is linked with it.")
    return lines


def write_crlf(path, lines):
    """Text of ours; the byte order mark tells Notepad of every Windows version
    that it is UTF-8."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8-sig", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


def copy_crlf(source, path):
    """A text file copied byte for byte but for its line ends: licence files
    keep whatever encoding their authors wrote them in."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(source, "rb") as f:
        text = f.read().replace(b"\r\n", b"\n")
    with open(path, "wb") as f:
        f.write(text.replace(b"\n", b"\r\n"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--version", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--liesmich", required=True, help="the German text beside README.txt")
    parser.add_argument("--licence", required=True)
    parser.add_argument("--libraries", required=True, help="the licences folder of the libraries' prefix")
    parser.add_argument("packages", nargs="*")
    # Intermixed: the packages follow --libraries, after the folder.
    args = parser.parse_intermixed_args()

    with open(args.readme, encoding="utf-8") as f:
        write_crlf(os.path.join(args.folder, "README.txt"), readme(f.read(), args.version))
    with open(args.liesmich, encoding="utf-8") as f:
        write_crlf(os.path.join(args.folder, "LIESMICH.txt"), liesmich(f.read(), args.version))
    copy_crlf(args.licence, os.path.join(args.folder, "LICENSE.txt"))

    licences = os.path.join(args.folder, "licences")
    libraries = library_sources(args.libraries, args.packages)
    runtime = runtime_sources()
    for package, _, _ in libraries:
        for folder, _, files in os.walk(os.path.join(args.libraries, package)):
            into = os.path.join(licences, package, os.path.relpath(folder, os.path.join(args.libraries, package)))
            for name in files:
                # .txt, so that a double click opens them.
                copy_crlf(os.path.join(folder, name), os.path.join(into, name + ".txt"))
    for package in RUNTIME_PACKAGES:
        copy_crlf(f"/usr/share/doc/{package}/copyright", os.path.join(licences, package, "copyright.txt"))
    write_crlf(os.path.join(licences, "SOURCES.txt"), sources_text(libraries, runtime, args.version))


if __name__ == "__main__":
    main()
