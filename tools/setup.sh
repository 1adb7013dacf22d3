#!/usr/bin/env bash
# Installs what the project needs, and only what is missing.
#   tools/setup.sh          install missing Debian and npm packages
#   tools/setup.sh --check  exit 0 when nothing is missing, 1 otherwise
set -euo pipefail
cd "$(dirname "$0")/.."

DEB_PACKAGES=(
  g++ cmake make googletest libgtest-dev libssl-dev pkg-config
  g++-mingw-w64-x86-64
  osslsigncode openssl
  wine wine64
  xvfb xdotool x11-apps imagemagick
  chromium fonts-ipafont-gothic fonts-noto-color-emoji
  clang-format clang-tidy
)

missing_debs() {
  local p
  for p in "${DEB_PACKAGES[@]}"; do
    dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || echo "$p"
  done
  # Node.js may come from elsewhere with its own npm; Debian's are only a fallback.
  command -v node >/dev/null || echo nodejs
  command -v npm >/dev/null || echo npm
}

npm_ok() {
  [ -d node_modules ] && [ -f node_modules/.package-lock.json ] &&
    cmp -s <(node -e 'const l=require("./package-lock.json");console.log(JSON.stringify(Object.keys(l.packages).filter(Boolean).sort()))' 2>/dev/null) \
           <(node -e 'const l=require("./node_modules/.package-lock.json");console.log(JSON.stringify(Object.keys(l.packages).filter(Boolean).sort()))' 2>/dev/null)
}

if [ "${1:-}" = "--check" ]; then
  [ -z "$(missing_debs)" ] && command -v node >/dev/null && npm_ok && exit 0
  exit 1
fi

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

debs=$(missing_debs | tr '\n' ' ')
if [ -n "${debs// /}" ]; then
  echo "setup: installing Debian packages: $debs"
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $debs
fi

if ! npm_ok; then
  echo "setup: installing npm packages (npm ci)"
  npm ci --no-audit --no-fund --loglevel=error
fi
echo "setup: everything is installed"
