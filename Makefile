# Build and test wrapper around CMake and CTest.
BUILD    ?= build
SANITIZE ?= OFF
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_HOST ?= $(CURDIR)/demo-host
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX ?= clang++
FUZZ_CC ?= clang
FUZZ_WERROR ?= ON

.PHONY: all build test demo fuzz clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -G Ninja -DRUVA_SANITIZE=$(SANITIZE) >/dev/null

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure --timeout 300

demo: build
	$(BUILD)/host/ruvahost demo $(DEMO_HOST)

# The libFuzzer targets of fuzz/, built by clang in their own tree and run
# FUZZ_SECONDS each (FUZZ_TARGETS="textbuf login" runs only those).
# FUZZ_WERROR=OFF lets clang's own warnings pass, should they trip.
$(FUZZ_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_C_COMPILER=$(FUZZ_CC) \
	    -DRUVA_FUZZ=ON -DRUVA_WERROR=$(FUZZ_WERROR) >/dev/null

fuzz: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) build-san $(FUZZ_BUILD)
