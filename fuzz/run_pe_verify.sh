#!/usr/bin/env bash
# Fuzzes the gauge module verifier, seeded with the built win32 modules.
#   fuzz/run_pe_verify.sh [SECONDS]     how long to run, 20 by default
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/fuzz_common.sh
seconds=$(fuzz_seconds fuzz/run_pe_verify.sh "${1:-}")
out=build/fuzz_pe_verify
sources=(pe_image pe_tables pe_resources module_expectations record_reader check_file_format check_resources
         check_records check_instructions verify_module)
fuzz_build "$out" pe_verify_fuzz $(printf "tools/pe_verify/%s.cpp " "${sources[@]}") encoding/hex_text.cpp \
  fuzz/pe_verify_fuzz.cpp $(pkg-config --cflags --libs capstone)
cp build/win32/gauges/*.gau "$out/seeds/" 2>/dev/null || true  # when the win32 build has run
fuzz_run "$out" pe_verify_fuzz "the gauge module verifier" "$seconds" -max_len=300000 -rss_limit_mb=1024
