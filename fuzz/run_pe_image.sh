#!/usr/bin/env bash
# Fuzzes the emulated backend's PE32 reader, seeded with the win32 build's modules.
#   fuzz/run_pe_image.sh [SECONDS]     how long to run, 20 by default
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/fuzz_common.sh
seconds=$(fuzz_seconds fuzz/run_pe_image.sh "${1:-}")
out=build/fuzz_pe
fuzz_build "$out" pe_image_fuzz host/pe/pe_image.cpp host/pe/pe_resources.cpp encoding/hex_text.cpp \
  fuzz/pe_image_fuzz.cpp
cp build/win32/gauges/*.gau "$out/seeds/" 2>/dev/null || true  # when the win32 build has run
fuzz_run "$out" pe_image_fuzz "the PE32 reader" "$seconds" -rss_limit_mb=4096
