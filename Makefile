# Entry points for people and CI. Everything else is CMake.
BUILD_DIR ?= build
CMAKE_FLAGS ?=

.PHONY: deps configure build run test clean format

deps:
	@bash tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

run: build
	./$(BUILD_DIR)/quorvik-link-builder

test: build
	@bash tools/run-tests.sh $(BUILD_DIR)

format:
	@find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
