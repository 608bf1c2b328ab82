#!/usr/bin/env bash
# Builds both builds: native first, since the win32 build packs the artwork
# that the native build's generators draw.
#   build.sh          everything: modules, host, tools, tests, benchmarks
#   build.sh --main   only what the main job needs: the modules of both
#                     builds, panelhost and the verifier
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
case "${1:-}" in
  "") tests=ON ;;
  --main) tests=OFF ;;
  *) echo "build: unknown option '$1' (use: build.sh [--main])" >&2; exit 2 ;;
esac
modules=(TVK_lamp.press TVK_lamp.overspd TVK_speed.dial)
for preset in native win32; do
  echo "build: $preset"
  cmake --preset "$preset" -DGAUGE_BUILD_TESTS=$tests >/dev/null
  if [ $tests = ON ]; then
    cmake --build --preset "$preset" -j "$jobs"
  elif [ $preset = native ]; then
    cmake --build --preset "$preset" -j "$jobs" --target "${modules[@]}" panelhost gauge_verify
  else
    cmake --build --preset "$preset" -j "$jobs" --target "${modules[@]}"
  fi
done
