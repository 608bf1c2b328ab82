#!/usr/bin/env bash
# Checks that a built gauge module exports exactly Linkage and ImportTable, as data.
#   check_exports.sh elf|pe MODULE
set -euo pipefail
kind=$1 module=$2
fail() { echo "FAIL: $module: $*" >&2; exit 1; }
[ -f "$module" ] || fail "no such file"
case $kind in
  elf)
    # Defined dynamic symbols other than the linker's own markers.
    symbols=$(nm -D --defined-only "$module" | awk '$3 !~ /^(_init|_fini|_edata|_end|__bss_start|__odr_asan\..*)$/ {print $2, $3}' | sort)
    expected=$'B ImportTable\nD Linkage'
    [ "$symbols" = "$expected" ] || [ "$symbols" = $'D ImportTable\nD Linkage' ] ||
      fail "exports are not exactly the data symbols ImportTable and Linkage:"$'\n'"$symbols"
    ;;
  pe)
    names=$(i686-w64-mingw32-objdump -p "$module" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF==0 {on=0} on {print $NF}' | sort)
    [ "$names" = $'ImportTable\nLinkage' ] || fail "export names are not exactly ImportTable and Linkage:"$'\n'"$names"
    ;;
  *) fail "unknown kind $kind (elf or pe)" ;;
esac
echo "ok: $module exports exactly ImportTable and Linkage"
