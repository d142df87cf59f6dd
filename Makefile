# SPDX-License-Identifier: GPL-3.0-or-later
# Thin wrapper around CMake. `make` builds the converter, `make demo` runs it on
# example files, `make test` builds and runs every test. Each installs the Debian
# packages it needs first (tools/packages), when some are missing.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
TSAN_DIR ?= build-tsan
JOBS ?= $(shell nproc)
ENSURE_PACKAGES = sh tools/ensure-packages

# Configures a build folder unless it is configured already as asked: with the
# same compiler and flags, and each option set as given (tools/configure-once.sh).
# $(1): build folder, $(2): cmake options, $(3): environment for cmake (such as
# the compilers).
define configure_once
	@$(3) sh tools/configure-once.sh $(1) $(2)
endef

# Warnings are errors where the code is developed: the test, sanitizer and fuzz
# builds below and the Windows tests set PACKWERK_WERROR=ON. `make`, `make install`
# and the packages leave it as the build folder has it (off in a new one), so that
# a newer compiler's new warning does not stop anyone from building the program.
# `make package PACKWERK_WERROR=ON` asks for it anywhere, as CI does.
PACKWERK_WERROR ?=
WERROR_OPTION = $(if $(PACKWERK_WERROR),-DPACKWERK_WERROR=$(PACKWERK_WERROR))
test test-sanitize test-tsan fuzz fuzz-ci fuzz-build test-windows: PACKWERK_WERROR = ON

.PHONY: all configure demo test test-sanitize test-tsan clean

all: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tunekite-packwerk make_example_wavs

configure:
	@$(ENSURE_PACKAGES) build
	$(call configure_once,$(BUILD_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR_OPTION))

EXAMPLES = $(BUILD_DIR)/examples
demo: all
	mkdir -p $(EXAMPLES)
	$(BUILD_DIR)/make_example_wavs $(EXAMPLES) >/dev/null
	$(BUILD_DIR)/tunekite-packwerk "$(CURDIR)/$(EXAMPLES)/01 Intro.wav" "$(CURDIR)/$(EXAMPLES)/02 Bass.wav" \
	  "$(CURDIR)/$(EXAMPLES)/03 Stereo Pad.wav" "$(CURDIR)/$(EXAMPLES)/04 Lead.wav"

test:
	@$(ENSURE_PACKAGES) build test
	$(call configure_once,$(BUILD_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR_OPTION))
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize:
	@$(ENSURE_PACKAGES) build test
	$(call configure_once,$(SANITIZE_DIR),-DCMAKE_BUILD_TYPE=Debug -DPACKWERK_SANITIZE=ON $(WERROR_OPTION))
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

# The tests whose code runs on several threads (the preparation's workers),
# under ThreadSanitizer; any report fails them. Debian's FFmpeg libraries and libsoxr
# are not instrumented, so only this program's own memory is watched.
TSAN_TESTS = prepare_tests run_tests
test-tsan:
	@$(ENSURE_PACKAGES) build test
	$(call configure_once,$(TSAN_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPACKWERK_TSAN=ON $(WERROR_OPTION))
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	set -e; for test in $(TSAN_TESTS); do \
	  TSAN_OPTIONS="halt_on_error=1 exitcode=66 $$TSAN_OPTIONS" $(TSAN_DIR)/tests/$$test --gtest_brief=1; \
	done

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR)

# Benchmarks, fuzzing, installation and the Windows program bring their own targets.
-include bench/bench.mk fuzz/fuzz.mk cmake/install.mk cmake/windows.mk cmake/dist.mk cmake/package.mk cmake/package-windows.mk
