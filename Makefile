# The two set-up commands of a fresh machine:
#   make run   - install, build, start the dev service and Zelmio against it
#   make test  - install, build (with ASan and UBSan), run every test under Xvfb with a
#                private D-Bus session and an unlocked Secret Service
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test deps configure build install clean

deps:
	@scripts/install-deps

# ccache, where installed, lets a second checkout or a clean build reuse what was compiled.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELMIO_SANITIZE=ON $(LAUNCHER) >/dev/null

# Removing automoc's timestamps makes it rescan every target: after a merge brings new QObject
# headers, an incremental build otherwise links without their meta-objects.
build: configure
	@find $(BUILD) -path '*_autogen/timestamp' -delete 2>/dev/null || true
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-dev $(BUILD)

test: build
	@mkdir -p $(BUILD)/screenshots
	xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
	  dbus-run-session -- scripts/with-keyring \
	  ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Installs the binary and the desktop entry of the zelmio:// scheme (PREFIX, default /usr/local).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
