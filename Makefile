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
VERSION   ?= 1.7
DEBDIR    ?= $(BUILD)
DEPS      := bash packaging/deps
# What make demo runs and make install installs (ruvahost brings the idtools,
# the driver stand-in and Driver.o with it).
PROGRAMS  := ruvaadm ruvainst ruvahost at386term

# Configures the build tree once.
CONFIGURE = test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -G Ninja -DRUVA_SANITIZE=$(SANITIZE) >/dev/null

.PHONY: all build test demo programs install uninstall deb clean

all: build

# Everything, the tests included.
build:
	@$(DEPS) build
	@$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

test:
	@$(DEPS) test
	@$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

# Only the programs, not the tests.
programs:
	@$(DEPS) build
	@$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

demo: programs
	$(BUILD)/host/ruvahost demo $(DEMO_HOST)

install: programs
	PREFIX='$(PREFIX)' DESTDIR='$(DESTDIR)' bash packaging/install.sh install $(BUILD)

uninstall:
	PREFIX='$(PREFIX)' DESTDIR='$(DESTDIR)' bash packaging/install.sh uninstall

deb: programs
	@$(DEPS) package
	bash packaging/deb.sh $(BUILD) $(VERSION) $(DEBDIR)

clean:
	rm -rf $(BUILD) build-san
