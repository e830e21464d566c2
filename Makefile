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

# Also builds the test verifier (a tiny Z3-based stand-in for Marabou, fine
# for the examples' small networks) to verify one example end to end.
demo: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVANE_TESTS=OFF -DTORVANE_TEST_VERIFIER=ON
	cmake --build $(BUILD) -j $(JOBS) --target torvane torvane-test-verifier
	./$(BUILD)/torvane --version
	./$(BUILD)/torvane check -s examples/vector-properties.trv && echo "examples/vector-properties.trv is well-typed"
	cd examples/collision-avoidance && $(abspath $(BUILD))/torvane compile -t MarabouQueries \
	  -s collision-avoidance.trv --network controller:controller.onnx
	cd examples/collision-avoidance && $(abspath $(BUILD))/torvane verify -v Marabou \
	  -s collision-avoidance.trv --network controller:controller.onnx \
	  --verifier-location $(abspath $(BUILD))/torvane-test-verifier

# The CI build: sanitizers on, warnings are errors.
test: setup
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORVANE_SANITIZE=ON -DTORVANE_TESTS=ON -DTORVANE_WERROR=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

# Times `torvane check` (and, against their goals, long decimal literals,
# many binders and nested literals), the elimination of user variables, the IDX
# dataset reader, `torvane compile` to verifier queries, the verification
# driver's cost per query and checking under the diagnostic typing systems
# with a Release build (no sanitizers, no tests); see bench/README.md. Pass
# script options with BENCH_ARGS, e.g. BENCH_ARGS=--quick.
bench: setup
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVANE_SANITIZE=OFF -DTORVANE_TESTS=OFF -DTORVANE_BENCH=ON -DTORVANE_TEST_VERIFIER=ON
	cmake --build build-release -j $(JOBS) --target torvane bench_linear_elimination bench_Resources torvane-test-verifier torvane-onnx-gen
	bash bench/check.sh --torvane build-release/torvane $(BENCH_ARGS)
	bash bench/checker.sh --torvane build-release/torvane $(BENCH_ARGS)
	bash bench/linear.sh --bench build-release/bench/bench_linear_elimination $(BENCH_ARGS)
	build-release/bench/bench_Resources
	bash bench/hostile.sh --torvane build-release/torvane
	bash bench/verify.sh --torvane build-release/torvane --verifier build-release/torvane-test-verifier \
	  --onnx-gen build-release/torvane-onnx-gen
	bash bench/diagnostic.sh --torvane build-release/torvane
	bash bench/compile.sh --torvane build-release/torvane $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
