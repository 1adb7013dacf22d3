#!/usr/bin/env bash
# Signs the installer in place with Authenticode, verifies the signature, and prints the signer and
# the SHA-256 of the signed file and of the build inside it (the file less its signature, byte for
# byte what `make installer` built).
#   tools/release.sh [EXE]     EXE is dist/MirovantaGameplayFix.exe by default; `make release`
#                              builds it first
# From the environment:
#   SIGN_PFX            the studio's certificate and private key, a PKCS#12 (.pfx) file (required)
#   SIGN_PASS_FILE      the file holding its password, on its first line (required). The tools
#                       read it from there: the password is never on a command line, printed or
#                       logged.
#   SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server (optional), so that the signature stays good
#                       after the certificate has expired
#   SIGN_CAFILE         the certificates the signature is verified against (optional; the system's
#                       list by default)
# On any failure EXE is left as it was and nothing is left beside it.
set -euo pipefail

exe=${1:-dist/MirovantaGameplayFix.exe}
OSSLSIGNCODE=${OSSLSIGNCODE:-osslsigncode}
OPENSSL=${OPENSSL:-openssl}
# Shown by Windows as the program's name when it asks whether to run it.
DESCRIPTION="ミロヴァンタ ゲームプレイ修正パッチ"

# The message, then any further lines (what a tool said) indented under it.
fail() {
  printf 'release: %s\n' "$1" >&2
  shift
  if [ $# -gt 0 ]; then printf '%s\n' "$@" | sed '/^$/d; s/^[[:space:]]*/  /' >&2; fi
  exit 1
}

if [ -z "${SIGN_PFX:-}" ]; then
  fail "SIGN_PFX is not set: $exe is unsigned, and an unsigned build is not a release." \
    "Set SIGN_PFX to the studio's PKCS#12 file and SIGN_PASS_FILE to the file holding its password."
fi
[ -f "$SIGN_PFX" ] && [ -r "$SIGN_PFX" ] || fail "SIGN_PFX: no readable file $SIGN_PFX"
[ -n "${SIGN_PASS_FILE:-}" ] || fail "SIGN_PASS_FILE is not set: name the file holding the password of $SIGN_PFX"
[ -f "$SIGN_PASS_FILE" ] && [ -r "$SIGN_PASS_FILE" ] || fail "SIGN_PASS_FILE: no readable file $SIGN_PASS_FILE"
[ -f "$exe" ] || fail "no $exe to sign (run 'make installer' first)"

# The PE header's certificate table entry: a signed file has one. Offsets: the PE header's from
# 0x3c; its optional header 24 bytes in; the data directories 112 bytes into a 64-bit one (96 into
# a 32-bit one), the certificate table the fifth of them, 8 bytes each.
u32() { od -An -tu4 -j "$1" -N4 "$exe" | tr -d ' '; }
[ "$(head -c2 "$exe")" = MZ ] || fail "$exe is not a Windows program"
pe=$(u32 60)
[ "$(od -An -tx1 -j "$pe" -N4 "$exe" | tr -d ' ')" = 50450000 ] || fail "$exe is not a Windows program"
case "$(od -An -tx2 -j $((pe + 24)) -N2 "$exe" | tr -d ' ')" in
  020b) dirs=$((pe + 24 + 112)) ;;
  010b) dirs=$((pe + 24 + 96)) ;;
  *) fail "$exe is not a Windows program" ;;
esac
[ "$(u32 $((dirs + 4 * 8 + 4)))" = 0 ] ||
  fail "$exe carries a signature already; sign the plain build ('make release' builds it anew)"

# Everything in the making stays in a private folder beside the file, removed whatever happens; the
# signed file takes the build's place in one rename, once it has passed every check.
umask 077
work=$(mktemp -d "$(dirname "$exe")/.release.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The certificate that goes with the key. PKCS#12 files written by older tools (Windows' own export
# among them) use ciphers OpenSSL 3 keeps apart, in its legacy provider.
certificate() {
  "$OPENSSL" pkcs12 -in "$SIGN_PFX" -passin "file:$SIGN_PASS_FILE" -nokeys -clcerts \
    -out "$work/signer.pem" "$@" 2>"$work/openssl.log"
}
if ! certificate && ! certificate -legacy; then
  if grep -qi 'mac verify' "$work/openssl.log"; then
    fail "cannot open $SIGN_PFX: wrong password (the first line of $SIGN_PASS_FILE)"
  fi
  fail "cannot open $SIGN_PFX: not a PKCS#12 file, or a damaged one"
fi
subject=$("$OPENSSL" x509 -in "$work/signer.pem" -noout -subject -nameopt RFC2253 2>/dev/null) ||
  fail "$SIGN_PFX holds no certificate for its private key"
subject=${subject#subject=}
extensions=$("$OPENSSL" x509 -in "$work/signer.pem" -noout -ext extendedKeyUsage,keyUsage 2>/dev/null || true)
grep -q 'Code Signing' <<<"$extensions" ||
  fail "the certificate of $SIGN_PFX ($subject) is not for code signing: its extended key usage lacks Code Signing"
if grep -q '^X509v3 Key Usage' <<<"$extensions" && ! grep -q 'Digital Signature' <<<"$extensions"; then
  fail "the key of $SIGN_PFX ($subject) may not sign: its key usage lacks Digital Signature"
fi
"$OPENSSL" x509 -in "$work/signer.pem" -noout -checkend 0 >/dev/null ||
  fail "the certificate of $SIGN_PFX ($subject) has expired"

sign=(sign -pkcs12 "$SIGN_PFX" -readpass "$SIGN_PASS_FILE" -h sha256 -n "$DESCRIPTION"
  -in "$exe" -out "$work/signed.exe")
if [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then sign+=(-ts "$SIGN_TIMESTAMP_URL"); fi
if ! "$OSSLSIGNCODE" "${sign[@]}" >"$work/sign.log" 2>&1; then
  if [ -n "${SIGN_TIMESTAMP_URL:-}" ] && grep -qiE 'timestamp|connect' "$work/sign.log"; then
    fail "no time stamp from $SIGN_TIMESTAMP_URL; nothing was signed"
  fi
  fail "osslsigncode could not sign $exe:" "$(grep -v '^Succeeded$' "$work/sign.log" | tail -n 3)"
fi

verify=(verify -in "$work/signed.exe")
if [ -n "${SIGN_CAFILE:-}" ]; then verify+=(-CAfile "$SIGN_CAFILE"); fi
if ! "$OSSLSIGNCODE" "${verify[@]}" >"$work/verify.log" 2>&1; then
  fail "the signed file does not verify${SIGN_CAFILE:+ against $SIGN_CAFILE}; $exe stays unsigned:" \
    "$(grep -E 'Verify error|MISMATCH|Unsupported|verification: failed' "$work/verify.log" | head -n 3)"
fi
# The signer as the signature names it (the first subject after this heading, in every version).
signer=$(awk '/^Signer.s certificate:/ { on = 1 } on && /Subject:/ { sub(/^[ \t]*Subject: */, ""); print; exit }' \
  "$work/verify.log")
issuer=$(awk '/^Signer.s certificate:/ { on = 1 } on && /Issuer *:/ { sub(/^[ \t]*Issuer *: */, ""); print; exit }' \
  "$work/verify.log")

# Taking the signature off again must give the build back byte for byte: that is how anyone checks
# a signed installer against its source.
"$OSSLSIGNCODE" remove-signature -in "$work/signed.exe" -out "$work/inside.exe" >"$work/remove.log" 2>&1 ||
  fail "osslsigncode could not take the signature off the signed file again"
cmp -s "$work/inside.exe" "$exe" ||
  fail "the signed file less its signature is not the build byte for byte; $exe stays unsigned"

built=$(sha256sum <"$exe" | cut -d' ' -f1)
signed=$(sha256sum <"$work/signed.exe" | cut -d' ' -f1)
chmod --reference="$exe" "$work/signed.exe"
mv -f "$work/signed.exe" "$exe"

echo "release: signed $exe"
echo "  signer:      $signer"
echo "  issued by:   $issuer"
echo "  time stamp:  ${SIGN_TIMESTAMP_URL:-none}"
echo "  SHA-256 of the signed file:     $signed"
echo "  SHA-256 of the build inside it: $built"
