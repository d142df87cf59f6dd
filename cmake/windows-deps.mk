# SPDX-License-Identifier: GPL-3.0-or-later
# Libraries of the Windows program and its tests that Debian has no mingw-w64
# package for: cross-built from Debian's source packages (apt-get source) into
# a prefix inside the Windows build folder, statically, before the program is
# configured. A stamp marks each one built, so each builds once per folder.
WINDOWS_DEPS = $(WINDOWS_DIR)/deps
WINDOWS_DEPS_STAMP = $(WINDOWS_DEPS)/stamp

.PHONY: windows-deps windows-packages

# The cross compiler and apt-get source's tools, installed when missing, as
# `make` does for its own.
windows-packages:
	@$(ENSURE_PACKAGES) build windows

# What the program links, and what the unit tests write their audio files with
# (tests/support/audio_files.h): libsndfile with FLAC and Ogg Vorbis.
windows-deps: $(WINDOWS_DEPS_STAMP)/ffmpeg $(WINDOWS_DEPS_STAMP)/libsoxr $(WINDOWS_DEPS_STAMP)/libebur128 \
  $(WINDOWS_DEPS_STAMP)/libsndfile

$(WINDOWS_DEPS_STAMP)/flac $(WINDOWS_DEPS_STAMP)/libvorbis: $(WINDOWS_DEPS_STAMP)/libogg
$(WINDOWS_DEPS_STAMP)/libsndfile: $(WINDOWS_DEPS_STAMP)/flac $(WINDOWS_DEPS_STAMP)/libvorbis $(WINDOWS_DEPS_STAMP)/opus

# The stamp is written only after the library is installed; a failed or stopped
# build starts again from its source. A library built anew may need others than
# before (FFmpeg with other parts), and the program's build asks pkg-config only
# when it is configured; without its Makefile, the folder is configured afresh
# (configure_once).
$(WINDOWS_DEPS_STAMP)/%: | windows-packages
	JOBS=$(JOBS) cmake/windows-deps.sh "$(abspath $(WINDOWS_DEPS))" $*
	@rm -f $(WINDOWS_DIR)/Makefile
	@mkdir -p $(@D) && touch $@
