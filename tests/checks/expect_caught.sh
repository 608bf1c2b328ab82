#!/usr/bin/env bash
# A purpose-broken module must fail its check with exit status 1, and the
# report must name the row and what went wrong:
#   expect_caught.sh PANELHOST CHECKS MODULE OUT PATTERN [PANELHOST OPTIONS...]
# Exits 77 (skipped) while the module is not built.
set -uo pipefail
panelhost=$1 checks=$2 module=$3 out=$4 pattern=$5
shift 5
if [ ! -f "$module" ]; then
  echo "skipped: $module is not built; build the win32 preset first"
  exit 77
fi
report=$("$panelhost" check "$checks" --layout "$module" -o "$out" "$@")
status=$?
echo "$report" | grep -v '^pass'
if [ $status -ne 1 ]; then
  echo "expected exit status 1 (an expectation failed), got $status" >&2
  exit 1
fi
if ! grep -qE -- "$pattern" <<<"$report"; then
  echo "no failure matching: $pattern" >&2
  exit 1
fi
picture=$(echo "$report" | sed -n 's/^ *frame: //p' | head -1)
if [ ! -s "$picture" ]; then
  echo "the failure's frame was not written ($picture)" >&2
  exit 1
fi
