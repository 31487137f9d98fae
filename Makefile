# The front door: every target installs what it needs first.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
PREFIX     ?= /usr/local
DESTDIR    ?=
DEB_BUILD  ?= build-deb
DIST_DIR   ?= build-dist
DIST_REF   ?= HEAD
INSTALL_BUILD ?= build-install
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME  ?= 60
BENCH_RUNS ?= 15
BENCH_LINK_RUNS ?= 3
BENCH_BUILD ?= build-bench

BUILD_PACKAGES := cmake g++ make pkgconf libncurses-dev ncurses-base ncurses-term
TEST_PACKAGES  := libgtest-dev libvterm-dev locales strace ncurses-bin sshfs openssh-sftp-server
DEB_PACKAGES   := build-essential debhelper dpkg-dev
DIST_PACKAGES  := git
BENCH_PACKAGES := python3 dialog whiptail strace gcc binutils
FUZZ_PACKAGES  := clang-16 libclang-rt-16-dev
FORMAT_PACKAGES := clang-format
TIDY_PACKAGES  := clang-tidy-16
SSH_PACKAGES   := openssh-server openssh-client python3
SSH_RUNS ?= 20
SSH_LAGS ?= 0,300,800

# Every C and C++ file of the project, as git knows them.
FORMAT_FILES = $(shell git ls-files '*.cpp' '*.h' '*.c')

.PHONY: all deps build program run test install install-strip uninstall dist deb bench ssh-check fuzz format format-check tidy ci clean

all: build

deps:
	@tools/ensure-deps $(BUILD_PACKAGES) $(TEST_PACKAGES)

# The program and its tests. The same tree as make run's: switching
# VORNA_TESTS on again only configures, the program is not built twice.
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVORNA_TESTS=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, with only the packages it needs to build: the first
# screen comes without waiting for the tests.
program:
	@tools/ensure-deps $(BUILD_PACKAGES)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVORNA_TESTS=OFF $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target vorna

run: program
	@tools/run-demo $(BUILD)/vorna

# The node file tests slow down and fail the program's system calls with strace.
TEST_PACKAGES += strace
# The completion's test runs it through bash-completion.
TEST_PACKAGES += bash-completion

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The program and its manual, built without the tests in a tree of their
# own; PREFIX becomes CMAKE_INSTALL_PREFIX, DESTDIR stages the files.
# CMake lists what it installed, without DESTDIR, in install_manifest.txt;
# installed-files keeps that list with DESTDIR, and uninstall removes
# exactly those files, whatever DESTDIR it is given.
INSTALL_CONFIGURE = cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
  -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DVORNA_TESTS=OFF $(CMAKE_ARGS)
install install-strip:
	@tools/ensure-deps $(BUILD_PACKAGES)
	$(INSTALL_CONFIGURE)
	cmake --build $(INSTALL_BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) $(if $(filter install-strip,$@),--strip)
	@sed 's|^|$(DESTDIR)|; $$a\' $(INSTALL_BUILD)/install_manifest.txt > $(INSTALL_BUILD)/installed-files

uninstall:
	@list=$(INSTALL_BUILD)/installed-files; \
	[ -f "$$list" ] || { echo "$$list is missing: nothing was installed from $(INSTALL_BUILD)" >&2; exit 1; }; \
	while IFS= read -r file; do \
	  if [ -e "$$file" ] || [ -L "$$file" ]; then echo "rm $$file"; rm -f "$$file"; fi; \
	done < "$$list"; \
	rm -f "$$list"

# The release tarball: DIST_REF (a tag, for a release) as git holds it,
# without debian/ (.gitattributes), the same bytes every time. The second
# name is the one dpkg-source looks for beside the unpacked source.
dist:
	@tools/ensure-deps $(DIST_PACKAGES)
	@version=$$(tools/check-version $(DIST_REF)) && name=vorna-$$version && mkdir -p $(DIST_DIR) && \
	if [ -n "$$(git status --porcelain --untracked-files=no)" ]; then \
	  echo "note: make dist packs $(DIST_REF); changes not committed are not in it"; fi && \
	git -c tar.tar.gz.command="gzip -9n" archive --format=tar.gz --prefix=$$name/ \
	  -o $(DIST_DIR)/$$name.tar.gz $(DIST_REF) && \
	ln -sf $$name.tar.gz $(DIST_DIR)/vorna_$$version.orig.tar.gz && \
	echo "$(DIST_DIR)/$$name.tar.gz ($(DIST_DIR)/vorna_$$version.orig.tar.gz)"

# The Debian source and binary packages, built by dpkg-buildpackage from
# the release tarball and DIST_REF's debian/ in DEB_BUILD, unpacked with
# the user's umask as a checkout is; the tests run at build time
# (DEB_BUILD_OPTIONS=nocheck leaves them out).
deb: dist
	@tools/ensure-deps $(BUILD_PACKAGES) $(TEST_PACKAGES) $(DEB_PACKAGES)
	@set -e; version=$$(tools/check-version $(DIST_REF)); tree=$(DEB_BUILD)/vorna-$$version; \
	rm -rf $(DEB_BUILD); mkdir -p $$tree/debian; \
	cp $(DIST_DIR)/vorna-$$version.tar.gz $(DEB_BUILD)/vorna_$$version.orig.tar.gz; \
	tar -xzf $(DEB_BUILD)/vorna_$$version.orig.tar.gz -C $(DEB_BUILD) --no-same-permissions; \
	git archive --format=tar $(DIST_REF):debian | tar -xf - -C $$tree/debian --no-same-permissions; \
	cd $$tree; dpkg-buildpackage -S -us -uc -d; dpkg-buildpackage -b -us -uc
	@ls $(DEB_BUILD)/*.dsc $(DEB_BUILD)/*.changes $(DEB_BUILD)/*.deb

# Debian's build flags, as debian/rules asks for them (hardening=+all).
DEB_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get

# Prints a table against dialog, whiptail and C floors; never fails on figures.
# vorna is measured as the package installs it (build type None, so that
# Debian's build flags alone count, as under dh; stripped), linked
# dynamically as packaged and statically, each in its own tree; the node
# files go there too.
bench:
	@tools/ensure-deps $(BUILD_PACKAGES) $(BENCH_PACKAGES) $(DEB_PACKAGES)
	@set -e; for link in dynamic:OFF static:ON; do \
	  tree=$(BENCH_BUILD)/$${link%:*}; \
	  cmake -S . -B $$tree -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DVORNA_TESTS=OFF \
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

# The .clang-tidy checks over every file the build compiles (the program and
# the tests), read from the compile commands CMake writes; a finding fails.
# Debian 12's own clang-tidy (14) cannot read std::source_location; 16 is
# the fuzz build's clang.
tidy: deps
	@tools/ensure-deps $(TIDY_PACKAGES)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVORNA_TESTS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $(CMAKE_ARGS)
	run-clang-tidy-16 -clang-tidy-binary clang-tidy-16 -p $(BUILD) -j $(JOBS) -quiet '$(CURDIR)/(src|tests)/'

# What CI runs on a clean clone, here.
ci:
	.ci/run

clean:
	rm -rf $(BUILD) build-*
