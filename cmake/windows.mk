# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows program, cross-built with mingw-w64 and tested under wine:
#   make windows       builds build-windows/TUNEKITE_v03_v04_Packwerk.exe
#   make test-windows  runs the unit tests and the end-to-end test under wine
#   make test-installer builds the release (make package-windows) and tests its
#                      installer under wine
#   make windows-deps  cross-builds the libraries it links (once per build folder)
WINDOWS_DIR ?= build-windows
WINDOWS_EXE = $(WINDOWS_DIR)/TUNEKITE_v03_v04_Packwerk.exe
WINDOWS_TESTS = fileio texts console run wav planning convert reu prepare platform
# A wine prefix of the build's own, so that tests never touch a person's ~/.wine.
export WINEPREFIX ?= $(CURDIR)/$(WINDOWS_DIR)/wine
export WINEDEBUG ?= -all

WINDOWS_E2E = PACKWERK_EXE="$(CURDIR)/$(WINDOWS_EXE)" PACKWERK_BINARY="$(CURDIR)/$(BUILD_DIR)/tunekite-packwerk"

.PHONY: windows windows-configure test-windows test-installer wine-prefix

include cmake/windows-deps.mk

windows-configure: windows-packages windows-deps
	$(call configure_once,$(WINDOWS_DIR),-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release $(WERROR_OPTION))

windows: windows-configure
	cmake --build $(WINDOWS_DIR) --target tunekite-packwerk -j $(JOBS)

# wine sets up a prefix on first start, which takes far longer than any test.
wine-prefix:
	@$(ENSURE_PACKAGES) test windows-test
	@test -f $(WINEPREFIX)/system.reg || xvfb-run -a sh -c "wineboot -i && wineserver -w"

test-windows: windows wine-prefix
	cmake --build $(WINDOWS_DIR) -j $(JOBS) --target $(addsuffix _tests,$(WINDOWS_TESTS))
	ctest --test-dir $(WINDOWS_DIR) --output-on-failure
	$(MAKE) configure
	cmake --build $(BUILD_DIR) --target tunekite-packwerk -j $(JOBS)
	cd tests/e2e/windows && env -u DISPLAY $(WINDOWS_E2E) python3 -m unittest -v test_wine
	# wine's desktop process outlives the runs above, bound to no display; a
	# message box or a console window would never appear on the virtual one.
	# Wine makes a console of the program's own only where there is a display.
	-wineserver -k
	wineserver -w
	cd tests/e2e/windows && $(WINDOWS_E2E) xvfb-run -a sh -c "python3 -m unittest -v test_wine.FailureReport && \
	  wine '$(CURDIR)/$(WINDOWS_DIR)/tests/platform_tests.exe' --gtest_filter='OwnConsole.*'"

# The installer is built by package-windows, and named by the project's version.
test-installer: package-windows wine-prefix
	$(MAKE) configure
	cmake --build $(BUILD_DIR) --target tunekite-packwerk -j $(JOBS)
	version=$$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $(WINDOWS_DIR)/CMakeCache.txt); \
	cd tests/e2e/windows && env -u DISPLAY $(WINDOWS_E2E) \
	  PACKWERK_SETUP="$(CURDIR)/$(WINDOWS_DIR)/TUNEKITE_v03_v04_Packwerk-$$version-setup.exe" \
	  python3 -m unittest -v test_wine.Installer test_wine.InstallerLanguage
