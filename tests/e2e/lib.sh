# shellcheck shell=bash
# Shared by run.sh and demo.sh: a throw-away Wine prefix and a private X server.
# Source it, then call e2e_prefix DIR and e2e_xvfb; e2e_cleanup (set as an EXIT trap by
# e2e_xvfb) ends everything started here: the prefix's wineserver and Xvfb.

E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko download prompts while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
# A value from the calling shell must not stand in for the prefix's own folder.
unset LOCALAPPDATA

# Makes (once) or reuses a prefix in DIR: Japanese text through the IPA Gothic font, and
# windows drawn with their own caption bars, since no window manager runs.
e2e_prefix() {
  export WINEPREFIX=$1
  if [ -f "$WINEPREFIX/.e2e-ready" ]; then return 0; fi
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  echo "e2e: making a Wine prefix in ${WINEPREFIX#"$E2E_ROOT"/} (about 15 s)"
  wineboot -i >/dev/null 2>&1
  local subst='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' face
  for face in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma"; do
    wine reg add "$subst" /v "$face" /d "IPAPGothic" /f >/dev/null 2>&1
  done
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.e2e-ready"
}

E2E_XVFB_PID=""
# Starts Xvfb on a free display and exports DISPLAY.
e2e_xvfb() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  E2E_XVFB_PID=$!
  trap e2e_cleanup EXIT
  trap 'exit 130' INT TERM
  for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.05
  done
  if [ ! -s "$fdfile" ]; then
    echo "e2e: Xvfb did not start" >&2
    rm -f "$fdfile"
    return 1
  fi
  DISPLAY=":$(head -n1 "$fdfile")"
  export DISPLAY
  rm -f "$fdfile"
}

e2e_cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$E2E_XVFB_PID" ]; then
    kill "$E2E_XVFB_PID" 2>/dev/null || true
    wait "$E2E_XVFB_PID" 2>/dev/null || true
    E2E_XVFB_PID=""
  fi
}

# Windows form of a Unix path (Wine maps Z: to /).
winpath() { printf 'Z:%s' "${1//\//\\}"; }
