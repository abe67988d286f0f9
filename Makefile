# Thin wrapper around CMake. `make` builds into build/, `make test` installs
# what is missing, builds and runs every test, `make demo` runs the main job,
# `make windows` builds the Windows outputs, `make dist` the packages users
# install.
BUILD ?= build
WIN32_BUILD ?= build-win32
WIN64_BUILD ?= build-win64
DIST ?= dist
JOBS ?= $(shell nproc)
CXX_COMPILER ?= $(shell command -v clang++ >/dev/null 2>&1 && echo clang++ || echo g++)
CMAKE_FLAGS ?=

.PHONY: all configure test test-linux test-sanitize test-windows demo bench deps windows dist clean format

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure: $(BUILD)/build.ninja

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=$(CXX_COMPILER) $(CMAKE_FLAGS)

deps:
	./scripts/install-deps

# Every test in the normal build (fuzz targets included), then again with
# AddressSanitizer and UndefinedBehaviorSanitizer, then on Windows (under
# Wine). The tests labelled "windows" check the Windows builds and the
# packages: they run in the last stage, once those are built. Each stage
# runs even when one before it failed; the last line totals every stage's
# tests, and the target fails when any stage did.
TEST_COUNTS = $(abspath $(BUILD))/test-counts
test:
	./scripts/install-deps linux windows dist
	rm -f $(TEST_COUNTS)
	-SORVEX_TEST_COUNTS=$(TEST_COUNTS) $(MAKE) test-linux
	-SORVEX_TEST_COUNTS=$(TEST_COUNTS) $(MAKE) test-sanitize
	-SORVEX_TEST_COUNTS=$(TEST_COUNTS) $(MAKE) test-windows
	@./scripts/test-total $(TEST_COUNTS) Linux Sanitizers "Windows (Wine)" "Windows checks"

test-linux: all
	./scripts/test-stage Linux --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE windows

test-sanitize:
	cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=$(CXX_COMPILER) \
		-DSORVEX_SANITIZE=ON -DSORVEX_FUZZ=OFF -DSORVEX_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)
	./scripts/test-stage Sanitizers --test-dir build-sanitize --output-on-failure -j $(JOBS) -LE windows

# The program and the module alone, then the demo on the bundled sample.
demo:
	./scripts/install-deps linux
	$(MAKE) configure
	cmake --build $(BUILD) -j $(JOBS) --target sorvex sorvex_module
	$(BUILD)/sorvex demo

bench: deps
	$(MAKE) all
	cmake --build $(BUILD) --target benchmarks
	for b in $(BUILD)/bench/*_bench; do $$b; done
	$(BUILD)/bench/whole_process

# The Windows outputs, with MinGW-w64: build-win32/sorvex.p, the 32-bit DLL
# users install; build-win64/, the module, the modeler, sorvex.exe and the
# tests for 64-bit Windows.
windows:
	./scripts/install-deps windows
	./scripts/build-win32 $(WIN32_BUILD) $(JOBS)
	cmake -S . -B $(WIN64_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
	cmake --build $(WIN64_BUILD) -j $(JOBS)

# The packages users install, from the builds above, into dist/: the Windows
# zip, the Linux tarball and the Debian package (see scripts/make-dist).
dist: all windows
	./scripts/install-deps dist
	./scripts/make-dist $(BUILD) $(WIN32_BUILD) $(WIN64_BUILD) $(DIST)

# The Windows tests under Wine, and the checks of the Windows builds and of
# the packages from the Linux build.
test-windows: windows
	$(MAKE) all
	$(MAKE) dist
	./scripts/test-windows $(WIN64_BUILD) $(BUILD) $(JOBS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(DIST)
