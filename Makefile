# Thin front for CMake. `make` builds build/spt, `make run` runs it here, `make test` runs every
# test, `make bench` the benchmarks, `make install` installs spt (PREFIX, DESTDIR honoured).
BUILD       ?= build
PREFIX      ?= /usr/local
ARGS        ?=
CMAKE_FLAGS ?=
CMAKE_BUILD_TYPE ?= RelWithDebInfo

# Debian packages the build needs, and the ones the tests and benchmarks add.
BUILD_PACKAGES := cmake ninja-build g++ pkg-config libmount-dev
TEST_PACKAGES  := googletest libgtest-dev libgmock-dev tmux
BENCH_PACKAGES := libbenchmark-dev

.PHONY: all run test bench install configure prereqs test-prereqs bench-prereqs clean

all: configure
	cmake --build $(BUILD) --target spt

run: all
	./$(BUILD)/spt $(ARGS)

test: test-prereqs configure
	cmake --build $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure --timeout 300 -j 4

bench: bench-prereqs
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPT_BENCH=ON -DSPT_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench
	cmake --build $(BUILD)-bench --target run-bench

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

configure: prereqs
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(CMAKE_BUILD_TYPE) $(CMAKE_FLAGS); \
	fi

prereqs:
	@sh cmake/prereqs.sh $(BUILD_PACKAGES)

test-prereqs:
	@sh cmake/prereqs.sh $(BUILD_PACKAGES) $(TEST_PACKAGES)

bench-prereqs:
	@sh cmake/prereqs.sh $(BUILD_PACKAGES) $(BENCH_PACKAGES)

clean:
	rm -rf $(BUILD) $(BUILD)-bench
