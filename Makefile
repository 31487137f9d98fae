# The front door: every target installs what it needs first.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
PREFIX     ?= /usr/local
DESTDIR    ?=
DEB_BUILD  ?= build-deb
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME  ?= 60
BENCH_RUNS ?= 15

BUILD_PACKAGES := cmake g++ make pkg-config libncurses-dev ncurses-base ncurses-term
TEST_PACKAGES  := libgtest-dev libvterm-dev
DEB_PACKAGES   := dpkg-dev file
BENCH_PACKAGES := python3 dialog whiptail strace
FUZZ_PACKAGES  := clang-16 libclang-rt-16-dev

.PHONY: all deps test-deps build run test install deb bench fuzz clean

all: build

deps:
	@tools/ensure-deps $(BUILD_PACKAGES) $(TEST_PACKAGES)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/run-demo $(BUILD)/vorna

# The node file tests slow down and fail the program's system calls with strace.
TEST_PACKAGES += strace

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# PREFIX becomes CMAKE_INSTALL_PREFIX; DESTDIR stages the files (packagers).
install: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --strip

# The Debian package, built in its own tree without the tests.
deb: deps
	@tools/ensure-deps $(DEB_PACKAGES)
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVORNA_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/*.deb

# Prints a table against dialog, whiptail and a pre-rendered frame; never fails on figures.
bench: build
	@tools/ensure-deps $(BENCH_PACKAGES)
	python3 bench/run_bench.py --vorna $(BUILD)/vorna --runs $(BENCH_RUNS)

# libFuzzer targets, each run for FUZZ_TIME seconds on a copy of its seed corpus.
fuzz: deps
	@tools/ensure-deps $(FUZZ_PACKAGES)
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run-all $(FUZZ_BUILD) $(FUZZ_TIME)

clean:
	rm -rf $(BUILD) build-*
