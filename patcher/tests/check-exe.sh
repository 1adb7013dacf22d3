#!/usr/bin/env bash
# Checks the built installer: a GUI program with no resources that imports only DLLs Windows
# always loads from its own folder (nothing looked up beside the exe: no C++ runtime DLLs, and
# bcrypt.dll only at run time from System32).
#   check-exe.sh OBJDUMP EXE
set -euo pipefail
objdump=$1 exe=$2
headers=$("$objdump" -p "$exe")
status=0

grep -q $'^Subsystem\t\t00000002\t(Windows GUI)' <<<"$headers" || { echo "not a GUI program"; status=1; }

if "$objdump" -h "$exe" | grep -q ' \.rsrc '; then
  echo "carries a resource section"
  status=1
fi

allowed=" KERNEL32.dll USER32.dll SHELL32.dll ole32.dll msvcrt.dll "
while read -r dll; do
  case "$allowed" in
    *" $dll "*) ;;
    *) echo "imports $dll"; status=1 ;;
  esac
done < <(sed -n 's/^\tDLL Name: //p' <<<"$headers")

[ "$status" = 0 ] && echo "ok: GUI, no resources, imports: $(sed -n 's/^\tDLL Name: //p' <<<"$headers" | tr '\n' ' ')"
exit "$status"
