# The two commands: `make run` runs the delivered shock tube and compares it with the exact
# solution; `make test` builds everything and runs every test.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
# Configuration changes of the tessola program, e.g. PARAM="kernel_type=1 h_update=0".
PARAM    ?=
# Time steps of `make run` (400 steps of 0.0005 reach the time 0.2).
STEPS    ?= 400
SANITIZE ?= OFF

CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DTESSOLA_SANITIZE=$(SANITIZE) -DTESSOLA_PARAM="$(PARAM)"

.PHONY: all build test run bench clean

all: build

build:
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The run script builds the three programs it needs (tessola, bralin, sph_compare) itself.
run:
	@BUILD=$(BUILD) STEPS=$(STEPS) PARAM="$(PARAM)" JOBS=$(JOBS) SANITIZE=$(SANITIZE) tools/run_shock_tube.sh

bench: build
	@cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) run
