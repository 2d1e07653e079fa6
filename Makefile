# The two commands of the README: `make play` and `make test`. Each installs what is missing first.
JOBS      ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
GEN       := -G Ninja
RELEASE   := build
SANITIZE  := build-asan
FUZZBUILD := build-fuzz

.PHONY: all deps release asan fuzz-build test test-release test-asan fuzz fuzz-smoke play bench format clean

all: release

deps:
	@scripts/install-deps

release: deps
	cmake -S . -B $(RELEASE) $(GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS)

asan: deps
	cmake -S . -B $(SANITIZE) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_SANITIZE=ON -DKOV_BENCH=OFF
	cmake --build $(SANITIZE) -j $(JOBS)

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKOV_FUZZ=ON -DKOV_TESTS=OFF -DKOV_BENCH=OFF
	cmake --build $(FUZZBUILD) -j $(JOBS)

test-release: release
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

test-asan: asan
	cd $(SANITIZE) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

test: test-release test-asan fuzz-smoke

fuzz-smoke: fuzz-build
	@scripts/run-fuzzers $(FUZZBUILD) $(FUZZ_SMOKE_SECONDS)

fuzz: fuzz-build
	@scripts/run-fuzzers $(FUZZBUILD) $(FUZZ_SECONDS)

play: release
	cd $(RELEASE)/data && ../kov $(ARGS)

bench: release
	@for b in $(RELEASE)/bench/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

format:
	find platform shell chunks world level render player npc objects sound frontend net tools tests bench fuzz \
	  -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(RELEASE) $(SANITIZE) $(FUZZBUILD)
