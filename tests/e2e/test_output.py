# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole runs that write the image: the screen from the track list to the end
prompt, and the image file checked byte for byte against an image computed here
from the inputs. Also what happens to files already at the output name, and to
a run whose folder cannot be written or whose file system fills up."""

import io
import os
import re
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import wave

from dialogue import (
    DATA_START, FORMAT_OPTIONS, FORMAT_QUESTION, HEADER, HELP, IMAGE_SIZE, IMAGE_WRITTEN, NOT_CONTINUED,
    PROMPT, REFUSED, RULER, SAMPLE_AREA_CAPACITY, UNEXPECTED_FAILURE,
)
from harness import ROWS, TerminalTestCase, image_line, scripted_environment, unmount, wav_bytes

COMPLETION = ["Konvertieren beendet.", "Die Datei %s", "kann nun mit TUNEKITE v03 oder hoeher abgespielt werden."]

# The image, as the player reads it.
INFO_AREA = 256
RECORD_SIZE = 32
NAME_LENGTH = 29
MAX_TRACKS = 14
CANONICAL_DATA_OFFSET = 44
FORMAT_CODE = {"1": 5, "2": 9, "3": 15, "4": 21, "5": 25}
FOUR_BIT_FORMAT_CODE = 2
NTSC_RATES = (15734, 7867)
ZERO_LINE = 128

# Entries of the SID 6581 table at full resolution that are documented one by
# one: the converter's worked example (80 7F 00 FF) and the flat ends of the table.
MAHONEY_6581_KNOWN = {0x80: 0x00, 0x7F: 0x30}
MAHONEY_6581_KNOWN.update({v: 0x9F for v in range(0x00, 0x13)})
MAHONEY_6581_KNOWN.update({v: 0x2F for v in range(0xFC, 0x100)})
LINEAR = {v: v ^ 0x80 for v in range(256)}


def screen_codes(text):
    """The display name as the player shows it: lower-case letters to 1..26, a
    few signs moved, everything outside the character set a blank."""
    out = []
    for byte in (text.encode("latin-1") + b" " * NAME_LENGTH)[:NAME_LENGTH]:
        if byte == 92:
            byte = 44
        if 33 <= byte <= 63 or 65 <= byte <= 90:
            out.append(byte)
        elif 97 <= byte <= 122:
            out.append(byte - 96)
        else:
            out.append({64: 0, 91: 27, 93: 29, 94: 30, 95: 100}.get(byte, 32))
    return bytes(out)


def three_bytes(value):
    return value.to_bytes(3, "big")


class Track:
    """One dropped file and what the converter is to make of it."""

    def __init__(self, file_name, content, rate, channels=1, bits=8, table=None, chip_format=None):
        self.file_name, self.content = file_name, content
        self.rate, self.channels, self.bits = rate, channels, bits
        self.table, self.chip_format = table, chip_format
        self.data_offset = CANONICAL_DATA_OFFSET
        self.data_size = int.from_bytes(content[40:44], "little")

    @property
    def display_name(self):
        stem = self.file_name.rsplit(".", 1)[0]
        if len(stem) >= 3 and stem[:2].isdigit() and stem[2] == " ":
            stem = stem[3:]
        return stem

    def sample(self, position):
        """The input value at 1-based position k of the data chunk: the file's
        byte, or the zero line past the end of the file."""
        offset = self.data_offset + position - 1
        return self.content[offset] if offset < len(self.content) else ZERO_LINE

    def converted(self):
        """The reserved bytes of the track: mapped samples, or nibble pairs."""
        if self.bits == 8:
            return bytes(self.table[self.sample(k)] for k in range(1, self.reserved_bytes + 1))
        return bytes((self.sample(2 * j - 1) >> 4) << 4 | self.sample(2 * j) >> 4
                     for j in range(1, self.reserved_bytes + 1))

    def record(self, ntsc):
        code = FOUR_BIT_FORMAT_CODE if self.bits == 4 else FORMAT_CODE[self.chip_format]
        flags = 128 * ntsc + 64 * (self.channels - 1) + code
        rate_code = 16 * (self.rate // 1000) + (self.rate % 1000) // 100
        return screen_codes(self.display_name) + bytes([flags, self.bits, rate_code])


def plan(tracks):
    """Data bytes, reserved bytes and start address of every track: an alignment
    byte keeps each stereo track at an even address."""
    address = DATA_START
    for number, track in enumerate(tracks):
        track.data_bytes = track.data_size if track.bits == 8 else (track.data_size + 1) // 2
        track.reserved_bytes = track.data_bytes
        following = tracks[number + 1] if number + 1 < len(tracks) else None
        if following is not None and following.channels == 2 and (address + track.data_bytes) % 2:
            track.reserved_bytes += 1
        track.address = address
        address += track.reserved_bytes
    return address


def expected_front(tracks):
    """Header, directory and information records: the image's first 704 bytes."""
    plan(tracks)
    ntsc = int(tracks[0].rate in NTSC_RATES)
    front = bytearray(DATA_START)
    front[0:16] = b"TUNEKITE03REUFS\x0f"
    for slot in range(1, MAX_TRACKS + 1):
        if slot <= len(tracks):
            track = tracks[slot - 1]
            entry = b"TRACK %02d  " % slot + three_bytes(track.address) + three_bytes(track.data_bytes)
        else:
            entry = b"reserved entry  "
        front[16 * slot:16 * slot + 16] = entry
    front[240:256] = b"TRACKINFOS" + three_bytes(INFO_AREA) + three_bytes(MAX_TRACKS * RECORD_SIZE)
    for number, track in enumerate(tracks):
        start = INFO_AREA + RECORD_SIZE * number
        front[start:start + RECORD_SIZE] = track.record(ntsc)
    return bytes(front)


def expected_image(tracks):
    image = bytearray(IMAGE_SIZE)
    image[:DATA_START] = expected_front(tracks)
    for track in tracks:
        image[track.address:track.address + track.reserved_bytes] = track.converted()
    return bytes(image)


def with_wave_module(rate, channels, samples):
    """A WAV file as Python's wave module writes it."""
    buffer = io.BytesIO()
    writer = wave.open(buffer, "wb")
    writer.setnchannels(channels)
    writer.setsampwidth(1)
    writer.setframerate(rate)
    writer.writeframes(samples)
    writer.close()
    return buffer.getvalue()


def pattern(count, seed):
    return bytes((seed + 7 * i + (i >> 8)) % 256 for i in range(count))


def editor_row(number, track, bits, cursor):
    seconds = int(track.data_size / track.channels / track.rate)
    data = track.data_size if bits == 8 else (track.data_size + 1) // 2
    marked = number == cursor
    return "%s%02d %-29s  %02d:%02d %s %d Bit, %5d Hz %8d Bytes%s" % (
        ">" if marked else " ", number, track.display_name, seconds // 60, seconds % 60,
        "Mono  " if track.channels == 1 else "Stereo", bits, track.rate, data, "<" if marked else "")


class OutputTestCase(TerminalTestCase):
    def add_tracks(self, folder, tracks):
        return [folder.add(track.file_name, track.content) for track in tracks]

    def read_image(self, folder, name):
        with open(folder.file(name), "rb") as f:
            return f.read()

    def assertListedTracks(self, folder, name, tracks):
        """`--list` finds in the image what the run was asked for: each track's
        bits, channels and rate, its name where it is plain letters, digits and
        blanks, and the format the file name names."""
        plain = all(re.fullmatch("[A-Za-z0-9 ]*", track.display_name) for track in tracks)
        return self.assertListedImage(
            folder.file(name), len(tracks), names=[track.display_name[:29].rstrip() for track in tracks]
            if plain else None, bits=[track.bits for track in tracks],
            stereo=[track.channels == 2 for track in tracks], rates=[track.rate for track in tracks])

    def assertImage(self, actual, expected):
        """Byte for byte, but saying where the first difference lies."""
        self.assertEqual(len(actual), IMAGE_SIZE, "the image is not 16 MiB")
        if actual != expected:
            first = next(i for i in range(IMAGE_SIZE) if actual[i] != expected[i])
            self.fail("image differs first at %06X: %s instead of %s" % (
                first, actual[first:first + 16].hex(" "), expected[first:first + 16].hex(" ")))

    def run_piped(self, keys_format, paths, cwd):
        """The converter with its keys piped in by printf, as a script would run it."""
        return subprocess.run(["sh", "-c", 'printf "%s" | "$0" "$@"' % keys_format, self.binary, *paths],
                              capture_output=True, cwd=cwd, env=scripted_environment(), timeout=120)

    def one_track(self):
        """A track that needs no key in the track list, for format 3."""
        return [Track("eins.wav", wav_bytes(pattern(5000, 9), rate=11728), 11728, table=LINEAR, chip_format="3")]

    def wait_for_any(self, session, texts, timeout):
        """Waits until one of `texts` shows; returns the rows then on screen."""
        seen = []

        def shown():
            seen[:] = session.screen_lines()
            return any(text in line for line in seen for text in texts)
        session.wait_until(shown, "one of %r" % (texts,), timeout)
        return list(seen)


class TypicalRun(OutputTestCase):
    def test_two_mono_tracks_with_the_second_at_4_bits(self):
        # Track 1 holds only samples whose 6581 table entries are documented one by
        # one, so that the whole image can be computed here.
        known = bytes([0x80, 0x7F, 0x00, 0xFF, 0x05, 0xFD, 0x12, 0xFC, 0x7F, 0x80])
        intro = (known * 1565)[:2 * 7819 + 5]
        tracks = [Track("01 Intro.wav", with_wave_module(7819, 1, intro), 7819,
                        table=MAHONEY_6581_KNOWN, chip_format="1"),
                  Track("Outro.wav", with_wave_module(7819, 1, pattern(3 * 7819 + 2, 11)), 7819,
                        bits=4, chip_format="1")]
        expected = expected_image(tracks)
        folder = self.make_wav_folder()
        paths = self.add_tracks(folder, tracks)
        screen = [
            HEADER, RULER,
            editor_row(1, tracks[0], 8, 2), editor_row(2, tracks[1], 4, 2),
            " " * 64 + "--------", " " * 64 + "%8d Bytes" % (15643 + 11730),
            ""] + HELP + [
            "", FORMAT_QUESTION] + [FORMAT_OPTIONS[key] for key in "123"] + [
            "",
            "konvertiere Track 1 ...  15643 Bytes konvertiert",
            "konvertiere Track 2 ...  11730 Bytes konvertiert",
            ""] + [line.replace("%s", "TUNEKITE_6581.reu") for line in COMPLETION]
        screen += [""] * (ROWS - 1 - len(screen)) + [PROMPT]

        session = self.start_session(paths, cwd=folder.path)
        session.wait_for(HELP[0])
        session.send_keys("Down", "Left", "Enter")
        session.wait_for(FORMAT_QUESTION)
        session.send_text("1")
        self.assertEqual(self.end_at_prompt(session, IMAGE_WRITTEN, restored=True, folder=folder,
                                            new_files=["TUNEKITE_6581.reu"]), screen)
        interactive = self.read_image(folder, "TUNEKITE_6581.reu")
        self.assertImage(interactive, expected)
        self.assertListedTracks(folder, "TUNEKITE_6581.reu", tracks)

        # The same keys from a pipe give the same screen and the same file.
        os.unlink(folder.file("TUNEKITE_6581.reu"))
        result = self.run_piped("\\033[B\\033[D\\r1", paths, folder.path)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
        self.assertNoSanitizerReport(result.stderr)
        self.assertEqual(result.stdout.decode("utf-8").split("\n"), screen + [""])
        self.assertEqual(folder.new_files(), ["TUNEKITE_6581.reu"])
        self.assertTrue(self.read_image(folder, "TUNEKITE_6581.reu") == interactive,
                        "the scripted run wrote another image")


class WholeImages(OutputTestCase):
    def test_linear_format_flips_bit_7_of_every_sample(self):
        # Track 1 ends on an odd count before a stereo track: its alignment byte
        # is the next byte of the file, the first byte of a chunk after the data.
        tracks = [Track("mono.wav", wav_bytes(pattern(1001, 3), rate=7819) + b"LIST\x04\x00\x00\x00abcd", 7819,
                        table=LINEAR, chip_format="3"),
                  Track("stereo.wav", wav_bytes(pattern(2000, 5), rate=11728, channels=2), 11728, channels=2,
                        table=LINEAR, chip_format="3")]
        expected = expected_image(tracks)
        self.assertEqual((tracks[0].reserved_bytes, tracks[1].address), (1002, 1706))
        self.assertEqual(expected[1705], ord("L") ^ 0x80)
        folder = self.make_wav_folder()
        session = self.start_session(self.add_tracks(folder, tracks), cwd=folder.path)
        session.wait_for(HELP[0])
        session.send_keys("Enter")
        session.wait_for(FORMAT_QUESTION)
        session.send_text("3")
        lines = self.end_at_prompt(session, IMAGE_WRITTEN, folder=folder, new_files=["TUNEKITE_FPGA.reu"])
        self.assertIn("Die Datei TUNEKITE_FPGA.reu", lines)
        self.assertImage(self.read_image(folder, "TUNEKITE_FPGA.reu"), expected)
        self.assertListedTracks(folder, "TUNEKITE_FPGA.reu", tracks)

    def test_every_track_at_4_bits_skips_the_menu(self):
        # NTSC; track 1's last nibble comes from the byte after its data chunk,
        # track 2's from the zero line past the end of its file.
        tracks = [Track("01 Erster.wav", wav_bytes(pattern(3001, 1), rate=7867) + b"\xa5", 7867, bits=4),
                  Track("02 Zweiter.wav", wav_bytes(pattern(2001, 2), rate=7867), 7867, bits=4)]
        expected = expected_image(tracks)
        self.assertEqual(expected[704 + 1500] & 0x0F, 0xA)
        self.assertEqual(expected[704 + 1501 + 1000] & 0x0F, 0x8)
        folder = self.make_wav_folder()
        session = self.start_session(self.add_tracks(folder, tracks), cwd=folder.path)
        session.wait_for(HELP[0])
        for key in ["Left", "Down", "Left", "Enter"]:
            session.send_keys(key)
        lines = self.end_at_prompt(session, IMAGE_WRITTEN, folder=folder, new_files=["TUNEKITE.reu"], timeout=60)
        self.assertNotIn(FORMAT_QUESTION, lines)
        self.assertEqual(lines[10:17], ["", "konvertiere Track 1 ...  1501 Bytes konvertiert",
                                        "konvertiere Track 2 ...  1001 Bytes konvertiert", ""]
                         + [line.replace("%s", "TUNEKITE.reu") for line in COMPLETION])
        self.assertImage(self.read_image(folder, "TUNEKITE.reu"), expected)
        self.assertListedTracks(folder, "TUNEKITE.reu", tracks)

    def test_fourteen_tracks_fill_the_room_to_the_last_byte(self):
        # Twelve mono tracks, an odd one that gets an alignment byte, and a stereo
        # track that ends exactly at FFFFFF. Nothing is adjustable at 11728 Hz.
        names = ["01 Intro", "Ende_1", "Mix[2]^", "x@y", "kleinbuchstaben", "Zeit 12", "GROSS",
                 "sehr langer Name mit mehr als 29 Zeichen", "a-b+c", "07 Sieben", "Tab{}", "back`tick",
                 "vorletzter", "Stereo Finale"]
        sizes = [1198321] * 12 + [1198331, 1198328]
        tracks = []
        for number, (name, size) in enumerate(zip(names, sizes), 1):
            channels = 2 if number == 14 else 1
            samples = pattern(size - 1, number) + b"\x01"
            tracks.append(Track(name + ".wav", wav_bytes(samples, rate=11728, channels=channels), 11728,
                                channels=channels, table=LINEAR, chip_format="3"))
        self.assertEqual(plan(tracks), IMAGE_SIZE)
        self.assertEqual(sum(track.reserved_bytes for track in tracks), SAMPLE_AREA_CAPACITY)
        expected = expected_image(tracks)
        self.assertEqual(expected[-1], 0x81, "the last sample lands on FFFFFF")
        folder = self.make_wav_folder()
        result = self.run_scripted(self.add_tracks(folder, tracks), keys=b"3", cwd=folder.path, timeout=120)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stdout.decode("utf-8", "replace"))
        self.assertNoSanitizerReport(result.stderr)
        self.assertIn("Die Datei TUNEKITE_FPGA.reu", result.stdout.decode("utf-8"))
        self.assertEqual(folder.new_files(), ["TUNEKITE_FPGA.reu"])
        self.assertImage(self.read_image(folder, "TUNEKITE_FPGA.reu"), expected)
        self.assertListedTracks(folder, "TUNEKITE_FPGA.reu", tracks)


class ExistingOutput(OutputTestCase):
    def test_a_longer_file_at_the_output_name_is_replaced(self):
        tracks = self.one_track()
        folder = self.make_wav_folder()
        paths = self.add_tracks(folder, tracks)
        # An earlier image, damaged: a tail past its 16 MiB. Any other file would stay.
        with open(folder.file("TUNEKITE_FPGA.reu"), "wb") as f:
            f.write(b"TUNEKITE03REUFS" + b"\xee" * (IMAGE_SIZE + 1000 - 15))
        result = self.run_scripted(paths, keys=b"3", cwd=folder.path)
        self.assertEqual(result.returncode, IMAGE_WRITTEN)
        self.assertNoSanitizerReport(result.stderr)
        self.assertEqual(folder.new_files(), ["TUNEKITE_FPGA.reu"])
        self.assertImage(self.read_image(folder, "TUNEKITE_FPGA.reu"), expected_image(tracks))
        self.assertListedTracks(folder, "TUNEKITE_FPGA.reu", tracks)

    def test_a_symbolic_link_at_the_output_name_is_replaced_not_followed(self):
        tracks = self.one_track()
        folder = self.make_wav_folder()
        elsewhere = self.make_wav_folder()
        target = elsewhere.add("ziel.reu", b"not an image, and it has to stay that way")
        paths = self.add_tracks(folder, tracks)
        os.symlink(target, folder.file("TUNEKITE_FPGA.reu"))
        result = self.run_scripted(paths, keys=b"3", cwd=folder.path)
        self.assertEqual(result.returncode, IMAGE_WRITTEN)
        self.assertNoSanitizerReport(result.stderr)
        self.assertFalse(os.path.islink(folder.file("TUNEKITE_FPGA.reu")))
        self.assertEqual(folder.new_files(), ["TUNEKITE_FPGA.reu"])
        self.assertImage(self.read_image(folder, "TUNEKITE_FPGA.reu"), expected_image(tracks))
        self.assertListedTracks(folder, "TUNEKITE_FPGA.reu", tracks)
        self.assertEqual(elsewhere.new_files(), [])   # the target is an input there: checked unchanged


class NothingOfTheUsersReplaced(OutputTestCase):
    """The image replaces an earlier image of this program and nothing else: not
    one of the files named, not any other file, under -o or the usual name."""

    def sox_wav(self, folder, name):
        """An 8-bit WAV file as sox makes it, kept among the inputs checked unchanged."""
        subprocess.run(["sox", "-n", "-r", "7819", "-c", "1", "-b", "8", "-e", "unsigned-integer", "-t", "wav",
                        folder.file(name),
                        "synth", "1", "sine", "440"], check=True, capture_output=True, timeout=60)
        folder.inputs[name] = folder.read(name)
        return folder.file(name)

    def answered(self, arguments, folder):
        return subprocess.run([self.binary, "--4bit", "none", "--format", "6581", *arguments],
                              stdin=subprocess.DEVNULL, capture_output=True, cwd=folder.path,
                              env=scripted_environment(), timeout=60)

    def test_a_file_that_is_no_image_is_refused_before_the_dialogue(self):
        folder = self.make_wav_folder()
        self.sox_wav(folder, "a.wav")
        self.sox_wav(folder, "02 Bass Line.wav")
        folder.add("notes.txt", b"Einkauf: Brot\n")
        no_image = "a file that is no image of this program has that name; "
        for arguments, line in (
                (["-o", "notes.txt", "a.wav"],
                 "cannot write the image notes.txt: " + no_image + "give -o another name or remove it first"),
                (["-o", "02 Bass Line.wav", "a.wav"],
                 "cannot write the image 02 Bass Line.wav: " + no_image + "give -o another name or remove it first"),
                (["-o", "./a.wav", "a.wav"],
                 "cannot write the image ./a.wav: it is one of the files named; give -o another name")):
            with self.subTest(arguments=arguments):
                result = self.answered(arguments, folder)
                self.assertEqual((result.returncode, result.stdout, result.stderr.decode()),
                                 (REFUSED, b"", "tunekite-packwerk: %s\n" % line))
                self.assertEqual(folder.new_files(), [])

    def test_the_usual_name_replaces_an_earlier_image_and_no_input(self):
        folder = self.make_wav_folder()
        self.sox_wav(folder, "a.wav")
        first = self.answered(["a.wav"], folder)
        self.assertEqual(first.returncode, IMAGE_WRITTEN, first.stderr)
        second = self.answered(["a.wav"], folder)
        self.assertEqual(second.returncode, IMAGE_WRITTEN, second.stderr)
        self.assertEqual(folder.new_files(), ["TUNEKITE_6581.reu"])
        # An 8-bit WAV file saved under the image's name, given as the only file.
        saved = self.make_wav_folder()
        self.sox_wav(saved, "TUNEKITE_6581.reu")
        result = self.answered(["TUNEKITE_6581.reu"], saved)
        self.assertEqual((result.returncode, result.stderr.decode()), (REFUSED, (
            "tunekite-packwerk: cannot write the image TUNEKITE_6581.reu: it is one of the files named; "
            "rename it, or give -o another name\n")))
        # Any usual name counts: the format menu chooses among them only later.
        other = self.make_wav_folder()
        other.add("TUNEKITE_FPGA.reu", b"not an image\n")
        self.sox_wav(other, "a.wav")
        result = self.answered(["a.wav"], other)
        self.assertEqual((result.returncode, result.stderr.decode()), (REFUSED, (
            "tunekite-packwerk: cannot write the image TUNEKITE_FPGA.reu: a file that is no image of this "
            "program has that name; rename or remove it first, or give -o another name\n")))
        self.assertEqual(saved.new_files() + other.new_files(), [])

    def test_a_file_saved_under_the_name_during_the_dialogue_stays(self):
        for moved_away in (False, True):
            with self.subTest(moved_away=moved_away):
                tracks = self.one_track()
                folder = self.make_wav_folder()
                paths = self.add_tracks(folder, tracks)
                session = self.start_session(paths, cwd=folder.path)
                session.wait_for(FORMAT_QUESTION)
                folder.add("TUNEKITE_FPGA.reu", b"saved meanwhile\n")
                session.send_text("3")
                text = "\n".join(session.wait_for("Unhandled Error"))
                self.assertIn("Unhandled Error #75", text)
                self.assertIn("Datei schliessen:", text)
                if moved_away:
                    os.remove(folder.file("TUNEKITE_FPGA.reu"))
                    del folder.inputs["TUNEKITE_FPGA.reu"]
                    session.send_text("J")
                    self.end_at_prompt(session, IMAGE_WRITTEN, restored=True, folder=folder,
                                       new_files=["TUNEKITE_FPGA.reu"])
                    self.assertImage(self.read_image(folder, "TUNEKITE_FPGA.reu"), expected_image(tracks))
                else:
                    session.send_text("N")
                    self.assertEqual(session.wait_exit(), NOT_CONTINUED)
                    self.assertTerminalRestored(session)
                    self.assertIn("a file that is no image of this program has that name", session.stderr_text())
                    self.assertEqual(folder.new_files(), [])

    def test_the_end_screen_names_the_image_as_it_names_the_tracks(self):
        tracks = self.one_track()
        folder = self.make_wav_folder()
        paths = self.add_tracks(folder, tracks)
        piped = self.run_piped("3x", ["-o", "\u00dcbung.reu", *paths], folder.path)
        self.assertEqual(piped.returncode, IMAGE_WRITTEN, piped.stderr)
        self.assertIn("\nDie Datei \u00dcbung.reu\n", piped.stdout.decode("utf-8"))
        session = self.start_session(["-o", "\u00dcbung.reu", *paths], cwd=folder.path)
        session.wait_for(FORMAT_QUESTION)
        session.send_text("3")
        lines = self.end_at_prompt(session, IMAGE_WRITTEN, restored=True)
        self.assertIn("Die Datei \u00dcbung.reu", lines)


UNPRIVILEGED = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


def unprivileged_prefix():
    """What runs the converter without the power to ignore permissions, or None."""
    if os.geteuid() != 0:
        return []
    if shutil.which("setpriv") is None:
        return None
    probe = subprocess.run(UNPRIVILEGED + ["true"], capture_output=True)
    return UNPRIVILEGED if probe.returncode == 0 else None


class UnwritableFolders(OutputTestCase):
    def test_a_read_only_folder_is_reported_and_no_leaves_nothing(self):
        prefix = unprivileged_prefix()
        if prefix is None:
            self.skipTest("no way to run the converter without root's rights")
        tracks = self.one_track()
        folder = self.make_wav_folder()
        paths = self.add_tracks(folder, tracks)
        # Writable when the run starts, locked while the format menu waits: a folder
        # locked before is refused before the dialogue.
        os.chmod(folder.path, 0o777)
        session = self.start_session(paths, cwd=folder.path, prefix=prefix)
        session.wait_for(FORMAT_QUESTION)
        os.chmod(folder.path, 0o555)
        session.send_text("3")
        text = "\n".join(session.wait_for("Unhandled Error"))
        self.assertIn("Unhandled Error #70", text)
        self.assertIn("Permission denied", text)
        session.send_text("N")
        self.assertEqual(session.wait_exit(), NOT_CONTINUED)
        self.assertTerminalRestored(session)
        self.assertEqual(folder.new_files(), [])


class FullFileSystem(OutputTestCase):
    # Room for the image when the run starts; the filler, written while the
    # format menu waits, leaves what a 4 MiB file system would.
    FILLER_SIZE = 20 * 1024 * 1024
    MOUNT_SIZE = 4 * 1024 * 1024 + FILLER_SIZE
    TRACK_SIZE = 1_300_000

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        mount_point = tempfile.mkdtemp(prefix="packwerk-full-")
        self.addCleanup(os.rmdir, mount_point)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % self.MOUNT_SIZE, "tmpfs", mount_point],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: %s" % mounted.stderr.decode(errors="replace").strip())
        self.addCleanup(unmount, mount_point)
        self.folder = self.make_wav_folder(parent=mount_point)
        self.paths = [self.folder.add(name, wav_bytes(pattern(self.TRACK_SIZE, seed), rate=11728))
                      for seed, name in enumerate(["a.wav", "b.wav"])]
        self.filler = os.path.join(mount_point, "filler")
        self.addCleanup(lambda: os.path.exists(self.filler) and os.remove(self.filler))
        # Room for the first track's data, not for the second's, once filled.
        free = os.statvfs(self.folder.path)
        room = free.f_bavail * free.f_frsize - self.FILLER_SIZE
        self.assertTrue(self.TRACK_SIZE + DATA_START < room < 2 * self.TRACK_SIZE, room)

    def start_and_wait_for_report(self):
        # Started outside the small file system, so that nothing keeps it busy.
        session = self.start_session(self.paths)
        session.wait_for(FORMAT_QUESTION)
        with open(self.filler, "wb") as f:
            f.write(b"\xA5" * self.FILLER_SIZE)
        session.send_text("3")
        return session, session.wait_for("Unhandled Error", timeout=60)

    def assertWriteFailure(self, lines):
        text = "\n".join(lines)
        self.assertIn("Unhandled Error #75", text)
        self.assertIn("Path/File access error", text)

    def test_no_ends_the_run_and_leaves_no_file(self):
        session, lines = self.start_and_wait_for_report()
        self.assertWriteFailure(lines)
        session.send_text("N")
        self.assertEqual(session.wait_exit(), NOT_CONTINUED)
        self.assertTerminalRestored(session)
        self.assertEqual(self.folder.new_files(), [], "no image and no temporary file")

    def test_yes_goes_on_and_ends_saying_the_file_was_not_written(self):
        session, lines = self.start_and_wait_for_report()
        reports = 0
        while PROMPT not in lines:
            self.assertWriteFailure(lines)
            reports += 1
            self.assertLess(reports, 10, "the reports do not stop")
            session.send_text("J")
            session.wait_until(lambda: session.screen_lines() != lines, "an answered report to go")
            lines = self.wait_for_any(session, ("Unhandled Error", PROMPT), timeout=60)
        # One fault, one report: nothing more is tried on the lost image.
        self.assertEqual(reports, 1, "the one fault must be reported once")
        said = lines.index("Die Datei TUNEKITE_FPGA.reu")
        # The track's progress stops where the file system ran full.
        stopped = re.fullmatch(r"konvertiere Track 2 \.\.\.  (\d+) Bytes konvertiert", lines[said - 2])
        self.assertIsNotNone(stopped, lines[said - 2])
        self.assertLess(int(stopped.group(1)), 1300000)
        self.assertEqual(lines[said - 1:said + 2], ["", "Die Datei TUNEKITE_FPGA.reu", "konnte nicht geschrieben werden."])
        self.assertNotIn("Konvertieren beendet.", lines)
        self.end_at_prompt(session, NOT_CONTINUED)
        self.assertEqual(self.folder.new_files(), [], "no image and no temporary file")


class StandardOutputAndKeys(OutputTestCase):
    """What reaches standard output, key scripts from either system, and names
    with several dots."""

    NO_ROOM = "tunekite-packwerk: cannot write to standard output: No space left on device\n"

    def run_to_full_device(self, arguments, keys=b"", cwd=None):
        """The program with its standard output on /dev/full, which takes nothing."""
        with open("/dev/full", "wb") as full:
            result = subprocess.run([self.binary, *arguments], input=keys, stdout=full, stderr=subprocess.PIPE,
                                    cwd=cwd, env=scripted_environment(), timeout=60)
        self.assertNoSanitizerReport(result.stderr)
        return result

    def test_text_that_does_not_reach_standard_output_ends_with_status_4(self):
        for option in ("--help", "--version"):
            with self.subTest(option):
                result = self.run_to_full_device([option])
                self.assertEqual(result.returncode, UNEXPECTED_FAILURE)
                self.assertEqual(result.stderr.decode("utf-8"), self.NO_ROOM)

        # The image of a dialogue whose final screen is lost stays.
        folder = self.make_wav_folder()
        paths = self.add_tracks(folder, self.one_track())
        result = self.run_to_full_device(paths, keys=b"3", cwd=folder.path)
        self.assertEqual(result.returncode, UNEXPECTED_FAILURE)
        self.assertEqual(result.stderr.decode("utf-8"), self.NO_ROOM + image_line(folder.file("TUNEKITE_FPGA.reu")))
        self.assertEqual(folder.new_files(), ["TUNEKITE_FPGA.reu"])
        self.assertListedImage(folder.file("TUNEKITE_FPGA.reu"), 1, bits=[8], rates=[11728])

    def test_cr_lf_in_piped_keys_is_one_enter(self):
        # Two tracks that can switch: Down, Left (track 2 to 4 bits), Enter, format 1;
        # a script written on Windows ends its Enter lines in CR LF.
        tracks = [Track("a.wav", wav_bytes(pattern(5000, 1)), 7819), Track("b.wav", wav_bytes(pattern(7000, 2)), 7819)]
        folder = self.make_wav_folder()
        paths = self.add_tracks(folder, tracks)
        results = []
        for keys in ("\\033[B\\033[D\\r1", "\\033[B\\033[D\\r\\n1\\r\\n"):
            with self.subTest(keys):
                result = self.run_piped(keys, paths, folder.path)
                self.assertNoSanitizerReport(result.stderr)
                self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
                image = self.read_image(folder, "TUNEKITE_6581.reu")
                os.unlink(folder.file("TUNEKITE_6581.reu"))
                results.append((result.stdout, image))
        self.assertTrue(results[0] == results[1], "CR LF gave another run than CR")

    def test_a_name_with_several_dots_keeps_them_up_to_its_last(self):
        names = ["01 Song Nr.01.wav", "02 Song Nr.02.wav", "04 Drums.Loop.v2.wav"]
        tracks = [Track(name, wav_bytes(pattern(3001, number)), 7819) for number, name in enumerate(names, 1)]
        folder = self.make_wav_folder()
        paths = self.add_tracks(folder, tracks)
        result = self.run_piped("\\r1", paths, folder.path)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
        self.assertListedImage(folder.file("TUNEKITE_6581.reu"), 3, names=["Song Nr.01", "Song Nr.02", "Drums.Loop.v2"])

    def test_a_kept_copy_keeps_the_dots_of_its_name_and_ends_in_its_pad_byte(self):
        folder = self.make_wav_folder()
        # One second of 16-bit audio at 8000 Hz: 7,819 frames at 7819 Hz, an odd count.
        samples = b"".join(struct.pack("<h", (i * 97) % 20000 - 10000) for i in range(8000))
        buffer = io.BytesIO()
        with wave.open(buffer, "wb") as writer:
            writer.setnchannels(1)
            writer.setsampwidth(2)
            writer.setframerate(8000)
            writer.writeframes(samples)
        source = buffer.getvalue()
        path = folder.add("04 Drums.Loop.v2.wav", source)
        keep = tempfile.mkdtemp(prefix="packwerk-keep-", dir="/tmp")
        self.addCleanup(shutil.rmtree, keep, True)
        result = self.run_scripted(["--prepare", "--rate", "7819", "--keep", keep, path], keys=b"\r1",
                                   cwd=folder.path)
        self.assertNoSanitizerReport(result.stderr)
        self.assertEqual(result.returncode, IMAGE_WRITTEN, result.stderr)
        self.assertEqual(os.listdir(keep), ["04 Drums.Loop.v2_7819.wav"])
        kept = os.path.join(keep, "04 Drums.Loop.v2_7819.wav")
        with wave.open(kept, "rb") as w:
            self.assertEqual((w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes()),
                             (7819, 1, 1, 7819))
        with open(kept, "rb") as f:
            data = f.read()
        self.assertEqual(struct.unpack("<I", data[40:44])[0], 7819)
        self.assertEqual(len(data), 44 + 7819 + 1)
        self.assertEqual(data[-1], 0)
        self.assertEqual(struct.unpack("<I", data[4:8])[0], len(data) - 8)


if __name__ == "__main__":
    unittest.main()
