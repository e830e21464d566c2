# Entry points for people and CI. Every target installs what is missing first.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
# Where `make install` puts the program: $(PREFIX)/bin/torvane.
PREFIX ?= $(HOME)/.local

.PHONY: setup build install demo test clean bench

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVANE_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target torvane

# Puts the program in $(PREFIX)/bin (the same as
# `cmake --install $(BUILD) --prefix $(PREFIX)`), and says how to put that
# folder on the PATH when it is not there yet.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)
	@case ":$$PATH:" in *":$(PREFIX)/bin:"*) ;; \
	  *) echo "$(PREFIX)/bin is not on your PATH; add it with: export PATH=\"$(PREFIX)/bin:\$$PATH\"" ;; esac

# Also builds the test verifier (a tiny Z3-based stand-in for Marabou, fine
# for the examples' small networks) to verify one example end to end. It
# works on a copy of examples/ in the build folder: checking writes the
# interface file (.trvo) beside each specification.
DEMO = $(abspath $(BUILD))/examples
demo: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVANE_TESTS=OFF -DTORVANE_TEST_VERIFIER=ON
	cmake --build $(BUILD) -j $(JOBS) --target torvane torvane-test-verifier
	rm -rf $(DEMO) && cp -R examples $(DEMO)
	./$(BUILD)/torvane --version
	cd $(DEMO) && $(abspath $(BUILD))/torvane check -s vector-properties.trv && echo "vector-properties.trv is well-typed"
	cd $(DEMO)/collision-avoidance && $(abspath $(BUILD))/torvane compile -t MarabouQueries \
	  -s collision-avoidance.trv --network controller:controller.onnx
	cd $(DEMO)/collision-avoidance && $(abspath $(BUILD))/torvane verify -v Marabou \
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
# driver's cost per query, the test verifier beside Z3 alone and checking
# under the diagnostic typing systems
# with a Release build (no sanitizers, no tests); see bench/README.md. Pass
# script options with BENCH_ARGS, e.g. BENCH_ARGS=--quick.
bench: setup
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVANE_SANITIZE=OFF -DTORVANE_TESTS=OFF -DTORVANE_BENCH=ON -DTORVANE_TEST_VERIFIER=ON
	cmake --build build-release -j $(JOBS) --target torvane bench_linear_elimination bench_Resources torvane-test-verifier torvane-onnx-gen \
	  bench_test_verifier
	bash bench/check.sh --torvane build-release/torvane $(BENCH_ARGS)
	bash bench/checker.sh --torvane build-release/torvane $(BENCH_ARGS)
	bash bench/linear.sh --bench build-release/bench/bench_linear_elimination $(BENCH_ARGS)
	build-release/bench/bench_Resources
	bash bench/hostile.sh --torvane build-release/torvane
	bash bench/verify.sh --torvane build-release/torvane --verifier build-release/torvane-test-verifier \
	  --onnx-gen build-release/torvane-onnx-gen
	build-release/bench/bench_test_verifier --verifier build-release/torvane-test-verifier
	bash bench/diagnostic.sh --torvane build-release/torvane
	bash bench/compile.sh --torvane build-release/torvane $(BENCH_ARGS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
