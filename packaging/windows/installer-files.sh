#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the installer's file list for the staged release folder STAGE to
# standard output: `File` lines under INSTALL_FILES and, for the uninstaller,
# a `Delete` for each of those files and an `RMDir` for each folder, deepest
# first, so that it takes away exactly what was installed.
set -eu
stage=$(cd "$1" && pwd)
cd "$stage"
# makensis takes a source path as it is, but reads `$` in an installed one as
# a variable; the release's names hold neither `$` nor quotes.
if find "$stage" -name '*[$"]*' | grep -q .; then
  echo "installer-files.sh: a name in $stage holds \$ or a quote" >&2
  exit 1
fi
windows() { sed -e 's|^\./||' -e 's|/|\\|g'; }

echo '!ifdef INSTALL_FILES'
find . -type d | LC_ALL=C sort | while IFS= read -r folder; do
  files=$(find "$folder" -maxdepth 1 -type f | LC_ALL=C sort)
  [ -n "$files" ] || continue
  if [ "$folder" = . ]; then echo 'SetOutPath "$INSTDIR"'
  else printf 'SetOutPath "$INSTDIR\\%s"\n' "$(printf '%s\n' "$folder" | windows)"; fi
  printf '%s\n' "$files" | sed 's|^\./||' | while IFS= read -r file; do
    printf 'File "%s/%s"\n' "$stage" "$file"
  done
done
echo '!else'
find . -type f | LC_ALL=C sort | windows | while IFS= read -r file; do
  printf 'Delete "$INSTDIR\\%s"\n' "$file"
done
find . -mindepth 1 -type d | LC_ALL=C sort -r | windows | while IFS= read -r folder; do
  printf 'RMDir "$INSTDIR\\%s"\n' "$folder"
done
echo '!endif'
