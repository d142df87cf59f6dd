# Thin wrapper around CMake: `make` builds the converter, `make test` runs every test.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: all configure demo test test-sanitize clean

all: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

configure:
	@test -f $(BUILD_DIR)/CMakeCache.txt || cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

EXAMPLES = $(BUILD_DIR)/examples
demo: all
	mkdir -p $(EXAMPLES)
	$(BUILD_DIR)/make_example_wavs $(EXAMPLES) >/dev/null
	$(BUILD_DIR)/tunekite-packwerk "$(CURDIR)/$(EXAMPLES)/01 Intro.wav" "$(CURDIR)/$(EXAMPLES)/02 Bass.wav" \
	  "$(CURDIR)/$(EXAMPLES)/03 Stereo Pad.wav" "$(CURDIR)/$(EXAMPLES)/04 Lead.wav"

test: all
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

test-sanitize:
	@test -f $(SANITIZE_DIR)/CMakeCache.txt || cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DPACKWERK_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)

# Benchmarks, fuzzing and installation bring their own targets.
-include bench/bench.mk fuzz/fuzz.mk cmake/install.mk cmake/windows.mk
