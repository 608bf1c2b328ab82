#!/usr/bin/env bash
# One check file on one module, as ctest runs it:
#   run_check.sh PANELHOST CHECKS MODULE OUT [PANELHOST OPTIONS...]
# Exits 77 (skipped) while the module is not built: the win32 build runs
# after the native one.
set -euo pipefail
panelhost=$1 checks=$2 module=$3 out=$4
shift 4
if [ ! -f "$module" ]; then
  echo "skipped: $module is not built; build the win32 preset first"
  exit 77
fi
exec "$panelhost" check "$checks" --layout "$module" -o "$out" --junit "$out/junit.xml" "$@"
