# The two commands: `make demo` runs the main job, `make test` runs every test.
# Both install what is missing on a fresh Debian 12 machine first.
JOBS ?= $(shell nproc)
.PHONY: all demo test test-native test-asan test-win32 deps deps-win32 native native-asan win32 bench screenshots clean fuzz memcheck format

all: native

deps:
	scripts/setup-deps.sh native

deps-win32:
	scripts/setup-deps.sh native win32

native: deps
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

native-asan: deps
	cmake --preset native-asan >/dev/null
	cmake --build --preset native-asan -j $(JOBS)

win32: deps-win32
	scripts/win32-prepare.sh
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

# The demo builds only what it runs (the runner, the shell, the driver and its language module,
# the stand-in), quietly: the build's lines go to build/native/demo-build.log, shown on failure.
DEMO_TARGETS = qlnhost ora7sql xodrv32 Q4R8N2DE ociw32
demo: deps
	@mkdir -p build/native
	@echo "demo: building $(DEMO_TARGETS) (log: build/native/demo-build.log)"
	@{ cmake --preset native && cmake --build --preset native -j $(JOBS) --target $(DEMO_TARGETS); } \
	  > build/native/demo-build.log 2>&1 || { cat build/native/demo-build.log; exit 1; }
	@scripts/demo.sh

test-native: native
	scripts/setup-deps.sh browser
	ctest --preset native -j $(JOBS)

test-asan: native-asan
	ctest --preset native-asan -j $(JOBS)

test-win32: win32
	scripts/win32-test.sh

test: test-native test-asan test-win32

# Formats the sources with the root .clang-format; `make test` checks it (format_check).
format: deps
	scripts/format.sh

bench: native
	scripts/setup-deps.sh bench
	scripts/bench.sh

# libFuzzer runs of every fuzz target (clang, build/fuzz), FUZZ_SECONDS each (default 60);
# findings go to build/fuzz/findings/<target>/. `make test` replays the committed corpus.
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 4
fuzz:
	scripts/setup-deps.sh native fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_PARALLEL=$(FUZZ_PARALLEL) scripts/fuzz.sh

# The end-to-end and reliability tests of the native build under valgrind's memcheck
# (scripts/memcheck.sh; slow, so not part of `make test`): any invalid access, use of
# uninitialised memory or definite leak fails the test. Logs in build/native/memcheck/.
memcheck: native
	scripts/setup-deps.sh memcheck
	scripts/memcheck.sh

screenshots: win32 native
	scripts/setup-deps.sh browser
	scripts/screenshots.sh

clean:
	rm -rf build
