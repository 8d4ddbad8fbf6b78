# Entry points for people and CI. Everything else is CMake.
BUILD_DIR ?= build
CMAKE_FLAGS ?=

.PHONY: deps configure build run test package clean format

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

# A Release build of the program alone, in its own folder, so that build/
# keeps its behaviour: the packaged program keeps its data per user.
PACKAGE_DIR ?= build-package
CCACHE := $(shell command -v ccache 2>/dev/null)
package: deps
	@cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DQUORVIK_BUILD_TESTS=OFF -DQUORVIK_INSTALLED_LAYOUT=ON \
	  $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache) \
	  "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=2 -fstack-protector-strong" \
	  "-DCMAKE_EXE_LINKER_FLAGS=-Wl,-z,relro -Wl,-z,now" >/dev/null
	@cmake --build $(PACKAGE_DIR) --target package

format:
	@find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(PACKAGE_DIR)
