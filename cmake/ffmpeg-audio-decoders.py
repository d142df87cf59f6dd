#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints FFmpeg's own audio decoders, comma-separated, for its configure's
--enable-decoder (cmake/windows-deps.sh):

    cmake/ffmpeg-audio-decoders.py FFMPEG_SOURCE

configure lists decoders by name alone, and libavcodec/allcodecs.c keeps a few
audio ones (8SVX, DV audio, Speex, SMPTE 302M, comfort noise) among the video
ones, so each decoder's media type is read from where libavcodec sets it: the
decoder's own definition, or else the descriptor of the codec it decodes. The
decoders of external libraries (lib*) and of other systems' frameworks, which
the Windows program does not link, are left out.
"""

import glob
import os
import re
import subprocess
import sys

EXTERNAL = re.compile(r"^lib|_(at|cuvid|qsv|mediacodec|mmal|rkmpp|v4l2m2m|crystalhd|mf)$")


def main():
    source = os.path.abspath(sys.argv[1])
    with open(os.path.join(source, "libavcodec", "codec_desc.c"), encoding="utf-8") as f:
        descriptors = f.read()
    type_of_id, type_of_name = {}, {}
    for match in re.finditer(r'\.id\s*=\s*AV_CODEC_ID_(\w+),\s*\.type\s*=\s*AVMEDIA_TYPE_(\w+),'
                             r'\s*\.name\s*=\s*"([^"]+)"', descriptors):
        codec_id, media, name = match.groups()
        type_of_id[codec_id] = media
        type_of_name[name] = media
    if not type_of_id:
        sys.exit("ffmpeg-audio-decoders: found no codec descriptors in libavcodec/codec_desc.c")

    defined = {}
    for path in glob.glob(os.path.join(source, "libavcodec", "**", "*.c"), recursive=True):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for match in re.finditer(r"FFCodec\s+ff_(\w+)_decoder\s*=\s*\{(.*?)\n\};", text, re.S):
            media = re.search(r"\.p\.type\s*=\s*AVMEDIA_TYPE_(\w+)", match.group(2))
            codec_id = re.search(r"\.p\.id\s*=\s*AV_CODEC_ID_(\w+)", match.group(2))
            defined[match.group(1)] = media.group(1) if media else type_of_id.get(
                codec_id.group(1) if codec_id else None)

    listed = subprocess.run([os.path.join(source, "configure"), "--list-decoders"], cwd=source,
                            capture_output=True, text=True, check=True).stdout.split()
    audio, unknown = [], []
    for name in listed:
        if EXTERNAL.search(name):
            continue
        # Decoders made by macros (PCM, ADPCM...) are named as their codec.
        media = defined.get(name) or type_of_name.get(name)
        if media is None:
            unknown.append(name)
        elif media == "AUDIO":
            audio.append(name)
    if unknown:
        sys.exit(f"ffmpeg-audio-decoders: no media type found for {', '.join(unknown)}")
    print(",".join(sorted(audio)))


if __name__ == "__main__":
    main()
