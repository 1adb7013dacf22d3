#!/usr/bin/env bash
# The installer's own weight: dist/MirovantaGameplayFix.exe less the two payload files it carries
# (build/payload/), as a share of a 100 KB budget (1 KB = 1024 bytes). Prints one line; `make bench`
# builds the installer first.
set -euo pipefail
cd "$(dirname "$0")/.."
EXE=dist/MirovantaGameplayFix.exe
PAYLOAD=(build/payload/index.html build/payload/upgrade.js)
BUDGET_KB=100

for f in "$EXE" "${PAYLOAD[@]}"; do
  if [ ! -f "$f" ]; then
    echo "installer-size: missing $f (run 'make installer' first)" >&2
    exit 1
  fi
done
exe=$(stat -c %s "$EXE")
payload=$(stat -c %s "${PAYLOAD[@]}" | awk '{ s += $1 } END { print s }')
awk -v exe="$exe" -v payload="$payload" -v kb="$BUDGET_KB" 'BEGIN {
  own = exe - payload
  printf "installer less payload: %d - %d = %d bytes (%.1f KB) = %.2f of %d KB budget\n",
         exe, payload, own, own / 1024, own / (kb * 1024), kb
}'
