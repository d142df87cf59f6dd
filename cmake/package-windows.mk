# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows program as a zip to hand to people:
#   make package-windows  builds build-windows/TUNEKITE_v03_v04_Packwerk-VERSION-win64.zip
# with the .exe, README.txt (the README's part for its users), LICENSE.txt and
# licences/: the licences of the libraries linked into the .exe and, in
# SOURCES.txt, the Debian source packages they were built from
# (tools/windows_package.py). VERSION is the project's, from CMake's cache.
# Next to it, build-windows/TUNEKITE_v03_v04_Packwerk-VERSION-setup.exe installs
# the same files (packaging/windows/installer.nsi, made with NSIS).
WINDOWS_LIBRARIES = ffmpeg libsoxr libebur128
WINDOWS_LIBRARY_LICENCES = $(WINDOWS_DEPS)/licences
WINDOWS_STAGE = $(WINDOWS_DIR)/package
WINDOWS_INSTALLER_ICON = $(WINDOWS_DIR)/tunekite-packwerk.ico
WINDOWS_INSTALLER_FILES = $(WINDOWS_DIR)/installer-files.nsh

.PHONY: package-windows

# Each library's build keeps its licences; a library built before that was
# done gets them from its source, which stays in the build folder.
$(WINDOWS_LIBRARY_LICENCES)/%.source: | $(WINDOWS_DEPS_STAMP)/%
	cmake/windows-deps.sh "$(abspath $(WINDOWS_DEPS))" $* licences

# `windows` installs zip, python3 and nsis with the rest of the `windows` group.
package-windows: windows $(addprefix $(WINDOWS_LIBRARY_LICENCES)/,$(addsuffix .source,$(WINDOWS_LIBRARIES)))
	@set -e; \
	version=$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(WINDOWS_DIR)/CMakeCache.txt); \
	test -n "$$version" || { echo "package-windows: no project version in $(WINDOWS_DIR)/CMakeCache.txt" >&2; exit 1; }; \
	zip=$(CURDIR)/$(WINDOWS_DIR)/TUNEKITE_v03_v04_Packwerk-$$version-win64.zip; \
	setup=$(CURDIR)/$(WINDOWS_DIR)/TUNEKITE_v03_v04_Packwerk-$$version-setup.exe; \
	rm -rf $(WINDOWS_STAGE) "$$zip" "$$setup"; \
	mkdir -p $(WINDOWS_STAGE); \
	x86_64-w64-mingw32-strip --strip-debug -o $(WINDOWS_STAGE)/$(notdir $(WINDOWS_EXE)) $(WINDOWS_EXE); \
	python3 tools/windows_package.py $(WINDOWS_STAGE) --version "$$version" --readme README.md --liesmich packaging/windows/LIESMICH.md \
	  --licence LICENSE --libraries $(WINDOWS_LIBRARY_LICENCES) $(WINDOWS_LIBRARIES); \
	(cd $(WINDOWS_STAGE) && find . -type f | LC_ALL=C sort | zip -q -X "$$zip" -@); \
	echo "$$zip"; \
	sh packaging/windows/installer-files.sh $(WINDOWS_STAGE) >$(WINDOWS_INSTALLER_FILES); \
	makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$$version" -DEXE=$(notdir $(WINDOWS_EXE)) -DICON="$(CURDIR)/$(WINDOWS_INSTALLER_ICON)" \
	  -DFILES="$(CURDIR)/$(WINDOWS_INSTALLER_FILES)" -DOUTFILE="$$setup" packaging/windows/installer.nsi; \
	echo "$$setup"
# The program's source goes beside the zip and the installer: `make dist`'s tarball (cmake/dist.mk).
	$(call copy_dist,$(WINDOWS_DIR))
