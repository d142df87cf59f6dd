#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the hand-made seed corpus of the fuzz targets into fuzz/corpus/.

The seeds are the header cases of the intake tests, the headers real tools
write, and a few typical runs. Inputs the fuzzers found are kept in the same
folders under names of their own; this script leaves those alone.
"""

import pathlib
import struct

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"

PAL_RATES = (15638, 11728, 7819, 5864)
NTSC_RATES = (15734, 7867)


def wave(rate=7819, channels=1, bits=8, format_tag=1, fmt_size=16, samples=b"\x80\x90\xa0\xb0",
         data_size=None, before=b"", riff=b"RIFF"):
    """A wave file: RIFF header, fmt chunk, optional chunks, data chunk."""
    fmt = struct.pack("<HHIIHH", format_tag, channels, rate, rate * channels * bits // 8,
                      channels * bits // 8, bits)
    fmt += b"\0" * (fmt_size - 16)
    size = len(samples) if data_size is None else data_size
    body = b"WAVEfmt " + struct.pack("<I", fmt_size) + fmt + before + b"data" + struct.pack("<I", size) + samples
    return riff + struct.pack("<I", len(body)) + body


def chunk(tag, content, size=None):
    return tag + struct.pack("<I", len(content) if size is None else size) + content


# The starts of real tools' output, as in tests/wav/tool_headers_test.cpp.
TOOL_HEADERS = {
    "python_wave_mono_7819": wave(7819, samples=bytes(range(0x80, 0x94))),
    "python_wave_stereo_11728": wave(11728, channels=2, samples=bytes(range(0x80, 0x94))),
    "ffmpeg_mono_7819": wave(7819, before=chunk(b"LIST", b"INFOISFT" + struct.pack("<I", 14) + b"Lavf59.27.100\0"),
                             samples=bytes([0x80, 0x85, 0x8a, 0x8d])),
    "ffmpeg_pipe_mono_5864": bytearray(
        wave(5864, before=chunk(b"LIST", b"INFOISFT" + struct.pack("<I", 14) + b"Lavf59.27.100\0"),
             samples=bytes([0x80, 0x87, 0x8c, 0x8f]), data_size=0xFFFFFFFF)),
    "sox_mono_7867": wave(7867, samples=bytes([0x82, 0x9f, 0xba, 0xce])),
    "sox_stereo_5864": wave(5864, channels=2, samples=bytes([0x84, 0x84, 0xa8, 0xa8])),
}
TOOL_HEADERS["ffmpeg_pipe_mono_5864"][4:8] = b"\xff\xff\xff\xff"
# sox to a pipe: the largest multiple of 4096 below 2 GiB as the data size.
TOOL_HEADERS["sox_pipe_mono_7819"] = bytearray(wave(7819, samples=bytes([0x83, 0x9e, 0xba, 0xce]),
                                                    data_size=0x7FFFF000))
TOOL_HEADERS["sox_pipe_mono_7819"][4:8] = struct.pack("<I", 0x7FFFF024)
TOOL_HEADERS["sox_pipe_mono_7819"] = bytes(TOOL_HEADERS["sox_pipe_mono_7819"])
TOOL_HEADERS["ffmpeg_pipe_mono_5864"] = bytes(TOOL_HEADERS["ffmpeg_pipe_mono_5864"])


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def wav_check_seeds():
    # control byte (track, NTSC start, failing reads), gap in KiB, split, file
    def seed(name, data, control=0, gap=0, split=0):
        write("wav_check", name, bytes([control, gap, split]) + data)

    for rate in PAL_RATES + NTSC_RATES:
        seed(f"mono_{rate}", wave(rate))
    seed("stereo_11728", wave(11728, channels=2))
    seed("stereo_15638_refused", wave(15638, channels=2))
    seed("stereo_15734_refused", wave(15734, channels=2))
    seed("track2_pal_rate_in_ntsc_run", wave(7819), control=0x11)
    seed("track3_ntsc_rate_in_pal_run", wave(7867), control=0x02)
    seed("zero_channels", wave(7819, channels=0))
    seed("three_channels", wave(7819, channels=3))
    seed("float_format", wave(7819, format_tag=3, bits=32))
    seed("sixteen_bits", wave(7819, bits=16))
    seed("fmt_size_18", wave(7819, fmt_size=18))
    seed("rifx", wave(7819, riff=b"RIFX"))
    seed("no_data_chunk", wave(7819)[:36] + chunk(b"fact", b"\0\0\0\0"))
    seed("odd_chunk_before_data", wave(7819, before=chunk(b"note", b"abc") + b"\0"))
    seed("huge_data_claim", wave(11728, data_size=0x80000000))
    seed("empty", b"")
    for name, data in TOOL_HEADERS.items():
        seed(name, data)
    # A JUNK chunk of 60416 bytes: the data chunk header lies past the buffer.
    header = wave(7819)[:36]
    seed("junk_past_buffer", header + chunk(b"JUNK", b"", size=59 * 1024) + b"data" + struct.pack("<I", 4) + b"\x80" * 4,
         gap=59, split=44)
    seed("junk_past_buffer_failing_read", header + chunk(b"JUNK", b"", size=59 * 1024) + b"data" +
         struct.pack("<I", 4) + b"\x80" * 4, control=0x20, gap=59, split=44)
    # The data chunk header straddles the buffer's end: it starts at 49996.
    straddle = 49996 - 44
    seed("data_header_across_buffer_end",
         header + chunk(b"JUNK", b"", size=straddle) + b"\x55" * (straddle - 48 * 1024) + b"data" +
         struct.pack("<I", 2) + b"\x80\x80", gap=48, split=44)


def drop_list_seeds():
    # control byte (bit 0: Windows folder separators), then the arguments cut at NUL
    posix, windows = b"\0", b"\1"
    lists = {
        "two_drives": windows + b"C:\\a\\x.wav\0D:\\b\\y.wav",
        "spaces_in_folder": posix + b"/My Music/01 Song.wav",
        "track_number_prefixes": posix + b"/x/12 Intro.wav\0/x/13 Outro.wav",
        "one_digit_prefix": posix + b"/x/1 A.wav",
        "blank_before_dot": posix + b"/a/01 .wav",
        "no_name": posix + b"/a/.wav",
        "two_dots": posix + b"/x/a.b.wav",
        "dot_in_folder": posix + b"/my.folder/song one.wav",
        "hidden_folder": posix + b"/home/k/.samples/a.wav\0/home/k/.samples/b.wav",
        "dot_slash": posix + b"./a.wav\0../b.wav",
        "folder_only": windows + b"C:\\Music",
        "trailing_space": posix + b"/x/a.wav ",
        "drive_relative": windows + b"C:a.wav\0C:/x/b.wav",
        "relative": posix + b"a.wav\0b.wav",
        "empty_arguments": posix + b"\0/a/x.wav\0\0",
        "long_name": posix + b"/x/01 A name far longer than twenty-nine characters.wav",
        "utf8_names": posix + "/m/Äpfel Übung.wav\0/m/Ωmega.wav\0/m/日本.wav".encode(),
        "long_utf8_name": posix + ("/m/" + "ü" * 30 + ".wav").encode(),
        "invalid_utf8": posix + b"/m/\xe4pfel.wav\0/m/a\xe2\x82.wav\0/m/\xc0\xaf.wav",
        "sixteen_paths": posix + b"\0".join(b"/x/t%02d.wav" % i for i in range(1, 17)),
    }
    for name, arguments in lists.items():
        write("drop_list", name, arguments)


def console_seeds():
    CLEAR, MOVE, FG, PRINT, END, TAB, POLL, PRESENT, ENDRUN, REPORT, KEY, SINGLE, DOUBLE, INTEGER, TITLE = range(15)

    def item(text):
        return bytes([PRINT, len(text)]) + text

    def single(value):
        return bytes([SINGLE]) + struct.pack("<f", value)

    def double(value):
        return bytes([DOUBLE]) + struct.pack("<d", value)

    def integer(value):
        return bytes([INTEGER]) + struct.pack("<i", value)

    write("console", "print_and_wrap",
          b"\0" + item(b"x" * 79) + item(b"yz") + item(b"w" * 80) + item(b"after wrap") + bytes([END]) +
          item(b"q" * 200) + bytes([TAB, 65]) + item(b"--------") + bytes([END, PRESENT]))
    write("console", "scroll_region",
          b"\0" + b"".join(item(b"line %02d" % i) + bytes([END]) for i in range(30)) + bytes([MOVE, 25, 1]) +
          item(b"bottom") + bytes([END, ENDRUN, 0]))
    write("console", "numbers",
          b"\0" + b"".join(single(v) for v in (0.5, -0.25, 15638.0, 1e7, 1234567.0, 1.5e-9, 3.4028235e38, -1e-45)) +
          b"".join(double(v) for v in (0.1, 1 / 3, 1e16, 123456789012345.0, 5e-324, -2.5e-17, 8388.5)) +
          b"".join(integer(v) for v in (0, -1, 2147483647, -2147483648, 16776512)) + bytes([END]))
    write("console", "misuse_answered_yes",
          b"\0" + bytes([MOVE, 0, 1, MOVE, 26, 81, FG, 32, FG, 12, TAB, 0, TAB, 81]) + item(b"warning") +
          bytes([REPORT, 53, 4]) + b"/x/a" + bytes([KEY, 1, ord("1"), POLL, POLL]))
    write("console", "misuse_answered_no", b"\1" + bytes([MOVE, 0x80, 0x7F]) + item(b"never"))
    write("console", "keys_and_prompt",
          b"\0" + bytes([TITLE, 5]) + b"title" + bytes([KEY, 2, 0, ord("H"), KEY, 0, POLL, POLL, KEY, 1, 13, ENDRUN, 3]))


def run_converter_seeds():
    sep = b"#~#~"
    down, up, left, enter = b"\0P", b"\0H", b"\0K", b"\r"

    def seed(name, command_line, files, keys=b"", control=0, write_units=0):
        write("run_converter", name, bytes([control, write_units]) + sep.join([command_line, *files, keys]))

    mono = wave(7819, samples=bytes(range(0x70, 0xA0)))
    mono_odd = wave(7819, samples=bytes(range(0x60, 0x7F)))
    stereo = wave(11728, channels=2, samples=bytes(range(0x40, 0x80)))
    seed("typical", b"/m/01 Intro.wav\0/m/Outro.wav", [mono, mono_odd], down + left + enter + b"1x")
    seed("stereo_each_track", b"/m/a.wav\0/m/b.wav\0/m/c.wav", [mono_odd, stereo, wave(15638)],
         enter + b"6" + b"13" + b"42" + b"3" + b"x")
    seed("mixed_stereo_format", b"/m/a.wav\0/m/s.wav", [mono_odd, stereo], enter + b"5x")
    seed("all_four_bits", b"/m/a.wav", [mono], left + enter + b"x")
    seed("ntsc", b"/n/a.wav\0/n/b.wav", [wave(7867), wave(15734)], up + right_key() + enter + b"2x")
    seed("usage", b"", [], b"x")
    seed("empty_arguments_only", b"\0\0", [], b"x")
    seed("two_folders_utf8", "x.1/Äpfel.wav\0y/b.wav".encode(), [mono, stereo], enter + b"1x")
    seed("ntsc_stereo_refused", b"/n/a.wav\0/n/b.wav", [wave(7867), wave(15734, channels=2)], b"x")
    seed("fourteen_tracks", b"\0".join(b"/t/%02d t.wav" % i for i in range(1, 16)),
         [wave(5864, channels=1 + i % 2, samples=bytes(range(i + 1))) for i in range(14)],
         down + left + up + up + left + enter + b"4x")
    seed("refused_sixteen_bits", b"/m/a.wav\0/m/b.wav", [mono, wave(7819, bits=16)], b"x")
    seed("missing_file_go_on", b"/m/a.wav\0/m/gone.wav", [mono], b"x")
    seed("missing_file_answered_no", b"/m/a.wav\0/m/gone.wav", [mono], b"x", control=0x01)
    # Claims exactly the room for samples: the one track ends at the image's last byte.
    seed("full_image", b"/m/full.wav", [wave(11728, data_size=16_776_512)], b"1x")
    seed("too_long", b"/m/a.wav", [wave(11728, data_size=17_000_000)], b"x")
    seed("ffmpeg_pipe_header", b"/m/a.wav", [TOOL_HEADERS["ffmpeg_pipe_mono_5864"]], b"x")
    seed("keys_end_in_editor", b"/m/a.wav", [mono], down + down)
    seed("keys_end_in_menu", b"/m/a.wav\0/m/b.wav", [stereo, stereo], enter + b"9\xff")
    seed("image_creation_fails", b"/m/a.wav", [stereo], enter + b"1x", control=0x02)
    seed("image_write_fails", b"/m/a.wav", [stereo], enter + b"3x", control=0x04, write_units=0)
    seed("file_truncated_after_check", b"/m/a.wav", [wave(11728, samples=bytes(range(200)))], b"1x",
         control=0x08)
    seed("file_deleted_after_check", b"/m/a.wav", [stereo], b"1x", control=0x10)


def right_key():
    return b"\0M"


if __name__ == "__main__":
    wav_check_seeds()
    drop_list_seeds()
    console_seeds()
    run_converter_seeds()
