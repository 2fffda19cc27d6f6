# Set-up, build and test on a fresh Debian 12 machine: `make run` or `make test`.
.PHONY: deps build run test package demo screenshot asan tsan fuzz clean

deps:
	./scripts/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default

run: build
	./build/telvarin

test: build
	ctest --preset default

# The Debian package, in build/package/.
package: build
	cmake --build --preset default --target package

# make demo SIP=1: line 2 over SIP to a SIPp handset instead of the stand-in dialler.
demo: build
	SIP=$(SIP) ./scripts/demo.sh

# docs/main-window.png from the real program on a virtual display.
screenshot: build
	./scripts/install-deps.sh --screenshot
	./scripts/screenshot.sh

asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# The thread sanitizer on the tests of the port's reader thread and of the intake on a real line.
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan
	ctest --preset tsan

fuzz:
	./scripts/install-deps.sh --fuzz
	./scripts/run-fuzzers.sh 60

clean:
	rm -rf build build-asan build-tsan build-fuzz
