# SPDX-License-Identifier: GPL-3.0-or-later
# `make bench`: builds the converter in Release under $(BENCH_DIR) and runs the
# benchmark of bench/run_bench.py. Installs nothing: it names what is missing.
# BENCH_BASELINE=path/to/an/older/tunekite-packwerk adds it to the same run.
# It ends with bench/prepare_workers.py (`make bench-workers` runs that alone)
# and bench/prepare_formats.py (`make bench-prepare`, which installs what it
# needs: the `bench` group of tools/packages).
BENCH_DIR ?= build-bench
BENCH_BASELINE ?=
BENCH_TOOLS = cmake hyperfine sox ffmpeg valgrind tmux python3

.PHONY: bench bench-check bench-workers bench-prepare

bench-check:
	@missing=""; \
	for tool in $(BENCH_TOOLS); do command -v $$tool >/dev/null 2>&1 || missing="$$missing $$tool"; done; \
	test -x /usr/bin/time || missing="$$missing time"; \
	if [ -n "$$missing" ]; then \
	  echo "make bench needs:$$missing"; \
	  echo "On Debian: apt-get install$$missing"; \
	  exit 1; \
	fi

bench: bench-check
	$(call configure_once,$(BENCH_DIR),-DCMAKE_BUILD_TYPE=Release $(WERROR_OPTION) >/dev/null)
	@if grep -q '^benchmark_DIR:PATH=.*NOTFOUND' $(BENCH_DIR)/CMakeCache.txt; then \
	  echo "make bench needs Google Benchmark. On Debian: apt-get install libbenchmark-dev"; \
	  exit 1; \
	fi
	cmake --build $(BENCH_DIR) --target tunekite-packwerk make_bench_wavs prepare_quality convert_bench image_reading_bench -j $(JOBS)
	python3 bench/run_bench.py $(BENCH_DIR) $(BENCH_BASELINE)
	python3 bench/prepare_workers.py $(BENCH_DIR) $(BENCH_BASELINE)
	$(MAKE) --no-print-directory bench-prepare

# `--prepare` on one worker and on every core against ffmpeg and sox, alone.
bench-workers:
	@for tool in cmake sox ffmpeg python3; do command -v $$tool >/dev/null 2>&1 || { echo "make bench-workers needs $$tool"; exit 1; }; done
	$(call configure_once,$(BENCH_DIR),-DCMAKE_BUILD_TYPE=Release $(WERROR_OPTION) >/dev/null)
	cmake --build $(BENCH_DIR) --target tunekite-packwerk -j $(JOBS)
	python3 bench/prepare_workers.py $(BENCH_DIR) $(BENCH_BASELINE)

# `--prepare` of 14 three-minute files, as WAV/FLAC, MP3 and M4A, against ffmpeg
# doing the same work on every core and against FFmpeg's decoders alone.
# BENCH_ROUNDS sets how many runs of each job the medians are taken over.
BENCH_ROUNDS ?= 5
bench-prepare:
	@$(ENSURE_PACKAGES) build bench
	$(call configure_once,$(BENCH_DIR),-DCMAKE_BUILD_TYPE=Release $(WERROR_OPTION) >/dev/null)
	cmake --build $(BENCH_DIR) --target tunekite-packwerk decode_floor -j $(JOBS)
	python3 bench/prepare_formats.py $(BENCH_DIR) --rounds $(BENCH_ROUNDS)
