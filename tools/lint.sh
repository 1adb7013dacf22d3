#!/usr/bin/env bash
# Lint: clang-format (and clang-tidy when a native compile database exists) for C++,
# ESLint for every JS part alone and for the two assembled scripts, what each payload part takes
# from the others against its header (tools/part-ties.mjs), Prettier for the payload, the sandbox's scripts,
# tools, drive, tests and bench.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

echo "lint: clang-format"
mapfile -t cpp < <(git ls-files '*.cpp' '*.h' '*.hpp')
if [ "${#cpp[@]}" -gt 0 ]; then
  clang-format --dry-run --Werror "${cpp[@]}" || status=1
fi

if [ -f build/native/compile_commands.json ]; then
  echo "lint: clang-tidy (core)"
  mapfile -t core < <(git ls-files 'patcher/src/*.cpp' | grep -v '/win32/')
  if [ "${#core[@]}" -gt 0 ]; then
    clang-tidy -p build/native --quiet "${core[@]}" 2>/dev/null || status=1
  fi
fi

echo "lint: ESLint"
node tools/assemble-payload.mjs >/dev/null
mkdir -p build/lint
# The two assembled scripts, as they ship, less the parts' own /* global */ lines: joined, every
# name they share is declared in the file itself, so ESLint checks the real declarations.
node -e '
  const fs = require("fs");
  const strip = (s) => s.replace(/^\/\*\s*global\s[\s\S]*?\*\/[ \t]*$/gm, "");
  const html = fs.readFileSync("build/payload/index.html", "utf8");
  const m = /<script>([\s\S]*?)<\/script>/.exec(html);
  if (!m) { console.error("lint: no inline script in index.html"); process.exit(1); }
  const page = strip(m[1]);
  fs.writeFileSync("build/lint/page-inline.js", page);
  // The layer runs after the page script and reaches its top-level names by bare name.
  const names = [...page.matchAll(/^(?:function|class|const|let)\s+([A-Za-z_$][\w$]*)/gm)].map((d) => d[1]);
  const header = "/* global " + names.map((n) => n + ":writable").join(", ") + " */\n";
  fs.writeFileSync("build/lint/upgrade.js", header + strip(fs.readFileSync("build/payload/upgrade.js", "utf8")));
'
node_modules/.bin/eslint . build/lint || status=1

echo "lint: part ties"
node --test --test-reporter=dot tests/tools/ || status=1
node tools/part-ties.mjs || status=1

echo "lint: Prettier"
# the payload's parts too, but for the layer's opening and closing, which do not parse alone; the
# game's own old files in the sandbox are kept byte for byte as they were
node_modules/.bin/prettier --check "tools/**/*.{js,mjs}" "drive/**/*.{js,mjs}" "tests/**/*.{js,mjs}" "bench/**/*.{js,mjs}" "*.js" \
  "payload/**/*.js" "!payload/upgrade/00-open.js" "!payload/upgrade/99-close.js" \
  "sandbox/**/*.js" "!sandbox/stub/old-game/**" --no-error-on-unmatched-pattern || status=1

exit $status
