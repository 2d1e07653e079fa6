# The two commands of the README: `make play` and `make test`. Each installs what is missing first.
JOBS      ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
GEN       := -G Ninja
RELEASE   := build
SANITIZE  := build-asan
FUZZBUILD := build-fuzz
TSANBUILD := build-tsan

.PHONY: all deps release asan tsan fuzz-build test test-release test-asan test-tsan fuzz fuzz-smoke play bench format clean

all: release

deps:
	@scripts/install-deps

release: deps
	cmake -S . -B $(RELEASE) $(GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS)

asan: deps
	cmake -S . -B $(SANITIZE) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_SANITIZE=ON -DKOV_BENCH=OFF
	cmake --build $(SANITIZE) -j $(JOBS)

# The code that runs on several threads (the chunk library's file reading and writing), under
# ThreadSanitizer.
tsan: deps
	cmake -S . -B $(TSANBUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOV_TSAN=ON -DKOV_BENCH=OFF
	cmake --build $(TSANBUILD) -j $(JOBS) --target kov_chunks_tests

fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKOV_FUZZ=ON -DKOV_TESTS=OFF -DKOV_BENCH=OFF
	cmake --build $(FUZZBUILD) -j $(JOBS)

test-release: release
	cd $(RELEASE) && ctest --output-on-failure -j $(JOBS)

test-asan: asan
	cd $(SANITIZE) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

test-tsan: tsan
	TSAN_OPTIONS=halt_on_error=1 $(TSANBUILD)/tests/chunks/kov_chunks_tests --gtest_brief=1

test: test-release test-asan test-tsan fuzz-smoke

fuzz-smoke: fuzz-build
	@scripts/run-fuzzers $(FUZZBUILD) $(FUZZ_SMOKE_SECONDS)

fuzz: fuzz-build
	@scripts/run-fuzzers $(FUZZBUILD) $(FUZZ_SECONDS)

# `make play`: a window where a display is present (windowed, WINDOW_ARGS), running until the window is
# closed; else (no DISPLAY nor WAYLAND_DISPLAY, or KOV_BACKEND=headless) a headless run of
# HEADLESS_FRAMES frames. PLAY_FRAMES, when set, bounds either run (KOV_FRAMES; a window shows about 60 a
# second). The program prints a report of the run. DEMO_LEVEL names the level started with "-n"; ARGS
# adds to the command line.
DEMO_LEVEL  ?= demo
PLAY_FRAMES ?=
HEADLESS_FRAMES ?= 300
WINDOW_ARGS ?= -w

play: release
	cd $(RELEASE)/data && \
	if [ "$$KOV_BACKEND" = headless ] || { [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; }; then \
	  KOV_BACKEND=headless KOV_FRAMES=$(or $(PLAY_FRAMES),$(HEADLESS_FRAMES)) ../kov -n $(DEMO_LEVEL) $(ARGS); \
	elif [ -n "$(PLAY_FRAMES)" ]; then \
	  KOV_FRAMES=$(PLAY_FRAMES) ../kov -n $(DEMO_LEVEL) $(WINDOW_ARGS) $(ARGS); \
	else \
	  ../kov -n $(DEMO_LEVEL) $(WINDOW_ARGS) $(ARGS); \
	fi

bench: release
	@for b in $(RELEASE)/bench/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

format:
	find platform shell chunks world level render player npc objects sound frontend net tools tests bench fuzz \
	  -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(RELEASE) $(SANITIZE) $(TSANBUILD) $(FUZZBUILD)
