# SPDX-License-Identifier: GPL-3.0-or-later
# Fuzzing with libFuzzer (Clang 14), included by the top-level Makefile.
#   make fuzz      a campaign: builds the fuzzers in $(FUZZ_DIR) and runs each for
#                  FUZZ_SECONDS (10 minutes) on FUZZ_JOBS processes (all cores),
#                  keeping what they learn in $(FUZZ_DIR)/corpus for the next time
#   make fuzz-ci   the same from the committed seeds alone, 60 seconds per target
# Every fuzzer runs under AddressSanitizer and UndefinedBehaviorSanitizer. A finding
# stops make; its input lands in $(FUZZ_DIR)/findings/. Once the fault is mended,
# copy the input into fuzz/corpus/<target>/ so that `make test` replays it.

FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= $(JOBS)
FUZZ_CC ?= clang-14
FUZZ_CXX ?= clang++-14
FUZZ_TARGETS = wav_check drop_list console run_converter prepared_audio image_listing
# Generous per-input limits: a run that converts a full 16 MiB of claimed samples
# is slow under the sanitizers, but never this slow.
FUZZ_OPTIONS = -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 -fork=$(FUZZ_JOBS)

.PHONY: fuzz fuzz-ci fuzz-build

fuzz-build:
	$(call configure_once,$(FUZZ_DIR),-DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR_OPTION),CC=$(FUZZ_CC) CXX=$(FUZZ_CXX))
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addsuffix _fuzzer,$(FUZZ_TARGETS))

# $(1): seconds per target, $(2): where the working corpus lives.
define run_fuzzers
	@mkdir -p $(FUZZ_DIR)/findings
	@set -e; for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(2)/$$target; \
	  echo "== fuzzing $$target for $(1) s"; \
	  dictionary=; test -f fuzz/$$target.dict && dictionary=-dict=fuzz/$$target.dict; \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp:print_suppressions=0 \
	  $(FUZZ_DIR)/fuzz/$${target}_fuzzer $(FUZZ_OPTIONS) $$dictionary -max_total_time=$(1) \
	    -artifact_prefix=$(FUZZ_DIR)/findings/$$target- \
	    $(2)/$$target fuzz/corpus/$$target; \
	done
endef

fuzz: fuzz-build
	$(call run_fuzzers,$(FUZZ_SECONDS),$(FUZZ_DIR)/corpus)

fuzz-ci: fuzz-build
	rm -rf $(FUZZ_DIR)/ci-corpus
	$(call run_fuzzers,60,$(FUZZ_DIR)/ci-corpus)
