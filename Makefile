# Entry points for people and CI. Every target installs what is missing first.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test

.PHONY: setup build demo test clean bench

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVANE_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target torvane

demo: build
	./$(BUILD)/torvane --version
	./$(BUILD)/torvane check -s examples/vector-properties.trv && echo "examples/vector-properties.trv is well-typed"
	cd examples/collision-avoidance && $(abspath $(BUILD))/torvane compile -t MarabouQueries \
	  -s collision-avoidance.trv --network controller:controller.onnx

# The CI build: sanitizers on, warnings are errors.
test: setup
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORVANE_SANITIZE=ON -DTORVANE_TESTS=ON -DTORVANE_WERROR=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# Times `torvane check`, the elimination of user variables, the IDX
# dataset reader and `torvane compile` to verifier queries with a Release
# build (no sanitizers, no tests); see bench/README.md. Pass script options with BENCH_ARGS, e.g. BENCH_ARGS=--quick.
bench: setup
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVANE_SANITIZE=OFF -DTORVANE_TESTS=OFF -DTORVANE_BENCH=ON
	cmake --build build-release -j $(JOBS) --target torvane torvane-onnx-gen bench_linear_elimination bench_Resources
	bash bench/check.sh --torvane build-release/torvane $(BENCH_ARGS)
	bash bench/linear.sh --bench build-release/bench/bench_linear_elimination $(BENCH_ARGS)
	build-release/bench/bench_Resources
	bash bench/hostile.sh --torvane build-release/torvane
	bash bench/compile.sh --torvane build-release/torvane $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
