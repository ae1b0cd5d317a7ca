# Thin wrapper over the CMake presets. `make run` builds and starts the program;
# `make test` builds and runs every test.
.PHONY: all build run reset-company test asan-test tsan-test e2e-test fuzz install deps clean

all: build

deps:
	@tools/ensure-deps

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default

# The program runs on the sample company in a working folder of its own, laid out once and kept
# between runs with the user's changes; reset-company lays it out afresh.
COMPANY := work-company

run: build
	@[ -f $(COMPANY)/ACNT.KCH ] || ./build/default/kvelano demo $(COMPANY)
	cd $(COMPANY) && $(CURDIR)/build/default/kvelano

reset-company: build
	rm -rf $(COMPANY)
	./build/default/kvelano demo $(COMPANY)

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

# Every fuzz target of fuzz/ for FUZZ_SECONDS each, seeded from the sample company (clang).
FUZZ_SECONDS ?= 60

fuzz: build
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz
	fuzz/run build/fuzz build/default/kvelano $(FUZZ_SECONDS)

# The program into $(PREFIX)/bin.
PREFIX ?= $(HOME)/.local

install: build
	install -d $(DESTDIR)$(PREFIX)/bin
	install -m 755 build/default/kvelano $(DESTDIR)$(PREFIX)/bin/kvelano

clean:
	rm -rf build
