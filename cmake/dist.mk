# SPDX-License-Identifier: GPL-3.0-or-later
# The source as released, beside the Windows zip and the Debian package:
#   make dist        writes build-dist/tunekite-packwerk-VERSION.tar.gz, the
#                    committed tree (HEAD) under tunekite-packwerk-VERSION/
#   make dist-check  builds the program with `make` from that tarball alone,
#                    unpacked into an empty folder
# VERSION is project()'s in CMakeLists.txt. Changes not committed are not in it:
# a tarball is the source of a commit, so that anyone can name what it holds.
DIST_DIR ?= build-dist
DIST_VERSION := $(shell sed -n 's/^project(tunekite-packwerk VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
DIST_NAME = tunekite-packwerk-$(DIST_VERSION)
DIST_TARBALL = $(DIST_DIR)/$(DIST_NAME).tar.gz

.PHONY: dist dist-check

# The top of a git repository: not an unpacked tarball, even inside another
# repository's folder.
DIST_FROM_GIT = test "$$(git rev-parse --show-toplevel 2>/dev/null)" = "$(CURDIR)"

dist:
	@test -n "$(DIST_VERSION)" || { echo "dist: no version in CMakeLists.txt's project()" >&2; exit 1; }
	@$(DIST_FROM_GIT) || { echo "dist: needs the git repository; this folder is not one" >&2; exit 1; }
	@git diff --quiet HEAD -- || echo "dist: changes not committed are left out of $(DIST_TARBALL)" >&2
	@mkdir -p $(DIST_DIR)
	git archive --format=tar.gz --prefix=$(DIST_NAME)/ -o $(DIST_TARBALL) HEAD
	@echo "$(DIST_TARBALL)"

# The packages' recipes put the tarball into folder $(1). Built from an
# unpacked tarball, which is no repository, a package goes without one.
define copy_dist
	@if $(DIST_FROM_GIT); then $(MAKE) --no-print-directory dist >/dev/null && cp $(DIST_TARBALL) $(1)/; \
	else echo "no git repository: no source tarball beside the package; it is the tarball this came from" >&2; fi
endef

# A make of its own, which learns nothing from this one's command line or
# environment (MAKEFLAGS), as on a machine that has only the tarball.
dist-check: dist
	@set -e; \
	folder=$$(mktemp -d); \
	trap 'rm -rf "$$folder"' EXIT; \
	tar -xzf $(DIST_TARBALL) -C "$$folder"; \
	env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u BUILD_DIR $(MAKE) -C "$$folder/$(DIST_NAME)" JOBS=$(JOBS); \
	"$$folder/$(DIST_NAME)/build/tunekite-packwerk" --version; \
	echo "dist-check: $(DIST_TARBALL) builds"
