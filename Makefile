# Entry points. Thin wrapper over tools/, cmake, npm and the test scripts.
# Every target first makes sure the toolchain is installed (tools/setup.sh).

SHELL := /bin/bash
.DEFAULT_GOAL := installer
PAYLOAD := build/payload/index.html build/payload/upgrade.js
EXE := dist/MirovantaGameplayFix.exe
PORT ?= 8080

.PHONY: setup ensure-setup installer release payload native windows install-tree play demo \
        test test-native test-windows test-e2e test-release test-browser bench league soak mutants lint clean

setup:
	@tools/setup.sh

# Runs setup only when something is missing.
ensure-setup:
	@tools/setup.sh --check || tools/setup.sh

payload: ensure-setup
	@node tools/assemble-payload.mjs

installer: payload
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows --target installer
	@mkdir -p dist && cp build/windows/patcher/MirovantaGameplayFix.exe $(EXE)
	@echo "$(EXE): $$(stat -c %s $(EXE)) bytes"
	@sha256sum $(EXE) $(PAYLOAD)

# The installer signed in place with the studio's certificate (tools/release.sh): SIGN_PFX, the
# PKCS#12 file; SIGN_PASS_FILE, the file holding its password; SIGN_TIMESTAMP_URL and SIGN_CAFILE
# optional. Prints the signer and the SHA-256 of the signed file and of the build inside it.
release: installer
	@tools/release.sh $(EXE)

native: payload
	@cmake --preset native >/dev/null
	@cmake --build --preset native

windows: payload
	@cmake --preset windows >/dev/null
	@cmake --build --preset windows

install-tree: payload
	@tools/make-install.sh build/install

play: install-tree
	@echo "Serving build/install at http://127.0.0.1:$(PORT)/index.html  (Ctrl+C stops)"
	@node_modules/.bin/http-server build/install -a 127.0.0.1 -p $(PORT) -c-1 --silent

demo: installer
	@tests/e2e/demo.sh

test-native: native
	@ctest --preset native

test-windows: windows
	@ctest --preset windows

test-e2e: installer windows
	@tests/e2e/run.sh

# Signing against a throw-away CA, and the signed installer under Wine.
test-release: installer windows
	@tests/release/run.sh

test-browser: install-tree
	@node --test --test-concurrency=1 tests/browser/

test: lint test-native test-windows test-e2e test-release test-browser

bench: install-tree installer
	@bench/run.sh

# Every mode for an hour of game time (make test runs the same for 4 minutes each).
soak: install-tree
	@SOAK_MINUTES=$${SOAK_MINUTES:-60} node --test tests/browser/soak.test.mjs

# CPU against CPU at every level and stage; prints a table. LEAGUE_ARGS passes options (--games N ...).
league: install-tree
	@node tools/league.mjs $(LEAGUE_ARGS)

# The mutation check of one part against its own tests (tests/mutants-map.mjs); not part of make test.
#   make mutants PART=payload/upgrade/25-exchange.js [JOBS=N] [LINES=120-180] [MAX=N] [TIMEOUT=seconds]
mutants: $(if $(filter %.cpp,$(PART)),payload,install-tree)
	@PART="$(PART)" JOBS="$(JOBS)" LINES="$(LINES)" MAX="$(MAX)" TIMEOUT="$(TIMEOUT)" SEED="$(SEED)" TESTS="$(TESTS)" \
	  node tools/mutants.mjs

lint: ensure-setup
	@tools/lint.sh

clean:
	rm -rf build dist
