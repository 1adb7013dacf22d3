#!/usr/bin/env bash
# Runs every benchmark: bench/*.bench.sh and bench/*.bench.mjs, in name order. Prints figures only.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
for b in bench/*.bench.sh bench/*.bench.mjs; do
  echo "== ${b#bench/}"
  case "$b" in
    *.sh) bash "$b" ;;
    *.mjs) node "$b" ;;
  esac
done
