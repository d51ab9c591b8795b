# make demo   installs what is missing, builds for Linux and runs the demo
# make test   installs what is missing, builds Linux and Windows and runs every
#             suite: Linux, Windows under Wine, Linux under ASan+UBSan, and the
#             concurrency tests under TSan. Fails when any test fails.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
export JOBS

DEMO_DIR := $(CURDIR)/build/demo

.PHONY: all deps deps-linux demo test test-linux test-windows test-asan test-tsan clean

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

test: deps
	scripts/run-tests.sh linux windows linux-asan linux-tsan

test-linux: deps-linux
	scripts/run-tests.sh linux

test-windows: deps
	scripts/run-tests.sh windows

test-asan: deps-linux
	scripts/run-tests.sh linux-asan

test-tsan: deps-linux
	scripts/run-tests.sh linux-tsan

clean:
	rm -rf build
