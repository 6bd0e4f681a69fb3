# The two set-up commands of the README. Both install what is missing first.
#   make run   - build an optimised program and start it
#   make test  - build everything and run the whole test suite

JOBS ?= $(shell nproc)

.PHONY: run test deps build-release build-test clean

deps:
	bash scripts/install-deps.sh

build-release: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTILLWISE_BUILD_TESTS=OFF
	cmake --build build/release -j $(JOBS) --target tillwise

run: build-release
	bash scripts/run.sh build/release/tillwise

build-test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug
	cmake --build build/test -j $(JOBS)

test: build-test
	cd build/test && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build
