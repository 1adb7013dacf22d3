#!/usr/bin/env bash
# The real installer under Wine on a sandbox install (build/demo/prefix): the stand-in game
# Mirovanta.exe running from the first install folder, with the old release's index.html and
# upgrade.js. Prints the folder before and after the run.
#   With a usable $DISPLAY you answer the boxes yourself.
#   Without one (or with DEMO_HEADLESS=1) it runs on a private Xvfb display, answers Yes to
#   every question and OK to every notice, and saves a screenshot of each box to build/demo/.
#   DEMO_DPI=144 (say) runs it on a screen of that many dots per inch (96 by default).
set -euo pipefail
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
cd "$E2E_ROOT"

installer=dist/MirovantaGameplayFix.exe
if [ ! -f "$installer" ]; then
  echo "demo: missing $installer (run 'make installer' first)" >&2
  exit 1
fi
# Dots per inch of the screen: 96 is Windows' 100 %, 144 its 150 %.
dpi=${DEMO_DPI:-96}
if ! [[ "$dpi" =~ ^[0-9]+$ ]] || [ "$dpi" -lt 48 ] || [ "$dpi" -gt 480 ]; then
  echo "demo: DEMO_DPI must be a whole number from 48 to 480, not '$dpi'" >&2
  exit 1
fi
cmake --build --preset windows --target mirovanta_stub boxhelper >/dev/null
stub=build/windows/sandbox/stub/Mirovanta.exe
boxhelper=build/windows/tests/e2e/boxhelper.exe
out=build/demo

headless=1
if [ "${DEMO_HEADLESS:-0}" != 1 ] && [ -n "${DISPLAY:-}" ] && xdotool getdisplaygeometry >/dev/null 2>&1; then
  headless=0
fi
if [ $headless = 1 ]; then
  e2e_xvfb
else
  trap e2e_cleanup EXIT
fi
e2e_prefix "$E2E_ROOT/$out/prefix"
# No window manager on Xvfb: Wine then draws the caption bars itself.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$([ $headless = 1 ] && echo N || echo Y)" /f \
  >/dev/null 2>&1
# The screen's DPI, as Windows keeps it for the user.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wine taskkill /IM Mirovanta.exe /F >/dev/null 2>&1 || true

la_win=$(wine cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r' | tail -n1)
la=$(winepath -u "$la_win" 2>/dev/null)
la=${la%/}
game="$la/Programs/Kestrowin/Mirovanta"
rm -rf "$la/Programs/Kestrowin" "$la/Kestrowin"
mkdir -p "$game"
cp "$stub" "$game/Mirovanta.exe"
cp sandbox/stub/old-game/index.html sandbox/stub/old-game/upgrade.js "$game/"

# One line per file: size, first 16 hex digits of its SHA-256, path in the folder.
listing() {
  (cd "$1" && find . -type f | sort | while read -r f; do
    printf '  %8d  %.16s  %s\n' "$(stat -c %s "$f")" "$(sha256sum "$f" | cut -d' ' -f1)" "${f#./}"
  done)
}

echo "demo: install folder $la_win\\Programs\\Kestrowin\\Mirovanta"
echo "demo: payload   $(sha256sum build/payload/index.html | cut -c1-16)  index.html," \
  "$(sha256sum build/payload/upgrade.js | cut -c1-16)  upgrade.js"
echo "before:"
listing "$game"

# The game is running when the fix is applied; the installer ends it. Each start of the
# stand-in (this one and any the installer makes) is logged outside the folder.
mkdir -p "$out"
rm -f "$out/game.log"
MIROVANTA_STUB_LOG=$(winpath "$E2E_ROOT/$out/game.log")
export MIROVANTA_STUB_LOG
(cd "$game" && exec wine Mirovanta.exe >/dev/null 2>&1) &
for _ in $(seq 100); do [ -f "$out/game.log" ] && break; sleep 0.1; done

if [ $headless = 0 ]; then
  echo "demo: answer the installer's boxes on $DISPLAY"
  wine "$installer" >/dev/null 2>&1 &
  wait $! || true
else
  rm -rf "${out:?}/gate" "$out"/box-*.png "$out/run.log"
  mkdir -p "$out/gate"
  wine "$boxhelper" run --log "$(winpath "$E2E_ROOT/$out/run.log")" --gate "$(winpath "$E2E_ROOT/$out/gate")" \
    --timeout 20000 "$(winpath "$E2E_ROOT/$installer")" yes ok yes ok >/dev/null 2>&1 &
  helper=$!
  n=1
  while kill -0 $helper 2>/dev/null; do
    line=$(grep -P "^(box|extra)\t$n\t" "$out/run.log" 2>/dev/null || true)
    if [ -z "$line" ]; then
      sleep 0.1
      continue
    fi
    sleep 0.5 # let the box finish drawing
    import -window root "$out/box-$n.png"
    caption=$(cut -f3 <<<"$line")
    touch "$out/gate/$n"
    answer=$(grep -P "^answer\t$n\t" "$out/run.log" 2>/dev/null | cut -f3 || true)
    for _ in $(seq 50); do
      [ -n "$answer" ] && break
      sleep 0.1
      answer=$(grep -P "^answer\t$n\t" "$out/run.log" 2>/dev/null | cut -f3 || true)
    done
    echo "box $n: $caption → $out/box-$n.png (answered ${answer:-?})"
    n=$((n + 1))
  done
  wait $helper || true
  grep -P '^(timeout|error)\t' "$out/run.log" >&2 || true
fi

echo "after:"
listing "$game"
if [ -f "$game/PATCH_GAMEPLAY_FIX_APPLIED.txt" ]; then
  echo "marker:"
  sed 's/\r$//; s/^/  /' "$game/PATCH_GAMEPLAY_FIX_APPLIED.txt"
fi
echo "game starts (pid, working folder, command line):"
sed 's/\r$//; s/^started\t/  /' "$out/game.log" | cut -f1-3
# The game the installer may have started is ended with everything else in the prefix.
