#!/usr/bin/env bash
# The installer's own weight: dist/MirovantaGameplayFix.exe less the two payload files it carries
# (build/payload/), as a share of a 48 KB budget (1 KB = 1024 bytes), then where those bytes lie:
# each section of the file as it is stored (the read-only data less the payload), and the headers
# and the padding to the file alignment. `make bench` builds the installer first.
set -euo pipefail
cd "$(dirname "$0")/.."
EXE=dist/MirovantaGameplayFix.exe
PAYLOAD=(build/payload/index.html build/payload/upgrade.js)
BUDGET_KB=48
OBJDUMP=${OBJDUMP:-x86_64-w64-mingw32-objdump}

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
# A signed file carries its signature after the last section; it is counted with the padding.
line="" used=0
while read -r _ name size _ && read -r flags; do
  case "$flags" in *CONTENTS*) ;; *) continue ;; esac
  size=$((16#$size))
  if [ "$name" = .rdata ]; then size=$((size - payload)) name=".rdata less payload"; fi
  line+="$name $size, " used=$((used + size))
done < <("$OBJDUMP" -h "$EXE" | grep --no-group-separator -A1 -E '^ +[0-9]+ ')
echo "  ${line}headers and padding $((exe - payload - used)) bytes"
