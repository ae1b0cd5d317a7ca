# Thin wrapper over the CMake presets. `make run` builds and starts the program;
# `make test` builds and runs every test.
.PHONY: all build run test asan-test tsan-test e2e-test deps clean

all: build

deps:
	@tools/ensure-deps

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default

# The program runs in a working folder of its own, kept between runs.
run: build
	mkdir -p work-company
	cd work-company && ../build/default/kvelano

test: build
	ctest --preset default

asan-test: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	ctest --preset asan

tsan-test: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan
	ctest --preset tsan

e2e-test: build
	tests/e2e/run build/default/kvelano

clean:
	rm -rf build
