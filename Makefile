# make run [DOC=file]   installs what is missing, builds, opens the main window
# make test             installs what is missing, builds, runs the whole suite through CTest
# make test-sanitize    the whole suite again, built with AddressSanitizer and UBSan in build-sanitize
# make package          builds the Debian package $(BUILD)/rivavez_<version>_<arch>.deb
# make install          installs under PREFIX (default /usr/local), staged under DESTDIR if given
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DOC ?=
SANITIZE_BUILD ?= build-sanitize
PREFIX ?= /usr/local
DESTDIR ?=
# Leaks found by LeakSanitizer fail the tests; the suppressions name only system libraries
# (fontconfig and the like), never our code. Any UBSan report stops the test that made it.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer-suppressions.txt:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps configure build run test test-sanitize bench package install clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/rivavez $(if $(DOC),"$(DOC)")

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIVAVEZ_SANITIZE=ON >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

bench: build
	bench/compare

package: build
	cd $(BUILD) && cpack -G DEB

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

clean:
	rm -rf $(BUILD)
