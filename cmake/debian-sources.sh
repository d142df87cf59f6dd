#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes `apt-get source` work on this machine: for every Debian archive that apt
# installs binary packages from and that has no source entry yet, a source entry
# for the same URIs, suites and components is added, and the package lists are
# refreshed when they hold no sources. Nothing changes on a machine that already
# has them, so the Windows dependencies can call this before every fetch.
set -euo pipefail

probe=${1:-libsndfile}
added=/etc/apt/sources.list.d/packwerk-deb-src

has_source_entries() {
  # shellcheck disable=SC2016 # apt's own format fields
  apt-get indextargets --format '$(CREATED_BY)' | grep -qx Sources
}

if ! has_source_entries; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "debian-sources: apt has no deb-src entries, and adding them needs root" >&2
    exit 1
  fi
  echo "debian-sources: apt-get source needs deb-src entries; adding one for each deb entry in" \
    "/etc/apt/sources.list.d/packwerk-deb-src.*, then running apt-get update"
  shopt -s nullglob
  # deb822 files: each stanza of type deb, once more as deb-src.
  stanzas=$(awk '
    BEGIN { RS = ""; FS = "\n" }
    {
      types = ""; body = ""
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^#/) continue
        if ($i ~ /^Types:/) { types = $i; continue }
        body = body $i "\n"
      }
      if (types ~ /[: ]deb( |$)/ && types !~ /deb-src/ && body !~ /Enabled: *no/)
        printf "Types: deb-src\n%s\n", body
    }' /etc/apt/sources.list.d/*.sources)
  # One-line files: each deb line, once more as deb-src.
  lines=$(sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true)
  if [[ -z $stanzas && -z $lines ]]; then
    echo "debian-sources: found no deb entries to add deb-src entries for" >&2
    exit 1
  fi
  if [[ -n $stanzas ]]; then printf '%s\n' "$stanzas" >"$added.sources"; fi
  if [[ -n $lines ]]; then printf '%s\n' "$lines" >"$added.list"; fi
  echo "debian-sources: added deb-src entries in $added.*"
fi

if [[ -z $(apt-cache showsrc --only-source "$probe" 2>/dev/null) ]]; then
  echo "debian-sources: apt knows no source of $probe yet; running apt-get update"
  apt-get update -q
fi
