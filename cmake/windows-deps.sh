#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds one library of the Windows build, from Debian's source package,
# as a static library installed into PREFIX:
#   cmake/windows-deps.sh PREFIX PACKAGE [licences]
# PACKAGE is the Debian source package: ffmpeg, libebur128 and libsoxr, which the
# program links, or libogg, flac, libvorbis, opus and libsndfile, with which the
# unit tests write the audio files they decode. Libraries it needs must already
# be in PREFIX. The source is fetched once into PREFIX/src and kept; the build
# starts from an empty folder every time, so a run that failed or was stopped
# leaves nothing the next run trips over. With `licences`, nothing is built:
# only the licences of the source already fetched are kept (keep_licences), for
# libraries built before that was done with every build.
set -euo pipefail

prefix=$1
package=$2
here=$(cd "$(dirname "$0")" && pwd)
toolchain=$here/mingw-w64.cmake
source_dir=$prefix/src/$package
build_dir=$prefix/build/$package
jobs=${JOBS:-$(nproc)}

fetch() {
  [[ -d $source_dir ]] && return
  mkdir -p "$prefix/src"
  # Builds running side by side (make -j) take turns with apt.
  exec {lock}>"$prefix/src/.lock"
  flock "$lock"
  if [[ ! -d $source_dir ]]; then
    # What a stopped download left behind.
    rm -rf "$prefix/src/.$package".*
    "$here/debian-sources.sh" "$package"
    download "$(mktemp -d "$prefix/src/.$package.XXXXXX")"
  fi
  exec {lock}>&-
}

download() {
  local into=$1
  # apt downloads as its own unprivileged user where that user may write.
  if [[ $(id -u) -eq 0 ]] && id _apt >/dev/null 2>&1; then chown _apt "$into"; fi
  if [[ $package == libebur128 ]]; then
    download_checked "$into"
  else
    (cd "$into" && apt-get source -q --only-source "$package" >/dev/null)
  fi
  local unpacked=("$into"/*/)
  if [[ ${#unpacked[@]} -ne 1 ]]; then
    echo "windows-deps: apt-get source $package unpacked ${#unpacked[@]} folders" >&2
    exit 1
  fi
  mv "${unpacked[0]}" "$source_dir"
  rm -rf "$into"
}

# Some mirrors do not serve every file a source package lists: libebur128's
# Debian tarball (packaging only, no patches to its code) is missing from some,
# and apt-get source then stops without unpacking. So here the checks are done
# by hand: the .dsc against apt's signed index, each file fetched against the
# .dsc. With everything there, dpkg-source unpacks it as apt would; with the
# Debian tarball alone missing, the checked upstream tarball is unpacked and
# the Debian copyright and changelog come from the installed runtime package
# of the very same source version (libebur128-1, which the Linux build needs).
download_checked() {
  local into=$1
  local log=$into/apt.log
  (cd "$into" && apt-get source -q -d --only-source "$package") >"$log" 2>&1 || true
  local dsc=("$into"/*.dsc)
  if [[ ${#dsc[@]} -ne 1 || ! -f ${dsc[0]} ]]; then
    unchecked "apt-get source -d $package fetched no .dsc" "$log"
  fi
  local name sum
  name=$(basename "${dsc[0]}")
  sum=$(sha256sum "${dsc[0]}" | cut -d ' ' -f 1)
  if ! apt-cache showsrc --only-source "$package" \
    | awk -v sum="$sum" -v name="$name" '$1 == sum && $3 == name { found = 1 } END { exit !found }'; then
    unchecked "$name has SHA-256 $sum, which apt's index of $package does not list" "$log"
  fi
  awk '/^Checksums-Sha256:/ { listed = 1; next } /^[^ ]/ { listed = 0 }
    listed && NF == 3 { print $1 "  " $3 }' "${dsc[0]}" >"$into/sha256sums"
  if [[ ! -s $into/sha256sums ]]; then
    unchecked "$name lists no SHA-256 checksums" "$log"
  fi
  local missing=() file
  while read -r _ file; do
    [[ -f $into/$file ]] || missing+=("$file")
  done <"$into/sha256sums"
  if ! (cd "$into" && sha256sum --strict --ignore-missing -c sha256sums) >>"$log" 2>&1; then
    unchecked "the files of $package do not match the SHA-256 checksums in $name" "$log"
  fi
  if [[ ${#missing[@]} -eq 0 ]]; then
    dpkg-source -x "${dsc[0]}" "$into/$package" >>"$log" 2>&1 \
      || unchecked "dpkg-source could not unpack $name" "$log"
    return
  fi
  local version upstream installed doc=/usr/share/doc/libebur128-1
  version=$(sed -n 's/^Version: //p' "${dsc[0]}")
  upstream=${version%-*}
  installed=$(dpkg-query -W -f '${source:Version}' libebur128-1 2>/dev/null || true)
  if [[ ${missing[*]} != "${package}_$version.debian.tar.xz" || $installed != "$version" ]]; then
    unchecked "the mirror served no ${missing[*]} of $name, and libebur128-1 $version is not installed" "$log"
  fi
  echo "windows-deps: the mirror has no ${missing[0]}; building $package $version from its checked" \
    "upstream tarball, with Debian's copyright and changelog from libebur128-1" >&2
  mkdir "$into/$package"
  tar -xzf "$into/${package}_$upstream.orig.tar.gz" -C "$into/$package" --strip-components=1
  mkdir "$into/$package/debian"
  cp "$doc/copyright" "$into/$package/debian/copyright"
  gzip -dc "$doc/changelog.Debian.gz" >"$into/$package/debian/changelog"
}

unchecked() {
  echo "windows-deps: $1; what apt and sha256sum said:" >&2
  cat "$2" >&2
  exit 1
}

# Each library builds only what is linked: no programs, tests, examples or
# documents, and no stack protector or fortify checks, which would pull in
# mingw's libssp without saying so in the libraries' pkg-config files.
options() {
  case $package in
    libogg) echo -DINSTALL_DOCS=OFF -DINSTALL_CMAKE_PACKAGE_MODULE=OFF ;;
    flac)
      echo -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
        -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DINSTALL_CMAKE_CONFIG_MODULE=OFF \
        -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF -DWITH_OGG=ON ;;
    libvorbis) echo -DINSTALL_CMAKE_PACKAGE_MODULE=OFF ;;
    opus)
      echo --disable-doc --disable-extra-programs --disable-stack-protector ;;
    # The tests write WAV, AIFF, FLAC and Ogg Vorbis; no MP3.
    libsndfile)
      echo -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF \
        -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF -DINSTALL_MANPAGES=OFF \
        -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DCMAKE_C_FLAGS=-DFLAC__NO_DLL ;;
    libsoxr)
      echo -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF ;;
    # Without sys/queue.h, which Windows lacks, it takes its own copy.
    libebur128) ;;
    # What --prepare reads, as the Linux program reads it with Debian's
    # libavformat: every demuxer and parser and every audio decoder of FFmpeg's
    # own, under the LGPL (no --enable-gpl or version3 parts), and libswresample,
    # which the Opus decoder resamples with. No other library, no network, no
    # protocol (the program hands libavformat its reads), no encoders, muxers,
    # filters or video decoders. Threads of
    # Windows' own: without threads, libavcodec's once-only set-up of its
    # tables is not safe for the program's worker threads.
    ffmpeg)
      echo --disable-autodetect --disable-everything --disable-network --disable-programs \
        --disable-doc --disable-debug --disable-avdevice --disable-avfilter --disable-swscale \
        --disable-postproc --enable-w32threads \
        --enable-demuxers --enable-parsers \
        --enable-decoder="$("$here/ffmpeg-audio-decoders.py" "$source_dir")" ;;
    *)
      echo "windows-deps: no build known for $package" >&2
      exit 1 ;;
  esac
}

build() {
  local flags
  flags=$(options)
  rm -rf "$build_dir"
  case $package in
    opus) build_configured "$flags" ;;
    ffmpeg) build_ffmpeg "$flags" ;;
    *) build_cmake "$flags" ;;
  esac
}

build_cmake() {
  # shellcheck disable=SC2086 # one option per word
  cmake -S "$source_dir" -B "$build_dir" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DPACKWERK_WINDOWS_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -Wno-dev $1 >"$build_dir.log" 2>&1 \
    || fail configure
  cmake --build "$build_dir" -j "$jobs" >>"$build_dir.log" 2>&1 || fail build
  cmake --install "$build_dir" >>"$build_dir.log" 2>&1 || fail install
}

# opus 1.3.1 ships its CMake files without one they include, but with a ready
# configure script.
build_configured() {
  # opus's configure turns on _FORTIFY_SOURCE unless it is defined already.
  local cflags="-O2 -D_FORTIFY_SOURCE=0"
  mkdir -p "$build_dir"
  # shellcheck disable=SC2086 # one option per word
  (cd "$build_dir" && "$source_dir/configure" --host=x86_64-w64-mingw32 \
    CC=x86_64-w64-mingw32-gcc-posix CFLAGS="$cflags" --prefix="$prefix" --disable-shared --enable-static \
    $1) >"$build_dir.log" 2>&1 || fail configure
  make -C "$build_dir" -j "$jobs" >>"$build_dir.log" 2>&1 || fail build
  make -C "$build_dir" install >>"$build_dir.log" 2>&1 || fail install
}

# FFmpeg's configure is its own: it cross-compiles when told the target and
# builds its x86 SIMD code with nasm, as Debian's Linux build does, so that the
# Windows program decodes with the same code.
build_ffmpeg() {
  mkdir -p "$build_dir"
  # shellcheck disable=SC2086 # one option per word
  (cd "$build_dir" && "$source_dir/configure" --prefix="$prefix" --enable-cross-compile \
    --target-os=mingw32 --arch=x86_64 --cross-prefix=x86_64-w64-mingw32- \
    --cc=x86_64-w64-mingw32-gcc-posix --x86asmexe=nasm \
    --enable-static --disable-shared $1) >"$build_dir.log" 2>&1 || fail configure
  # The licence the libraries' files tell (avutil_license()) and the one
  # SOURCES.txt names.
  if ! grep -qx '#define FFMPEG_LICENSE "LGPL version 2.1 or later"' "$build_dir/config.h"; then
    echo "windows-deps: FFmpeg was configured under another licence than the LGPL 2.1+" >&2
    exit 1
  fi
  make -C "$build_dir" -j "$jobs" >>"$build_dir.log" 2>&1 || fail build
  make -C "$build_dir" install >>"$build_dir.log" 2>&1 || fail install
}

fail() {
  echo "windows-deps: $1 of $package failed; the last lines of $build_dir.log:" >&2
  tail -n 30 "$build_dir.log" >&2
  exit 1
}

# libsoxr installs its pkg-config file only outside Windows.
describe_soxr() {
  cat >"$prefix/lib/pkgconfig/soxr.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: $(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version | sed 's/-[^-]*$//')
Libs: -L\${libdir} -lsoxr
Cflags: -I\${includedir}
EOF
}

# The Windows program's package hands on what the licences ask for
# (cmake/package-windows.mk): PREFIX/licences/PACKAGE holds the library's licence
# files and Debian's copyright file, PREFIX/licences/PACKAGE.source the source
# package and the version it was built from, as the .dsc named them.
keep_licences() {
  local into=$prefix/licences/$package changelog=$source_dir/debian/changelog
  rm -rf "$into" "$into.source"
  mkdir -p "$into/debian"
  if [[ $package == ffmpeg ]]; then
    # The GPL texts beside it are for the optional parts left out here.
    cp -t "$into" "$source_dir/LICENSE.md" "$source_dir/COPYING.LGPLv2.1"
  else
    find "$source_dir" -maxdepth 1 -type f \( -name 'COPYING*' -o -name 'LICEN[CS]E*' \) \
      -exec cp -t "$into" {} +
  fi
  cp "$source_dir/debian/copyright" "$into/debian/copyright"
  echo "$(dpkg-parsechangelog -l "$changelog" -S Source) $(dpkg-parsechangelog -l "$changelog" -S Version)" \
    >"$into.source"
}

if [[ ${3:-} == licences ]]; then
  if [[ ! -d $source_dir ]]; then
    echo "windows-deps: the source of $package is gone from $source_dir;" \
      "remove $prefix/stamp/$package to fetch and build it again" >&2
    exit 1
  fi
  keep_licences
  exit 0
fi
mkdir -p "$prefix/build" "$prefix/lib/pkgconfig"
fetch
build
keep_licences
if [[ $package == libsoxr ]]; then describe_soxr; fi
