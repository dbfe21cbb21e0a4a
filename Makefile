# Set-up commands (see README): `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# A test that hangs fails after this many seconds instead of holding up the run.
TEST_TIMEOUT ?= 600
CTEST = ctest --timeout $(TEST_TIMEOUT) --output-on-failure -j $(JOBS)

.PHONY: deps build run test test-sanitize test-tsan fuzz bench format format-check clean build-separate

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# With a display, opens the window. Without one, says a phrase (espeak-ng) into the
# microphone of a headless run that plays the bundled demo script, and says where the
# chorus and the frames went (the program itself prints nothing).
DEMO_OUT = $(BUILD)/demo-run
DEMO_SCRIPT = $(BUILD)/bundle/demo/script.json
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/jibberloo; \
	else \
	  rm -rf $(DEMO_OUT) && mkdir -p $(DEMO_OUT) && \
	  espeak-ng -s 150 -w $(DEMO_OUT)/spoken.wav "Hello there, how are you today" && \
	  sox $(DEMO_OUT)/spoken.wav -r 11025 -c 1 -b 16 $(DEMO_OUT)/microphone.wav pad 2 6 && \
	  $(BUILD)/jibberloo --headless --documents $(DEMO_OUT)/Documents --script $(DEMO_SCRIPT) \
	    --mic $(DEMO_OUT)/microphone.wav --speaker $(DEMO_OUT)/speaker.wav \
	    --frames $(DEMO_OUT)/frames --until 10 && \
	  echo "make run: no display, so the program ran headless on the bundled demo script $(DEMO_SCRIPT)," && \
	  echo "make run: hearing $(DEMO_OUT)/microphone.wav; the characters' chorus is in $(DEMO_OUT)/speaker.wav" && \
	  echo "make run: $$(ls $(DEMO_OUT)/frames | wc -l) PNG frames of its screen, one every 0.1 s, are in $(DEMO_OUT)/frames/"; \
	fi

test: build
	@$(CTEST) --test-dir $(BUILD)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer (clang), in the
# tree that also builds the fuzz targets.
ASAN_BUILD = build-asan
ASAN_CMAKE = CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DJIB_SANITIZE=address,undefined -DJIB_FUZZ=ON -DJIB_BUILD_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
test-sanitize: deps
	@$(ASAN_CMAKE)
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@$(CTEST) --test-dir $(ASAN_BUILD)

# The tests labelled "threaded" built with ThreadSanitizer (only their programs and what
# they link are built).
test-tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJIB_SANITIZE=thread -DJIB_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target jib_threaded_tests
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" $(CTEST) --test-dir build-tsan -L threaded

# Every fuzz target (tests/fuzz) built with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer in the sanitizer tree, each run FUZZ_SECONDS from its seeds;
# a crashing input is kept under build-asan/fuzz/crashes/.
FUZZ_SECONDS ?= 20
fuzz: deps
	@$(ASAN_CMAKE)
	@cmake --build $(ASAN_BUILD) -j $(JOBS) --target jib_fuzz_all
	@FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run-fuzz $(ASAN_BUILD)

# Every file compiled on its own, without unity batches, so that each one is seen to include
# what it needs (a batch hides that) and file-scope names may repeat between files. Only
# built, unoptimised and without debug information; its tests are the ones above.
build-separate: deps
	@cmake -S . -B build-separate -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0 \
	  -DCMAKE_UNITY_BUILD=OFF -DJIB_LINK_COMPILE_COMMANDS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-separate -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check: deps
	@clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-tsan build-separate

# Every frame of every folder, the buttons and the sounds of the generated bundle, one
# sheet per device kind: $(BUILD)/contact-sheet-phone.png and -tablet.png.
.PHONY: contact-sheet
contact-sheet: build
	@$(BUILD)/tools/jib_resgen --contact-sheet $(BUILD)/bundle phone $(BUILD)/contact-sheet-phone.png
	@$(BUILD)/tools/jib_resgen --contact-sheet $(BUILD)/bundle tablet $(BUILD)/contact-sheet-tablet.png
	@echo "contact sheets: $(BUILD)/contact-sheet-phone.png $(BUILD)/contact-sheet-tablet.png"
