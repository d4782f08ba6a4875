# The two commands of the README: `make run` and `make test`.
BUILD := build
SANITIZE_BUILD := build-sanitize
JOBS := $(shell nproc)

.PHONY: run test packages build build-sanitize

# The desktop program; where no display is available the machine runs a few emulated seconds
# without a window instead and shows its text screen.
run: build
	@if [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; then \
	  $(BUILD)/bin/vintra; \
	else \
	  echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running the machine without a window."; \
	  $(BUILD)/bin/vintra-cli run --seconds 3 --text; \
	fi

# The tests never need a sound card: SDL's dummy driver stands in for one. ctest runs each test
# in a process of its own; then every test program runs once more with all its tests in one
# process, in a random order, which shows a test that depends on what ran before it.
test: build build-sanitize
	cd $(BUILD) && SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)
	cd $(SANITIZE_BUILD) && SDL_AUDIODRIVER=dummy ctest --output-on-failure -j $(JOBS)
	scripts/run-test-binaries.sh $(BUILD) $(SANITIZE_BUILD)

packages:
	@scripts/install-packages.sh

build: packages
	cmake -S . -B $(BUILD) -G Ninja -DVINTRA_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize: packages
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DVINTRA_WERROR=ON -DVINTRA_SANITIZE=ON -DVINTRA_BENCH=OFF \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
