# `make install` builds the converter if needed and installs it, stripped, with
# its manual page and desktop entry under PREFIX; DESTDIR stages the whole tree
# elsewhere (for packaging), e.g. `make install PREFIX=/usr DESTDIR=/tmp/stage`.
# `make uninstall` removes exactly the files the last `make install` put there,
# as CMake listed them in $(BUILD_DIR)/install_manifest.txt (without DESTDIR, so
# give the same DESTDIR to both).
PREFIX ?= /usr/local
DESTDIR ?=
INSTALL_MANIFEST = $(BUILD_DIR)/install_manifest.txt

.PHONY: install uninstall

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip

uninstall:
	@test -f $(INSTALL_MANIFEST) || { echo "Nothing to uninstall: $(INSTALL_MANIFEST) is missing (was make install run from this folder?)"; exit 1; }
	@while IFS= read -r file || [ -n "$$file" ]; do \
	  file="$(DESTDIR)$$file"; \
	  if [ -e "$$file" ] || [ -L "$$file" ]; then rm -f -- "$$file" && echo "removed $$file"; fi; \
	done < $(INSTALL_MANIFEST)
	rm -f $(INSTALL_MANIFEST)
