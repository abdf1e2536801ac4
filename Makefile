# Two commands set everything up: `make demo` and `make test`. `make bench` measures.
BUILD ?= build
BENCH_BUILD ?= build-release
ARGS ?=
CMAKE_FLAGS ?=

.PHONY: demo test bench build deps format clean

deps:
	@tools/install-deps

$(BUILD)/build.ninja: | deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: deps $(BUILD)/build.ninja
	@cmake --build $(BUILD)

demo: build
	@mkdir -p run
	@cd run && ../$(BUILD)/app/vantor-demo $(ARGS)

test: build
	@tools/run-tests $(BUILD)

# The frame benchmark is optional: when it does not build, the report says so.
bench: deps
	@echo "bench: building the benchmarks in $(BENCH_BUILD) (release)"
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOR_BENCH=ON \
		-DVANTOR_TESTS=OFF >/dev/null
	@cmake --build $(BENCH_BUILD) --target math_bench vantor_mathaccuracy
	@cmake --build $(BENCH_BUILD) --target frame_bench || echo "bench: frame_bench did not build"
	@tools/run-bench $(BENCH_BUILD)

format:
	@git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) $(BENCH_BUILD) build-asan build-hardened
