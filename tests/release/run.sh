#!/usr/bin/env bash
# The release's signing (tools/release.sh) against a throw-away CA made here with openssl:
# - the signed installer verifies against that CA and against no other, a single changed byte
#   fails verification, the signature taken off gives the plain build byte for byte, and the
#   signed installer runs an end-to-end case under Wine;
# - an unset SIGN_PFX or SIGN_PASS_FILE, a wrong password, a certificate not for code signing, a
#   damaged PKCS#12 file, a time-stamp server that does not answer, a signature that does not verify
#   and a file signed already are refused with a clear error, the build left as it was and nothing
#   beside it;
# - the password is never on a command line of the tools, nor in what the script prints.
#   tests/release/run.sh        after 'make installer windows'
# Prints PASS/FAIL per case and ends with "N passed, M failed"; exits non-zero on a failure.
# OSSLSIGNCODE names another osslsigncode to test with.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The build itself (dist/ may hold a signed copy of it after 'make release').
plain=build/windows/patcher/MirovantaGameplayFix.exe
if [ ! -f "$plain" ]; then
  echo "release test: missing $plain (run 'make installer windows' first)" >&2
  exit 1
fi
work=$PWD/build/release-test
pki=$work/pki
rm -rf "$work"
mkdir -p "$pki" "$work/bin"

# The tools as release.sh runs them, each call's arguments kept in argv.log.
OSSLSIGNCODE_REAL=$(command -v "${OSSLSIGNCODE:-osslsigncode}") ||
  { echo "release test: no osslsigncode (run 'make setup')" >&2; exit 1; }
wrap() { # NAME REAL
  printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/argv.log"\nexec "%s" "$@"\n' "$work" "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}
wrap osslsigncode "$OSSLSIGNCODE_REAL"
wrap openssl "$(command -v openssl)"

# ---- the throw-away PKI --------------------------------------------------------------------
password="kana $RANDOM$RANDOM passphrase"
printf '%s\n' "$password" >"$pki/pass.txt"
printf 'not the password\n' >"$pki/wrong.txt"
ca() { # NAME: a root CA, NAME.pem and NAME.key
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$pki/$1.key" -out "$pki/$1.pem" -days 2 \
    -subj "/CN=Throw-away $1" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}
leaf() { # NAME EKU [pkcs12 options]: a certificate of the root "ca" for NAME, in NAME.pfx
  openssl req -newkey rsa:2048 -nodes -keyout "$pki/$1.key" -out "$pki/$1.csr" \
    -subj "/O=Throw-away Studio/CN=Throw-away $1" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' "$2" \
    >"$pki/$1.ext"
  openssl x509 -req -in "$pki/$1.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial \
    -days 2 -extfile "$pki/$1.ext" -out "$pki/$1.pem" 2>/dev/null
  openssl pkcs12 -export -inkey "$pki/$1.key" -in "$pki/$1.pem" -certfile "$pki/ca.pem" \
    -passout "file:$pki/pass.txt" -out "$pki/$1.pfx" "${@:3}"
}
ca ca
ca other-ca
leaf code-signing codeSigning
leaf tls-server serverAuth
# As older tools write it (Windows' own export among them): ciphers OpenSSL 3 keeps apart.
leaf legacy-code-signing codeSigning -legacy
head -c 300 "$pki/code-signing.pfx" >"$pki/damaged.pfx"
# A loopback port that nothing listens on: the time-stamp request is refused at once.
closed=$(node -e 'const s = require("net").createServer();
  s.listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });')

# ---- running release.sh on a copy of the plain build ---------------------------------------
n=0
# Runs release.sh on a fresh copy of the build in its own folder with only the given SIGN_*
# settings; sets $dir (the folder), $out (what it printed) and $rc.
release() {
  n=$((n + 1))
  dir=$work/run-$n
  mkdir -p "$dir"
  cp -p "$plain" "$dir/MirovantaGameplayFix.exe"
  rc=0
  out=$(env -u SIGN_PFX -u SIGN_PASS_FILE -u SIGN_TIMESTAMP_URL -u SIGN_CAFILE "$@" \
    OSSLSIGNCODE="$work/bin/osslsigncode" OPENSSL="$work/bin/openssl" \
    tools/release.sh "$dir/MirovantaGameplayFix.exe" 2>&1) || rc=$?
  printf '%s\n' "$out" >>"$work/printed.log"
}

# Refused with a message matching WANT, the build as it was, nothing beside it.
refused() {
  local want=$1
  shift
  release "$@"
  [ "$rc" != 0 ] || { echo "exit 0: $out"; return 1; }
  grep -qE "$want" <<<"$out" || { echo "no /$want/ in: $out"; return 1; }
  cmp -s "$dir/MirovantaGameplayFix.exe" "$plain" || { echo "the build was changed"; return 1; }
  [ "$(ls -A "$dir")" = MirovantaGameplayFix.exe ] || { echo "left beside it: $(ls -A "$dir")"; return 1; }
}

# Signed: the printed digests are those of the file and of the plain build, nothing beside it.
signed() {
  local want_signer=$1
  shift
  release "$@"
  [ "$rc" = 0 ] || { echo "exit $rc: $out"; return 1; }
  local file=$dir/MirovantaGameplayFix.exe
  grep -q "signer: .*$want_signer" <<<"$out" || { echo "no signer $want_signer in: $out"; return 1; }
  grep -q "SHA-256 of the signed file: *$(sha256sum <"$file" | cut -d' ' -f1)" <<<"$out" ||
    { echo "the signed file's digest is not printed: $out"; return 1; }
  grep -q "SHA-256 of the build inside it: *$(sha256sum <"$plain" | cut -d' ' -f1)" <<<"$out" ||
    { echo "the build's digest is not printed: $out"; return 1; }
  ! cmp -s "$file" "$plain" || { echo "the file was not signed"; return 1; }
  [ -x "$file" ] || { echo "the signed file lost its mode"; return 1; }
  [ "$(ls -A "$dir")" = MirovantaGameplayFix.exe ] || { echo "left beside it: $(ls -A "$dir")"; return 1; }
}

verifies() { # FILE CAFILE
  "$OSSLSIGNCODE_REAL" verify -in "$1" -CAfile "$2" >"$work/verify.log" 2>&1 ||
    { grep -iE 'error|fail|mismatch' "$work/verify.log"; return 1; }
}

passed=0 failed=0
check() { # NAME COMMAND...: run in this shell, so that what it sets stays set
  if "${@:2}" >"$work/said.log" 2>&1; then
    echo "PASS $1"
    passed=$((passed + 1))
  else
    echo "FAIL $1"
    sed 's/^/    /' "$work/said.log"
    failed=$((failed + 1))
  fi
}

good=(SIGN_PFX="$pki/code-signing.pfx" SIGN_PASS_FILE="$pki/pass.txt")

# ---- refused -------------------------------------------------------------------------------
check "no SIGN_PFX: says the build is unsigned" refused 'is unsigned'
check "no SIGN_PASS_FILE" refused 'SIGN_PASS_FILE is not set' SIGN_PFX="$pki/code-signing.pfx"
check "wrong password" refused 'wrong password' SIGN_PFX="$pki/code-signing.pfx" \
  SIGN_PASS_FILE="$pki/wrong.txt"
check "certificate not for code signing" refused 'not for code signing' \
  SIGN_PFX="$pki/tls-server.pfx" SIGN_PASS_FILE="$pki/pass.txt"
check "damaged PKCS#12 file" refused 'not a PKCS#12 file' SIGN_PFX="$pki/damaged.pfx" \
  SIGN_PASS_FILE="$pki/pass.txt"
check "time-stamp server that does not answer" refused "no time stamp from http://127.0.0.1:$closed/" \
  "${good[@]}" SIGN_TIMESTAMP_URL="http://127.0.0.1:$closed/"
check "signature that does not verify against SIGN_CAFILE" refused 'does not verify' \
  "${good[@]}" SIGN_CAFILE="$pki/other-ca.pem"

# ---- signed --------------------------------------------------------------------------------
check "signs in place, prints the signer and both digests" signed "CN=Throw-away code-signing" \
  "${good[@]}" SIGN_CAFILE="$pki/ca.pem"
release_ok=$dir/MirovantaGameplayFix.exe
mkdir -p "$work/signed"
cp -p "$release_ok" "$work/signed/MirovantaGameplayFix.exe"
signed_exe=$work/signed/MirovantaGameplayFix.exe

check "signs with a PKCS#12 file in the legacy ciphers" signed "CN=Throw-away legacy-code-signing" \
  SIGN_PFX="$pki/legacy-code-signing.pfx" SIGN_PASS_FILE="$pki/pass.txt" SIGN_CAFILE="$pki/ca.pem"

check "the signed installer verifies against the CA" verifies "$signed_exe" "$pki/ca.pem"
not_verifies() { ! verifies "$@" >/dev/null; }
check "and against no other CA" not_verifies "$signed_exe" "$pki/other-ca.pem"

flip_one_byte() { # a byte in the middle of the file, inside the payload the signature covers
  cp "$signed_exe" "$work/flipped.exe"
  local at=$(($(stat -c %s "$signed_exe") / 2)) byte
  byte=$(od -An -tu1 -j "$at" -N1 "$work/flipped.exe" | tr -d ' ')
  printf "\\$(printf %03o $((byte ^ 1)))" | dd of="$work/flipped.exe" bs=1 seek="$at" conv=notrunc 2>/dev/null
  cmp -s "$work/flipped.exe" "$signed_exe" && { echo "no byte changed"; return 1; }
  if verifies "$work/flipped.exe" "$pki/ca.pem" >/dev/null; then echo "it verifies"; return 1; fi
  grep -q MISMATCH "$work/verify.log" || { echo "not for its digest:"; cat "$work/verify.log"; return 1; }
}
check "one changed byte fails verification" flip_one_byte

signature_off() {
  "$OSSLSIGNCODE_REAL" remove-signature -in "$signed_exe" -out "$work/unsigned.exe" >/dev/null
  cmp "$work/unsigned.exe" "$plain"
}
check "with its signature removed it is the plain build byte for byte" signature_off

sign_again() {
  cp -p "$signed_exe" "$work/again.exe"
  local said
  if said=$(env "${good[@]}" tools/release.sh "$work/again.exe" 2>&1); then echo "signed again"; return 1; fi
  grep -q 'carries a signature already' <<<"$said" || { echo "$said"; return 1; }
  cmp "$work/again.exe" "$signed_exe"
}
check "a file signed already is refused and left as it is" sign_again

e2e_signed() {
  E2E_INSTALLER="$signed_exe" tests/e2e/run.sh "game in the first folder" >"$work/e2e.log" 2>&1 ||
    { tail -n 30 "$work/e2e.log"; return 1; }
  grep -qx '1 passed, 0 failed' "$work/e2e.log" || { tail -n 5 "$work/e2e.log"; return 1; }
}
check "the signed installer runs end to end under Wine" e2e_signed

password_kept() {
  ! grep -qF "$password" "$work/argv.log" || { echo "on a command line"; return 1; }
  ! grep -qF "$password" "$work/printed.log" || { echo "printed"; return 1; }
  grep -q -- "-readpass $pki/pass.txt" "$work/argv.log" || { echo "osslsigncode not given the file"; return 1; }
}
check "the password is on no command line and in no output" password_kept

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
