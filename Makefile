# Build, test, demonstration, installation and packaging: a wrapper around
# CMake and CTest.  make demo and make test first install the Debian
# packages the machine lacks (packaging/deps), so a fresh Debian machine
# needs no other command.
BUILD     ?= build
SANITIZE  ?= OFF
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_HOST ?= $(CURDIR)/demo-host
PREFIX    ?= /usr/local
DESTDIR   ?=
BUILD_TYPE ?=
# The package's version, as the top CMakeLists.txt names it.
VERSION   ?= $(shell sed -n 's/^project.ruva VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
DEBDIR    ?= $(BUILD)
# The package's own build tree (Debian's build flags) and its maintainer.
DEB_BUILD ?= $(BUILD)-deb
MAINTAINER ?= RUVA Velmora packaging team <packaging@ruva-velmora.org>
DEPS      := bash packaging/deps
# What make demo runs and make install installs (ruvahost brings the idtools,
# the driver stand-in and Driver.o with it).
PROGRAMS  := ruvaadm ruvainst ruvadiag ruvaconf ruvahost at386term

# Configures the build tree once.  Paths are quoted in every recipe: the
# clone's path may hold a space.
CONFIGURE = test -f "$(BUILD)/CMakeCache.txt" || cmake -S . -B "$(BUILD)" -G Ninja -DRUVA_SANITIZE=$(SANITIZE) \
	    $(if $(BUILD_TYPE),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE)) >/dev/null

FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX     ?= clang++
FUZZ_CC      ?= clang
FUZZ_WERROR  ?= ON

.PHONY: all build test demo programs install-build install uninstall deb fuzz clean

all: build

# Everything, the tests included.
build:
	@$(DEPS) build
	@$(CONFIGURE)
	cmake --build "$(BUILD)" -j $(JOBS)

test:
	@$(DEPS) test
	@$(CONFIGURE)
	cmake --build "$(BUILD)" -j $(JOBS)
	ctest --test-dir "$(BUILD)" -j $(JOBS) --output-on-failure --timeout 300

# Only the programs, not the tests.
programs:
	@$(DEPS) build
	@$(CONFIGURE)
	cmake --build "$(BUILD)" -j $(JOBS) --target $(PROGRAMS)

demo: programs
	"$(BUILD)/host/ruvahost" demo "$(DEMO_HOST)"

# What the package installs, built as the package's programs are: in the
# package's build tree DEB_BUILD with Debian's flags (hardening included),
# stripped.  install-build only builds them (as yourself, before a sudo make
# install that then only copies).
install-build:
	@$(DEPS) install
	JOBS='$(JOBS)' bash packaging/hardened_build.sh "$(DEB_BUILD)" >/dev/null

install: install-build
	PREFIX='$(PREFIX)' DESTDIR='$(DESTDIR)' bash packaging/install.sh install "$(DEB_BUILD)"

uninstall:
	PREFIX='$(PREFIX)' DESTDIR='$(DESTDIR)' bash packaging/install.sh uninstall

# The Debian package, built in its own tree DEB_BUILD with the flags of
# dpkg-buildflags (hardening included); the same commit gives the same
# package byte for byte.
deb:
	@$(DEPS) package
	MAINTAINER='$(MAINTAINER)' JOBS='$(JOBS)' bash packaging/deb.sh "$(DEB_BUILD)" "$(VERSION)" "$(DEBDIR)"

# The libFuzzer targets of fuzz/, built by clang in their own tree and run
# FUZZ_SECONDS each (FUZZ_TARGETS="textbuf login" runs only those).
# FUZZ_WERROR=OFF lets clang's own warnings pass, should they trip.
fuzz:
	@$(DEPS) fuzz
	@test -f "$(FUZZ_BUILD)/CMakeCache.txt" || cmake -S . -B "$(FUZZ_BUILD)" -G Ninja -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	    -DCMAKE_C_COMPILER=$(FUZZ_CC) -DRUVA_FUZZ=ON -DRUVA_WERROR=$(FUZZ_WERROR) >/dev/null
	cmake --build "$(FUZZ_BUILD)" -j $(JOBS) --target fuzz_targets
	fuzz/run.sh "$(FUZZ_BUILD)" $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf "$(BUILD)" "$(DEB_BUILD)" build-san build-san-deb build-release "$(FUZZ_BUILD)"
