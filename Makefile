# Thin front for CMake. `make` builds build/spt, `make run` runs it here and says its status,
# `make test` runs every test, `make bench` the benchmarks, `make fuzz` the fuzzers (FUZZ_SECONDS
# each), `make install` installs spt, its manual page, licence and change log (PREFIX, DESTDIR
# honoured), `make deb` the Debian package in
# build-deb/package/.
BUILD       ?= build
PREFIX      ?= /usr/local
ARGS        ?=
CMAKE_FLAGS ?=
CMAKE_BUILD_TYPE ?= RelWithDebInfo
FUZZ_SECONDS ?= 60
FUZZERS     ?=

# Debian packages the build needs, and the ones the tests, benchmarks and fuzzers add.
BUILD_PACKAGES := cmake ninja-build g++
TEST_PACKAGES  := googletest libgtest-dev libgmock-dev tmux nlohmann-json3-dev
BENCH_PACKAGES := libbenchmark-dev
DEB_PACKAGES   := dpkg-dev file
FUZZ_PACKAGES  := clang

.PHONY: all run test bench fuzz install deb configure prereqs test-prereqs bench-prereqs \
        deb-prereqs fuzz-prereqs clean

all: configure
	cmake --build $(BUILD) --target spt

# spt's status is its report (the free space), not a failure: said, and make goes on.
run: all
	@./$(BUILD)/spt $(ARGS); echo "spt exited with status $$?"

test: test-prereqs configure
	cmake --build $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure --timeout 300 -j 4

bench: bench-prereqs
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPT_BENCH=ON -DSPT_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-bench
	cmake --build $(BUILD)-bench --target run-bench

# The fuzzers in a tree of their own (clang, ASan + UBSan, no GoogleTest), each run FUZZ_SECONDS;
# FUZZERS names some of them (profile drive_map ...), all when empty.
fuzz: fuzz-prereqs
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DSPT_TESTS=OFF -DSPT_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-fuzz --target fuzzers -j 4
	bash tests/fuzz/run_fuzzers.sh $(BUILD)-fuzz $(FUZZ_SECONDS) $(FUZZERS)

install: all
	cmake --install $(BUILD) --prefix $(PREFIX)

# A release build of its own, without the tests, packed by CPack; dpkg-shlibdeps fills Depends.
deb: deb-prereqs
	cmake -S . -B $(BUILD)-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPT_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD)-deb --target spt
	cd $(BUILD)-deb && cpack -G DEB
	@ls -1 $(BUILD)-deb/package/*.deb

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

deb-prereqs:
	@sh cmake/prereqs.sh $(BUILD_PACKAGES) $(DEB_PACKAGES)

fuzz-prereqs:
	@sh cmake/prereqs.sh $(BUILD_PACKAGES) $(FUZZ_PACKAGES)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-deb $(BUILD)-fuzz
