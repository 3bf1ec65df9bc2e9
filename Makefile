# The two commands a newcomer needs: `make run` and `make test`.
JOBS ?= $(shell nproc)
.PHONY: all deps build test run asan-test format format-check tidy bench fuzz deb clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

test: build
	ctest --preset default -j $(JOBS)

asan-test: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

run:
	@bash scripts/install-deps.sh --run
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS) --target caldrine caldrine-cw dxsoftex
	bash scripts/run.sh build/default/bin

# clang-tidy with .clang-tidy over every source file of the default build; files unchanged since they passed
# are skipped.
tidy: build
	python3 scripts/tidy.py build/default -j $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS on its corpus (clang build under build/fuzz).
FUZZ_SECONDS ?= 60
fuzz: deps
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) bash tests/fuzz/run.sh

bench: build
	cmake --build --preset default -j $(JOBS) --target benchmarks
	bash bench/run.sh build/default

# caldrine_<version>_<arch>.deb, built with the distribution's flags.
deb: deps
	JOBS=$(JOBS) bash scripts/build-deb.sh

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
