# Two commands set everything up: `make demo` and `make test`. `make bench` measures;
# `make package` builds the math library's Debian packages. `make test-arm64` cross-builds
# for ARM64 and runs its tests and the headless demo under qemu-aarch64 (on x86-64).
# Each target has its own build folder, all Ninja; README's recipes use folders of their own.
BUILD ?= build
BENCH_BUILD ?= build-release
PACKAGE_BUILD ?= build-package
ARM64_BUILD ?= build-arm64
ARGS ?=
CMAKE_FLAGS ?=

.PHONY: demo test test-arm64 bench build package deps format clean

deps:
	@tools/install-deps

# A folder configured by another generator (e.g. by hand) cannot be reused: say so plainly.
$(BUILD)/build.ninja: | deps
	@if [ -f $(BUILD)/CMakeCache.txt ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$$' $(BUILD)/CMakeCache.txt; then \
		echo "error: $(BUILD)/ was configured with another generator; remove it or pass BUILD=<folder>" >&2; \
		exit 1; fi
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD)

# Only the demo and what it links: the tests are built by `make test`.
demo: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD) --target vantor-demo
	@mkdir -p run
	@cd run && ../$(BUILD)/app/vantor-demo $(ARGS)

test: build
	@tools/run-tests $(BUILD)

# The ARM64 build under emulation; then, with this build's demo, its captures against ours.
test-arm64: deps $(BUILD)/build.ninja
	@CMAKE_FLAGS="$(CMAKE_FLAGS)" tools/test-arm64 $(ARM64_BUILD)
	@cmake --build $(BUILD) --target scene_tests vantor-demo
	@echo "test-arm64: its captures against this build's (same faces, differences only on edges)"
	@VANTOR_OTHER_CAPTURES=$(CURDIR)/$(ARM64_BUILD)/captures tools/run-tests $(BUILD) -R AgainstOtherBuild

# The frame benchmark is optional: when it does not build, the report says so.
bench: deps
	@echo "bench: building the benchmarks in $(BENCH_BUILD) (release)"
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOR_BENCH=ON \
		-DVANTOR_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) --target math_bench vantor_mathaccuracy array_bench
	@cmake --build $(BENCH_BUILD) --target frame_bench || echo "bench: frame_bench did not build"
	@tools/run-bench $(BENCH_BUILD)

# The library alone, optimised, needs only a C++ compiler and CMake (and Ninja here).
package:
	@echo "package: building the math library alone in $(PACKAGE_BUILD) (release) and packaging it"
	@cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOR_DEMO=OFF >/dev/null
	@cmake --build $(PACKAGE_BUILD)
	@rm -f $(PACKAGE_BUILD)/*.deb
	@cd $(PACKAGE_BUILD) && cpack >cpack-output.txt 2>&1 || { cat cpack-output.txt; exit 1; }
	@ls $(PACKAGE_BUILD)/*.deb | sed 's/^/package: wrote /'

format:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) $(BENCH_BUILD) $(PACKAGE_BUILD) $(ARM64_BUILD) build-asan build-hardened
