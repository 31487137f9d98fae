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
BENCH_BUILD ?= build-bench

BUILD_PACKAGES := cmake g++ make pkg-config libncurses-dev ncurses-base ncurses-term
TEST_PACKAGES  := libgtest-dev libvterm-dev
DEB_PACKAGES   := dpkg-dev file
BENCH_PACKAGES := python3 dialog whiptail strace gcc binutils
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

# Prints a table against dialog, whiptail and C floors; never fails on figures.
# vorna is measured as the package installs it (Release, stripped), linked
# dynamically and statically, each in its own tree; the node files go there too.
bench: deps
	@tools/ensure-deps $(BENCH_PACKAGES)
	@set -e; for link in dynamic:OFF static:ON; do \
	  tree=$(BENCH_BUILD)/$${link%:*}; \
	  cmake -S . -B $$tree -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVORNA_TESTS=OFF \
	    $(CMAKE_ARGS) -DVORNA_STATIC=$${link#*:}; \
	  cmake --build $$tree -j $(JOBS); \
	  DESTDIR=$$(cd $$tree && pwd)/stage cmake --install $$tree --strip; \
	done
	python3 bench/run_bench.py --runs $(BENCH_RUNS) --workdir $(BENCH_BUILD) \
	  --vorna $(BENCH_BUILD)/dynamic/stage/usr/bin/vorna --vorna $(BENCH_BUILD)/static/stage/usr/bin/vorna

# libFuzzer targets, each run for FUZZ_TIME seconds on a copy of its seed corpus.
fuzz: deps
	@tools/ensure-deps $(FUZZ_PACKAGES)
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run-all $(FUZZ_BUILD) $(FUZZ_TIME)

clean:
	rm -rf $(BUILD) build-*
