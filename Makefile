# The two commands: `make run` runs the delivered shock tube and compares it with the exact
# solution; `make test` builds everything and runs every test. ./run and ./test do the same
# where make is not installed yet. Each first installs what is missing (tools/setup.sh;
# SETUP=true skips that).
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
# Configuration changes of the tessola program, e.g. PARAM="kernel_type=1 h_update=0".
PARAM    ?=
# Time steps of `make run`; empty: to the time 0.2 (400 steps of 0.0005 in two dimensions, 80 of
# 0.0025 in one).
STEPS    ?=
# A case file of bralin (or a directory holding one, e.g. examples/toro/test1) for `make run`:
# tessola --case against bralin on the same file, in one dimension (DIM=2: the two-dimensional
# strip). CASE_PARAM holds the items of the case runs, before those of PARAM.
CASE     ?=
DIM      ?= 1
# The adaptive scheme (PARAM="scheme=adaptive") keeps its own smoothing lengths from the density.
CASE_H = $(if $(filter scheme=adaptive scheme=2,$(PARAM)),,h_update=none)
CASE_PARAM ?= $(strip $(if $(filter 2,$(DIM)),$(CASE_H) ghost_band=search_h,tube_setup=one_d dim=1 ghost_particles=false $(CASE_H)))
# Checks of `make run`: delivered (the bounds of the delivered run, for that run at t = 0.2) or none.
CHECKS   ?= delivered
SANITIZE ?= OFF
SETUP    ?= tools/setup.sh

MAKEFLAGS += --no-print-directory

# A sanitized build leaves the benchmarks out: their timings would mean nothing.
BENCH_IN_BUILD = $(if $(filter ON,$(SANITIZE)),OFF,ON)
CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=Release -DTESSOLA_SANITIZE=$(SANITIZE) -DTESSOLA_PARAM="$(PARAM)" \
              -DTESSOLA_BUILD_BENCH=$(BENCH_IN_BUILD)

# $(call quiet_build,WHAT,CMAKE OPTIONS,BUILD OPTIONS): configure and build with one line on the
# console; cmake's and the compiler's output go to $(BUILD)/build.log, whose end is shown when the
# build fails. The notes of the configuration (a library or package missing) are shown.
define quiet_build
	@mkdir -p $(BUILD)
	@echo "== build: $(1) in $(BUILD) (compiler output in $(BUILD)/build.log)"
	@{ cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(2) && cmake --build $(BUILD) -j $(JOBS) $(3); } \
	  >$(BUILD)/build.log 2>&1; status=$$?; \
	  sed -n 's/^-- note: /   note: /p' $(BUILD)/build.log; \
	  if [ $$status -ne 0 ]; then \
	    echo "the build failed; the last lines of $(BUILD)/build.log:"; tail -n 30 $(BUILD)/build.log; exit 1; \
	  fi
endef

.PHONY: all build test run bench clean

all: build

# The four programs (tessola, tessola_config, bralin, sph_compare) with the compiler's output on
# the console; the tests and benchmarks are built by `make test` and `make bench`. After a change of
# the solver, `cmake --build build --target tessola` rebuilds tessola alone (with the PARAM the
# build directory was configured with).
PROGRAMS = tessola tessola_config bralin sph_compare
build:
	@$(SETUP) run
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DTESSOLA_REQUIRE_TESTS=OFF -DTESSOLA_REQUIRE_BENCH=OFF >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

# Fails when GoogleTest is missing or when no test ran.
test:
	@$(SETUP) test
	$(call quiet_build,everything,-DTESSOLA_REQUIRE_TESTS=ON -DTESSOLA_REQUIRE_BENCH=OFF)
	@echo "== tests: ctest in $(BUILD)"
	@cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# The run script builds the programs it needs (tessola, tessola_config, bralin, sph_compare) itself.
run:
	@$(SETUP) run
	@BUILD=$(BUILD) STEPS=$(STEPS) PARAM="$(if $(CASE),$(CASE_PARAM) )$(PARAM)" CASE="$(CASE)" CHECKS=$(CHECKS) JOBS=$(JOBS) SANITIZE=$(SANITIZE) tools/run_shock_tube.sh

bench:
	@$(SETUP) test
	$(call quiet_build,the benchmarks,-DTESSOLA_REQUIRE_BENCH=ON,--target benchmarks)
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) out

# The alternatives of the configuration against the exact solution, in one command: a table and
# a figure in out/study/ (docs/alternatives.md shows them). It builds tessola once per alternative
# (the delivered ones and the adaptive scheme with each of its parts switched off) and runs each
# build to t = 0.2, two at a time; it prints its wall and CPU time at the end. Both grow with
# what else the machine runs: docs/alternatives.md gives them for an idle two-core machine.
.PHONY: study
study:
	@$(SETUP) run
	@$${PYTHON:-/usr/bin/python3} tools/study_alternatives.py $(STUDY_ARGS)

# The convergence study: the one-dimensional tube at k = 2 ... 32 and the two-dimensional tube at
# 1x, 2x and 4x the delivered resolution, each in the delivered and in the adaptive scheme
# (scheme=adaptive), against the exact solution at t = 0.2; prints the table of errors and
# observed orders of both schemes, writes out/convergence/convergence.md and .png
# (tools/convergence_study.py). Most of its time is the two-dimensional run at 4x; it prints its
# wall and CPU time at the end (docs/convergence.md gives them).
.PHONY: convergence
convergence:
	@$(SETUP) run
	@/usr/bin/python3 tools/convergence_study.py

# The verification suite: Toro's five Riemann problems (examples/toro) in one dimension at
# k = 2, 4, 8 and Sod's problem in the two-dimensional strip at k = 2, 4, each to its output time
# against the exact solution; prints the table of L1 errors with observed orders, writes it with a
# figure per test to out/suite/ (tools/case_suite.py). Its builds are kept between runs.
.PHONY: suite
suite:
	@$(SETUP) run
	@/usr/bin/python3 tools/case_suite.py $(SUITE_ARGS)
