# The two commands of the README: `make run` and `make test`.
BUILD := build
SANITIZE_BUILD := build-sanitize
JOBS := $(shell nproc)
# Where `make install` puts the programs and their data; DESTDIR stages the install in a folder.
PREFIX ?= /usr/local

.PHONY: run test install package packages build build-sanitize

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

# The programs in PREFIX/bin, their data in PREFIX/share/vintra, the desktop's entry, types and
# icons, the AppStream file and the manual pages under PREFIX/share.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package of the same files under /usr, written into the build folder.
package: build
	cd $(BUILD) && cpack -G DEB

packages:
	@scripts/install-packages.sh

build: packages
	cmake -S . -B $(BUILD) -G Ninja -DVINTRA_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize: packages
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DVINTRA_WERROR=ON -DVINTRA_SANITIZE=ON -DVINTRA_BENCH=OFF \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
