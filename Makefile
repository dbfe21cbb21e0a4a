# Set-up commands (see README): `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: deps build run test test-sanitize test-tsan bench format clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/jibberloo --help

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	@$(MAKE) --no-print-directory test BUILD=build-asan \
	  CMAKE_FLAGS="-DCMAKE_BUILD_TYPE=Debug -DJIB_SANITIZE=address,undefined -DJIB_BUILD_BENCH=OFF"

# The tests labelled "threaded" built with ThreadSanitizer.
test-tsan: deps
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DJIB_SANITIZE=thread -DJIB_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --test-dir build-tsan -L threaded --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-tsan

# Every frame of every folder, the buttons and the sounds of the generated bundle, one
# sheet per device kind: $(BUILD)/contact-sheet-phone.png and -tablet.png.
.PHONY: contact-sheet
contact-sheet: build
	@$(BUILD)/tools/jib_resgen --contact-sheet $(BUILD)/bundle phone $(BUILD)/contact-sheet-phone.png
	@$(BUILD)/tools/jib_resgen --contact-sheet $(BUILD)/bundle tablet $(BUILD)/contact-sheet-tablet.png
	@echo "contact sheets: $(BUILD)/contact-sheet-phone.png $(BUILD)/contact-sheet-tablet.png"
