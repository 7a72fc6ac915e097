# Thin front for CMake. `make` builds build/spt, `make run` runs it here and says its status,
# `make test` runs every test (LABEL=unit only the quick ones), `make check` the source checks
# (clang-format, the seam, the order of the includes), `make bench` the benchmarks,
# `make fuzz` the fuzzers (FUZZ_SECONDS each), `make install` installs spt, its manual page,
# licence and change log (PREFIX, DESTDIR honoured), `make deb` the Debian package in
# build-deb/package/. `make` and `make run` need only the build packages.
BUILD       ?= build
PREFIX      ?= /usr/local
ARGS        ?=
CMAKE_FLAGS ?=
# Empty keeps the build type of an existing tree (a new one gets RelWithDebInfo).
CMAKE_BUILD_TYPE ?=
LABEL       ?=
FUZZ_SECONDS ?= 60
FUZZERS     ?=

# Debian packages the build needs, and the ones the tests, benchmarks and fuzzers add.
BUILD_PACKAGES := cmake ninja-build g++
TEST_PACKAGES  := googletest libgtest-dev libgmock-dev tmux nlohmann-json3-dev python3-jsonschema \
                  strace monitoring-plugins-basic locales
BENCH_PACKAGES := libbenchmark-dev lld
DEB_PACKAGES   := dpkg-dev file lld
FUZZ_PACKAGES  := clang
CHECK_PACKAGES := clang-format git

# Run on every call, so that the CMAKE_FLAGS and CMAKE_BUILD_TYPE given take effect in an
# existing tree too; on a configured tree it takes a fraction of a second.
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja \
            $(if $(CMAKE_BUILD_TYPE),-DCMAKE_BUILD_TYPE=$(CMAKE_BUILD_TYPE)) $(CMAKE_FLAGS)

.PHONY: all run test check bench fuzz install deb bare-run prereqs test-prereqs bench-prereqs \
        deb-prereqs fuzz-prereqs check-prereqs clean

# The tests stay as the tree has them: off in a new tree, on once `make test` has run.
all: prereqs
	$(CONFIGURE)
	cmake --build $(BUILD) --target spt

# spt's status is its report (the free space), not a failure: said, and make goes on.
run: all
	@./$(BUILD)/spt $(ARGS); echo "spt exited with status $$?"

# The tests are turned on, whatever the tree had; ctest fails when it finds none to run.
test: test-prereqs
	$(CONFIGURE) -DSPT_TESTS=ON
	cmake --build $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error --timeout 300 -j 4 \
	  $(if $(LABEL),-L '$(LABEL)')

# The source checks, as CI runs them first: cmake/checks.sh says what each is.
check: check-prereqs
	bash cmake/checks.sh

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

# `make run` from a clean clone of HEAD with every file of the other packages hidden, as on a
# machine that has only the build packages (root; skipped with a message otherwise).
bare-run:
	@bash cmake/bare_run.sh $(TEST_PACKAGES) $(BENCH_PACKAGES) $(DEB_PACKAGES) $(FUZZ_PACKAGES)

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

check-prereqs:
	@sh cmake/prereqs.sh $(CHECK_PACKAGES)

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-deb $(BUILD)-fuzz
