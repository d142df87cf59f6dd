# `make install` builds the converter if needed and installs it with its manual
# page and desktop entry under PREFIX; DESTDIR stages the whole tree elsewhere
# (for packaging), e.g. `make install PREFIX=/usr DESTDIR=/tmp/stage`.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: install

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"
