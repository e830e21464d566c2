# Entry points for people and CI. Every target installs what is missing first.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test

.PHONY: setup build demo test clean

setup:
	@bash scripts/setup.sh

build: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTORVANE_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target torvane

demo: build
	./$(BUILD)/torvane --version
	./$(BUILD)/torvane check -s examples/vector-properties.trv && echo "examples/vector-properties.trv is well-typed"

test: setup
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTORVANE_SANITIZE=ON -DTORVANE_TESTS=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	cd $(TEST_BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(TEST_BUILD)
