#!/usr/bin/env bash
# `panelhost compare` of two modules must end with the status expected, say
# what the patterns say (where the flights part: time, pixel, gauge) and
# leave its sheet:
#   expect_compare.sh PANELHOST STATUS OUT A B [PANELHOST OPTIONS...] -- PATTERN...
# Exits 77 (skipped) while a module is not built.
set -uo pipefail
panelhost=$1 expected=$2 out=$3 a=$4 b=$5
shift 5
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  options+=("$1")
  shift
done
shift
for module in "$a" "$b"; do
  if [ ! -f "$module" ]; then
    echo "skipped: $module is not built; build the win32 preset first"
    exit 77
  fi
done
report=$("$panelhost" compare "$a" "$b" -o "$out" --quiet "${options[@]}")
status=$?
echo "$report"
if [ $status -ne "$expected" ]; then
  echo "expected exit status $expected, got $status" >&2
  exit 1
fi
for pattern in "$@"; do
  if ! grep -qE -- "$pattern" <<<"$report"; then
    echo "no line matching: $pattern" >&2
    exit 1
  fi
done
if [ ! -s "$out/compare-sheet.png" ]; then
  echo "the comparison sheet was not written ($out/compare-sheet.png)" >&2
  exit 1
fi
