# The two set-up commands of the README. Both install what is missing first.
#   make run   - build an optimised program and start it
#   make test  - build everything under AddressSanitizer and UndefinedBehaviorSanitizer,
#                run the whole test suite, then replay every fuzz target's seeds and
#                fuzz each briefly
#   make fuzz  - the fuzz targets for a minute each (FUZZ_SECONDS to change)
# Also:
#   make bench - build the benchmarks (optimised) and run them on generated data files

JOBS ?= $(shell nproc)

.PHONY: run test bench deps build-release build-test build-bench fuzz clean

SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
                LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0

deps:
	bash scripts/install-deps.sh

build-release: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILLWISE_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS) --target tillwise

run: build-release
	bash scripts/run.sh build/release/tillwise

build-test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTILLWISE_SANITIZE=ON -DTILLWISE_BUILD_BENCH=OFF
	cmake --build build/test -j $(JOBS)

test: build-test
	cd build/test && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)
	bash scripts/fuzz.sh 5

fuzz: deps
	bash scripts/fuzz.sh

build-bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILLWISE_BUILD_TESTS=OFF
	cmake --build build/bench -j $(JOBS)

bench: build-bench
	bash scripts/bench.sh build/bench

clean:
	rm -rf build
