# The front door: every target installs what it needs first.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

BUILD_PACKAGES := cmake g++ make pkg-config libncurses-dev ncurses-base ncurses-term
TEST_PACKAGES  := libgtest-dev libvterm-dev

.PHONY: all deps test-deps build run test clean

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

clean:
	rm -rf $(BUILD) build-*
