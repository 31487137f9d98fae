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
BENCH_LINK_RUNS ?= 3
BENCH_BUILD ?= build-bench

BUILD_PACKAGES := cmake g++ make pkg-config libncurses-dev ncurses-base ncurses-term
TEST_PACKAGES  := libgtest-dev libvterm-dev locales strace
DEB_PACKAGES   := dpkg-dev file
BENCH_PACKAGES := python3 dialog whiptail strace gcc binutils
FUZZ_PACKAGES  := clang-16 libclang-rt-16-dev
FORMAT_PACKAGES := clang-format
SSH_PACKAGES   := openssh-server openssh-client python3
SSH_RUNS ?= 20
SSH_LAGS ?= 0,300,800

# Every C and C++ file of the project, as git knows them.
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.h' '*.c')

.PHONY: all deps test-deps build run test install deb bench ssh-check fuzz format format-check ci clean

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

# The Debian package, built in its own tree without the tests, linked
# dynamically and hardened with Debian's own build flags.
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
deb: deps
	@tools/ensure-deps $(DEB_PACKAGES)
	cmake -S . -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVORNA_TESTS=OFF $(CMAKE_ARGS) \
	  -DVORNA_STATIC=OFF -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)"
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/*.deb

# Prints a table against dialog, whiptail and C floors; never fails on figures.
# vorna is measured as the package installs it (Release, Debian's build flags,
# stripped), linked dynamically as packaged and statically, each in its own
# tree; the node files go there too.
bench: deps
	@tools/ensure-deps $(BENCH_PACKAGES) $(DEB_PACKAGES)
	@set -e; for link in dynamic:OFF static:ON; do \
	  tree=$(BENCH_BUILD)/$${link%:*}; \
	  cmake -S . -B $$tree -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DVORNA_TESTS=OFF \
	    -DCMAKE_CXX_FLAGS="$$($(DEB_FLAGS) CPPFLAGS) $$($(DEB_FLAGS) CXXFLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_FLAGS) LDFLAGS)" \
	    $(CMAKE_ARGS) -DVORNA_STATIC=$${link#*:}; \
	  cmake --build $$tree -j $(JOBS); \
	  DESTDIR=$$(cd $$tree && pwd)/stage cmake --install $$tree --strip; \
	done
	python3 bench/run_bench.py --runs $(BENCH_RUNS) --link-runs $(BENCH_LINK_RUNS) --workdir $(BENCH_BUILD) \
	  --vorna $(BENCH_BUILD)/dynamic/stage/usr/bin/vorna --vorna $(BENCH_BUILD)/static/stage/usr/bin/vorna

# vorna over a real ssh session: a private sshd on a high port of 127.0.0.1
# with keys of its own, behind a proxy that holds every byte SSH_LAGS ms each
# way; SSH_RUNS runs per lag, typing ahead. By hand, as root; not in CI.
ssh-check: build
	@tools/ensure-deps $(SSH_PACKAGES)
	tools/ssh-lag-check $(BUILD)/vorna --runs $(SSH_RUNS) --lags $(SSH_LAGS)

# libFuzzer targets, each run for FUZZ_TIME seconds on a copy of its seed corpus.
fuzz: deps
	@tools/ensure-deps $(FUZZ_PACKAGES)
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run-all $(FUZZ_BUILD) $(FUZZ_TIME)

# Formats the sources as .clang-format says; format-check only reports.
format:
	@tools/ensure-deps $(FORMAT_PACKAGES)
	clang-format -i $(FORMAT_FILES)

format-check:
	@tools/ensure-deps $(FORMAT_PACKAGES)
	clang-format --dry-run --Werror $(FORMAT_FILES)

# What CI runs on a clean clone, here.
ci:
	.ci/run

clean:
	rm -rf $(BUILD) build-*
