# The two set-up commands of a fresh machine:
#   make run   - install, build the Release app and the dev service, start both
#   make test  - install, build (with ASan and UBSan), run every test under Xvfb with a
#                private D-Bus session and an unlocked Secret Service; then the X11 suites and
#                the package check in the Release build
# And for installing Zelmio itself (the Release build):
#   make package - the Debian package, build-rel/package/zelmio_<version>_<arch>.deb
#   make install - cmake --install into PREFIX (default /usr/local)
BUILD ?= build
RELEASE ?= build-rel
JOBS ?= $(shell nproc)

.PHONY: run test deps configure build configure-release release release-suites package install clean

deps:
	@scripts/install-deps

# ccache, where installed, lets a second checkout or a clean build reuse what was compiled.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

# Removing automoc's timestamps makes it rescan every target: after a merge brings new QObject
# headers, an incremental build otherwise links without their meta-objects.
RESCAN = find $(1) -path '*_autogen/timestamp' -delete 2>/dev/null || true

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELMIO_SANITIZE=ON $(LAUNCHER) >/dev/null

build: configure
	@$(call RESCAN,$(BUILD))
	@cmake --build $(BUILD) -j $(JOBS)

# The Release build holds the app users run and install, the dev service, and (built only by
# `make test`) the suites that run in it too; its other test targets are never built.
configure-release: deps
	@cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELMIO_BUILD_BENCH=OFF $(LAUNCHER) >/dev/null

release: configure-release
	@$(call RESCAN,$(RELEASE))
	@cmake --build $(RELEASE) -j $(JOBS) --target zelmio zelmio-devservice

release-suites: configure-release
	@$(call RESCAN,$(RELEASE))
	@cmake --build $(RELEASE) -j $(JOBS) --target zelmio_release_suites zelmio-devservice

run: release
	@scripts/run-dev $(RELEASE)

package: release
	@cd $(RELEASE) && cpack -G DEB >/dev/null
	@ls $(RELEASE)/package/*.deb

# The sanitizer build's suites, then the Release build's (label "release"); both run, and the
# target fails when either did. A suite that fails is run once more: the desktop-session suites
# (GNOME's portal dialog, the live hub under a full -j load) still have timing misses that a
# second run does not repeat; a fault that stays fails both runs.
test: build release-suites package
	@mkdir -p $(BUILD)/screenshots $(RELEASE)/screenshots
	xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
	  dbus-run-session -- scripts/with-keyring sh -c '\
	    ctest --test-dir $(BUILD) --output-on-failure --repeat until-pass:2 -j $(JOBS); sanitized=$$?; \
	    ctest --test-dir $(RELEASE) --output-on-failure --repeat until-pass:2 -j $(JOBS) -L release; released=$$?; \
	    [ $$sanitized -eq 0 ] && [ $$released -eq 0 ]'

# Installs the Release binary, the desktop entry of the zelmio:// scheme, the icon, the
# AppStream file and the licence (PREFIX, default /usr/local).
PREFIX ?= /usr/local
install: release
	cmake --install $(RELEASE) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(RELEASE)
