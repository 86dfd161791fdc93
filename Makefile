# The two commands: `make run` starts Vantry, `make test` tests it. Both install what is
# missing first, then configure and build with CMake and Ninja.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# Warnings are errors here and in CI; `make run WERROR=OFF` relaxes it for another compiler.
WERROR ?= ON

.PHONY: run test build deps configure bench clean

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DVANTRY_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/register-desktop-file.sh $(BUILD_DIR)
	@$(BUILD_DIR)/src/vantry

test: build
	@bash scripts/run-tests.sh $(BUILD_DIR)

# Every benchmark, each beside its anchor; `make bench BENCH_ARGS=--benchmark_filter=Refresh`
# picks some.
bench: build
	@bash scripts/run-benchmarks.sh $(BUILD_DIR) $(BENCH_ARGS)

clean:
	@rm -rf $(BUILD_DIR)
