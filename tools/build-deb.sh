#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a Release build folder: stages the install
# under /usr, adds the documentation Debian asks for, takes the dependencies
# from what the binary really links (dpkg-shlibdeps) and the libraries it
# loads itself, and checks the result with lintian. Usage: build-deb.sh BUILD_DIR OUT_DIR
set -eu
build=$1
out=$2
source_root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
package=tunekite-packwerk
deb="$out/${package}_${version}_${arch}.deb"
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
# Staged where dpkg-shlibdeps expects a package's files: debian/PACKAGE of a source tree.
root="$stage/src/debian/$package"

DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null
# What dh_strip leaves out as well: the compiler's notes.
strip --remove-section=.comment --remove-section=.note "$root/usr/bin/$package"
mkdir -p "$root/DEBIAN"
doc="$root/usr/share/doc/$package"
mkdir -p "$doc"
gzip -9n "$root/usr/share/man/man1/$package.1"
install -m 644 "$source_root/packaging/debian/copyright" "$doc/copyright"
# A native package's changelog is read as a Debian changelog: CHANGELOG.md's
# releases ("## VERSION (DATE)") and their items ("- ...") in that form. What is
# not released yet ("## Unreleased", no date) belongs to no version: left out.
awk -v package="$package" -v maintainer="$(sed -n 's/^Maintainer: //p' "$source_root/packaging/debian/control.in")" '
  function close_entry() { if (date != "") printf "\n -- %s  %s\n\n", maintainer, date }
  /^## / { close_entry(); version = $2; date = $3; gsub(/[()]/, "", date)
           if (date == "") { skipping = 1; next }
           skipping = 0
           cmd = "date -R -u -d " date; cmd | getline date; close(cmd)
           printf "%s (%s) unstable; urgency=medium\n\n", package, version; next }
  skipping { next }
  /^- / { item = substr($0, 3); first = 1
          while (length(item) > 74) { cut = 74; while (cut > 0 && substr(item, cut, 1) != " ") cut--
                                      if (cut == 0) cut = 74
                                      printf "%s%s\n", (first ? "  * " : "    "), substr(item, 1, cut - 1)
                                      item = substr(item, cut + 1); first = 0 }
          printf "%s%s\n", (first ? "  * " : "    "), item }
  END { close_entry() }' "$source_root/CHANGELOG.md" | gzip -9n >"$doc/changelog.gz"

# dpkg-shlibdeps reads the package's name from a control file of a source tree.
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$stage/src/debian/control"
depends=$(cd "$stage/src" && dpkg-shlibdeps -O "debian/$package/usr/bin/$package" | sed -n 's/^shlibs:Depends=//p')
# FFmpeg's libraries and libsoxr are loaded at run time, which dpkg-shlibdeps
# cannot see; the launcher's main action (--prepare) needs them, so an install
# without them is a broken one.
depends="$depends, libavformat59, libavcodec59, libavutil57, libsoxr0"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)

sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  "$source_root/packaging/debian/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -exec md5sum {} + | sort -k 2) >"$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 755 {} +
find "$root/usr/share" -type f -exec chmod 644 {} +
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
