#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Configures a build folder with CMake when it is not configured as asked, and
# leaves it alone (quickly) when it is. Called by the Makefile's targets:
#   [CC=.. CXX=.. CXXFLAGS=.. LDFLAGS=..] sh tools/configure-once.sh FOLDER [CMAKE OPTIONS...]
#
# - A folder without CMake's Makefile never finished configuring (a failed
#   configure leaves a cache behind but no Makefile): it starts afresh.
# - CMake takes the compilers and the flags from the environment only when a
#   folder is first configured. When the compiler (its path or its version) or
#   those flags differ from the ones the folder was made with, kept in
#   FOLDER/configured-with, the cache is thrown away and the folder made anew
#   (its objects are built again).
# - Each -DNAME=VALUE option that the cache does not hold with that value is
#   given to CMake again; the objects whose flags stay the same are kept. An
#   option a target leaves out keeps the value the folder has (so `make` after
#   `make test` keeps -Werror instead of building everything again without it).
set -eu
folder=$1
shift

# The compiler as the path it resolves to and the version it reports, so that a
# changed alternative or an upgrade counts as a change.
compiler() {
  path=$(command -v "$1" 2>/dev/null) || { echo "$1 (not found)"; return; }
  echo "$(readlink -f "$path") $("$path" --version 2>/dev/null | head -n 1)"
}
setup="CC=$(compiler "${CC:-cc}")
CXX=$(compiler "${CXX:-c++}")
CFLAGS=${CFLAGS:-}
CXXFLAGS=${CXXFLAGS:-}
CPPFLAGS=${CPPFLAGS:-}
LDFLAGS=${LDFLAGS:-}"
stamp="$folder/configured-with"
cache="$folder/CMakeCache.txt"

# A folder configured without this script (by hand, or before it kept the
# stamp) is taken with the setup it has.
if [ -f "$folder/Makefile" ] && [ ! -f "$stamp" ]; then
  printf '%s\n' "$setup" >"$stamp"
fi

if [ -f "$folder/Makefile" ] && [ "$(cat "$stamp")" = "$setup" ]; then
  for option in "$@"; do
    case $option in
      -D*=*)
        assignment=${option#-D}
        name=${assignment%%=*}
        name=${name%%:*}
        value=${assignment#*=}
        if [ "$(sed -n "s/^$name:[A-Z]*=//p" "$cache")" != "$value" ]; then
          # Failed, the folder must not pass for configured the next time.
          cmake -S . -B "$folder" "$@" || { rm -f "$folder/Makefile"; exit 1; }
          exit 0
        fi
        ;;
    esac
  done
  exit 0
fi

rm -rf "$cache" "$folder/CMakeFiles" "$folder/Makefile" "$stamp"
cmake -S . -B "$folder" "$@"
printf '%s\n' "$setup" >"$stamp"
