# Every target goes through the presets of CMakePresets.json (via scripts/).
# make demo   installs what is missing, builds for Linux and runs the demo
# make test   installs what is missing, builds Linux and Windows and runs every
#             suite: Linux, Windows under Wine, Linux under ASan+UBSan, and the
#             concurrency tests under TSan, then the linux build's tests under
#             Valgrind (linux-valgrind) and each fuzz target for 10 s
#             (linux-fuzz). Fails when any test fails.
# make bench  builds the benchmarks in the linux build (linux-bench) and runs
#             them, printing each target as a ratio against its baseline
# make fuzz   runs each fuzz target for FUZZ_SECONDS (default 60)
# make package builds the Debian packages and the Windows zip into
#             build/packages/
# make windows builds the Windows DLLs and zelklog.exe (MinGW pugixml included)
# The test targets build with ZELK_WERROR: a warning fails them.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export JOBS

DEMO_DIR := $(CURDIR)/build/demo
FUZZ_SECONDS ?= 60

.PHONY: all deps deps-linux demo package windows test test-linux test-windows test-asan test-tsan test-valgrind fuzz bench clean

all: test

deps:
	ZELK_MINGW_PREFIX=$(CURDIR)/build/deps/mingw scripts/install-deps.sh

deps-linux:
	scripts/install-deps.sh --no-mingw-deps

demo: deps-linux
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS) --target zelk_demo zelklog
	rm -rf $(DEMO_DIR)
	ZELK_DATA_DIR=$(CURDIR)/data ZELK_USER_DATA_DIR=$(DEMO_DIR) \
	ZELK_DEBUG_MODE=1 ZELK_PERF_LOG=1 \
	  build/linux/bin/zelk_demo $(DEMO_DIR)
	scripts/demo-tool.sh build/linux/bin/zelklog $(DEMO_DIR)/tool

test test-linux test-windows test-asan test-tsan test-valgrind: export ZELK_WERROR = ON

package: deps
	scripts/make-packages.sh

windows: deps
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

test: deps
	rc=0; \
	scripts/run-tests.sh linux windows linux-asan linux-tsan || rc=1; \
	scripts/valgrind-tests.sh || rc=1; \
	scripts/fuzz-run.sh 10 || rc=1; \
	exit $$rc

test-linux: deps-linux
	scripts/run-tests.sh linux

test-windows: deps
	scripts/run-tests.sh windows

test-asan: deps-linux
	scripts/run-tests.sh linux-asan

test-tsan: deps-linux
	scripts/run-tests.sh linux-tsan

test-valgrind: deps-linux
	scripts/valgrind-tests.sh

fuzz: deps-linux
	scripts/fuzz-run.sh $(FUZZ_SECONDS)

bench: deps
	scripts/bench-run.sh

clean:
	rm -rf build
