# The two commands: `make demo` runs the main job, `make test` runs every test.
# Both install what is missing on a fresh Debian 12 machine first.
JOBS ?= $(shell nproc)
.PHONY: all demo test test-native test-asan test-win32 deps deps-win32 native native-asan win32 bench screenshots clean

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

demo: native
	scripts/demo.sh

test-native: native
	ctest --preset native -j $(JOBS)

test-asan: native-asan
	ctest --preset native-asan -j $(JOBS)

test-win32: win32
	scripts/win32-test.sh

test: test-native test-asan test-win32

bench: native
	scripts/setup-deps.sh bench
	scripts/bench.sh

screenshots: win32
	scripts/screenshots.sh

clean:
	rm -rf build
