# Set-up and everyday commands. `make run` and `make test` work on a fresh
# Debian 12 machine: both install what is missing first.

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ARGS ?=
FUZZ_SECONDS ?= 60

ifneq ($(shell command -v ccache 2>/dev/null),)
  LAUNCHER := -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
endif
# Lets clones in other folders share the cache.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: deps build run test test-configure test-build test-ctest tsan bench fuzz clean

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTORVIN_TESTS=OFF $(LAUNCHER) $(CMAKE_FLAGS)
	cmake --build build/release -j $(JOBS)

run: build
	@tools/run.sh build/release $(ARGS)

# `make test` runs its three phases in order; tools/ci-cost.sh times each.
test: deps
	@$(MAKE) --no-print-directory test-configure
	@$(MAKE) --no-print-directory test-build
	@$(MAKE) --no-print-directory test-ctest

# The sanitized test build uses clang: it compiles the suite in about half the
# processor time g++ takes, with the same sanitizers.
TEST_CXX ?= clang++
TEST_CC ?= clang

test-configure:
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=$(TEST_CXX) -DCMAKE_C_COMPILER=$(TEST_CC) \
	  -DTORVIN_SANITIZE=ON -DTORVIN_TESTS=ON $(LAUNCHER) $(CMAKE_FLAGS)

test-build:
	cmake --build build/test -j $(JOBS)

test-ctest:
	cd build/test && xvfb-run -a -s "-screen 0 1280x1024x24" \
	  ctest --output-on-failure --timeout 600 -j $(JOBS)

# The threaded tests under ThreadSanitizer, in a build of their own.
tsan: deps
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=$(TEST_CXX) -DCMAKE_C_COMPILER=$(TEST_CC) \
	  -DTORVIN_TSAN=ON -DTORVIN_TESTS=ON $(LAUNCHER) $(CMAKE_FLAGS)
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && xvfb-run -a -s "-screen 0 1280x1024x24" \
	  ctest --output-on-failure --timeout 1200 -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DTORVIN_TESTS=OFF -DTORVIN_BENCH=ON $(LAUNCHER) $(CMAKE_FLAGS)
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do echo "== $$b"; $$b; done

fuzz: deps
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	  -DTORVIN_TESTS=OFF -DTORVIN_FUZZ=ON $(LAUNCHER) $(CMAKE_FLAGS)
	cmake --build build/fuzz -j $(JOBS)
	@for f in build/fuzz/fuzz/fuzz_*; do \
	  n=$$(basename $$f); n=$${n#fuzz_}; mkdir -p build/fuzz/corpus/$$n; \
	  echo "== $$n"; $$f -max_total_time=$(FUZZ_SECONDS) build/fuzz/corpus/$$n fuzz/corpus/$$n || exit 1; \
	done

clean:
	rm -rf build
