# Build and test wrapper around CMake and CTest.
BUILD    ?= build
SANITIZE ?= OFF
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_HOST ?= $(CURDIR)/demo-host

.PHONY: all build test demo clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G Ninja -DRUVA_SANITIZE=$(SANITIZE) >/dev/null

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

demo: build
	$(BUILD)/host/ruvahost demo $(DEMO_HOST)

clean:
	rm -rf $(BUILD) build-san
