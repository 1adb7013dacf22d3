#!/usr/bin/env bash
# Wall time of one install folder's patch step (backups, replacement, read-back and digest check,
# marker) with the real Windows calls under Wine, without the run's 700 ms pause.
# Prints median and p99 over RUNS steps (default 200), and the median as a share of the step's
# 20 ms budget.
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${RUNS:-200}"
BUILD=build/windows

[ -f "$BUILD/CMakeCache.txt" ] || cmake --preset windows >/dev/null
cmake --build "$BUILD" --target patch_step_bench -j2 >/dev/null

export WINEPREFIX="$PWD/$BUILD/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1

wine "$BUILD/patcher/patch_step_bench.exe" "$RUNS"
# Let this prefix's wineserver go before returning.
wineserver -w
