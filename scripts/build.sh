#!/usr/bin/env bash
# Builds both builds: native first, since the win32 build packs the artwork
# that the native build's generators draw.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
for preset in native win32; do
  echo "build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
