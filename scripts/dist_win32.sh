#!/usr/bin/env bash
# Copies the three win32 deliverables into dist/win32/ and verifies each with
# the native build's verifier. Exits non-zero when one is missing or fails.
set -uo pipefail
cd "$(dirname "$0")/.."
modules=(TVK_lamp.press.gau TVK_lamp.overspd.gau TVK_speed.dial.gau)
verifier=build/native/tools/pe_verify/gauge_verify
mkdir -p dist/win32
status=0
present=()
for module in "${modules[@]}"; do
  rm -f "dist/win32/$module"  # never verify a stale copy
  if [ -f "build/win32/gauges/$module" ]; then
    cp "build/win32/gauges/$module" dist/win32/
    present+=("dist/win32/$module")
  else
    echo "dist/win32/$module: MISSING (not built by the win32 build)"
    status=1
  fi
done
echo "Win32 modules (the deliverables): dist/win32/"
if [ ${#present[@]} -gt 0 ]; then
  "$verifier" "${present[@]}" || status=1
fi
if [ $status -eq 0 ]; then
  echo "Verdict: all ${#modules[@]} win32 modules verified."
else
  echo "Verdict: FAILED: see the lines above."
fi
exit $status
