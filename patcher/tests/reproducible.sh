#!/usr/bin/env bash
# Builds the installer a second time from a copy of the sources in another folder, later, and
# checks that it comes out byte for byte the same as the one given.
#   reproducible.sh SOURCE_DIR INSTALLER
# The copy holds the working tree as it is (build outputs, dist/, node_modules and .git left out)
# and assembles its own payload.
set -euo pipefail
src=$(cd "$1" && pwd)
first=$(realpath "$2")
copy=$(mktemp -d "${TMPDIR:-/tmp}/mirovanta-rebuild.XXXXXX")
trap 'rm -rf "$copy"' EXIT

tar -C "$src" --exclude=./build --exclude=./dist --exclude=./node_modules --exclude=./.git -cf - . |
  tar -C "$copy" -xf -
cd "$copy"
node tools/assemble-payload.mjs >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows --target installer >/dev/null
second=build/windows/patcher/MirovantaGameplayFix.exe

sha256sum "$first" "$copy/$second"
if cmp -s "$first" "$second"; then
  echo "ok: the installer rebuilt in $copy is byte for byte the same"
  exit 0
fi
echo "the rebuilt installer differs; bytes that differ (offset, first, second, in octal):"
cmp -l "$first" "$second" | head -20
exit 1
