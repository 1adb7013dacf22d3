#!/usr/bin/env bash
# The installer end to end: the real exe under Wine in a throw-away prefix (build/e2e/prefix)
# on a private Xvfb display, with the stand-in game and the helper exes of tests/e2e/.
#   tests/e2e/run.sh [WORD...]     run every case, or those whose name contains a WORD
# Prints PASS/FAIL per case and ends with "N passed, M failed"; exits non-zero on a failure.
# E2E_INSTALLER and E2E_HELPERS (a build folder holding sandbox/stub and tests/e2e) override
# the default exes; E2E_FRESH=1 makes a new prefix; E2E_TZ sets the zone (Asia/Tokyo by default).
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
cd "$E2E_ROOT"

installer=${E2E_INSTALLER:-dist/MirovantaGameplayFix.exe}
helpers=${E2E_HELPERS:-build/windows}
payload=${PAYLOAD_DIR:-build/payload}
for f in "$installer" "$helpers/sandbox/stub/Mirovanta.exe" "$helpers/tests/e2e/boxhelper.exe" \
  "$helpers/tests/e2e/holdfile.exe" "$payload/index.html" "$payload/upgrade.js"; do
  if [ ! -f "$f" ]; then
    echo "e2e: missing $f (run 'make installer windows' first)" >&2
    exit 1
  fi
done

# The installer runs on Japan's clock, nine hours ahead of UTC: the marker's time, read with its
# offset, must still be the moment of the run (on a UTC machine an offset of 0 would pass unread).
export TZ=${E2E_TZ:-Asia/Tokyo}

if [ "${E2E_FRESH:-0}" = 1 ]; then rm -rf build/e2e/prefix; fi
e2e_xvfb
e2e_prefix "$E2E_ROOT/build/e2e/prefix"

E2E_INSTALLER=$(realpath "$installer") \
E2E_STUB=$(realpath "$helpers/sandbox/stub/Mirovanta.exe") \
E2E_BOXHELPER=$(realpath "$helpers/tests/e2e/boxhelper.exe") \
E2E_HOLDFILE=$(realpath "$helpers/tests/e2e/holdfile.exe") \
E2E_PAYLOAD=$(realpath "$payload") \
E2E_WORK="$E2E_ROOT/build/e2e/cases" \
  node tests/e2e/cases.mjs "$@"
