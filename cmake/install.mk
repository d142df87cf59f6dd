# SPDX-License-Identifier: GPL-3.0-or-later
# `make install` builds the converter if needed and installs it, stripped, with
# its manual page and desktop entry under PREFIX; DESTDIR stages the whole tree
# elsewhere (for packaging), e.g. `make install PREFIX=/usr DESTDIR=/tmp/stage`.
# `make uninstall` removes exactly the files the last `make install` put there,
# as CMake listed them in $(BUILD_DIR)/install_manifest.txt (without DESTDIR, so
# give the same DESTDIR to both), and then the folders that an install created,
# as far as they are empty: the install first stages itself to learn which
# folders it will make, and notes those that are not there yet.
PREFIX ?= /usr/local
DESTDIR ?=
INSTALL_MANIFEST = $(BUILD_DIR)/install_manifest.txt
INSTALL_FOLDERS = $(BUILD_DIR)/install_folders.txt

.PHONY: install uninstall

install: all
	@stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	  DESTDIR="$$stage" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" >/dev/null && \
	  (cd "$$stage" && find . -type d) | sed 's|^\.||' | while IFS= read -r folder; do \
	    if [ -n "$$folder" ] && [ ! -d "$(DESTDIR)$$folder" ]; then printf '%s\n' "$$folder"; fi; \
	  done >> $(INSTALL_FOLDERS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip

uninstall:
	@test -f $(INSTALL_MANIFEST) || { echo "Nothing to uninstall: $(INSTALL_MANIFEST) is missing (was make install run from this folder?)"; exit 1; }
	@while IFS= read -r file || [ -n "$$file" ]; do \
	  file="$(DESTDIR)$$file"; \
	  if [ -e "$$file" ] || [ -L "$$file" ]; then rm -f -- "$$file" && echo "removed $$file"; fi; \
	done < $(INSTALL_MANIFEST)
	@# Deepest first, so that a folder is empty once its own folders are gone.
	@if [ -f $(INSTALL_FOLDERS) ]; then sort -ru $(INSTALL_FOLDERS) | while IFS= read -r folder; do \
	  if rmdir -- "$(DESTDIR)$$folder" 2>/dev/null; then echo "removed $(DESTDIR)$$folder/"; fi; \
	done; fi
	rm -f $(INSTALL_MANIFEST) $(INSTALL_FOLDERS)
