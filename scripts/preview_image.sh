#!/usr/bin/env bash
# Regenerates docs/images/preview.png, the README's picture of the preview
# page: builds the native preset, runs the browser tests on the built modules
# (they end on the page at work: a lamp lit, no module error) and copies their
# screenshot into docs/images/. Run it after changing the page.
#   scripts/preview_image.sh [OUT.png]      docs/images/preview.png by default
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/images/preview.png}

cmake --preset native >/dev/null
cmake --build --preset native -j "${JOBS:-2}" --target panelhost TVK_speed.dial TVK_lamp.overspd TVK_lamp.press

shot=build/native/preview/preview.png
rm -f "$shot"
echo "preview_image: running the browser tests for a screenshot of the page at work"
node tests/preview/browser_test.js --panelhost build/native/host/panelhost --modules build/native/gauges \
  --screenshot "$shot"
mkdir -p "$(dirname "$out")"
cp "$shot" "$out"
echo "preview_image: wrote $out"
