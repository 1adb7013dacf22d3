#!/usr/bin/env bash
# Lays out a complete game folder as it looks after patching: the assembled payload
# plus the sandbox stand-ins for the game's own files (never shipped).
#   tools/make-install.sh DEST
set -euo pipefail
cd "$(dirname "$0")/.."
dest=${1:?usage: make-install.sh DEST}
mkdir -p "$dest"
cp -a sandbox/game/. "$dest/"
if [ -x tools/gen-assets.sh ]; then tools/gen-assets.sh "$dest"; fi
cp build/payload/index.html build/payload/upgrade.js "$dest/"
