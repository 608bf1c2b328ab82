#!/usr/bin/env bash
# Builds the fuzz target of the gauge module verifier with clang (libFuzzer,
# address and undefined-behaviour sanitizers) and runs it for a while, seeded
# with the built win32 modules. Fails on any finding; the failing input is
# left in build/fuzz_pe_verify/.
#   fuzz/run_pe_verify.sh [SECONDS]     how long to run, 20 by default
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "fuzz/run_pe_verify.sh: SECONDS must be a whole number above 0, got '$seconds'" >&2
  exit 2
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz/run_pe_verify.sh: clang++ not found; run scripts/setup.sh to install the packages in scripts/packages.txt" >&2
  exit 2
fi

out=build/fuzz_pe_verify
mkdir -p "$out/corpus" "$out/seeds"
sources=(pe_image pe_tables pe_resources module_expectations record_reader check_file_format check_resources
         check_records verify_module)
clang++ -std=c++17 -O1 -g -Wall -Wextra -Werror -I. \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  $(printf "tools/pe_verify/%s.cpp " "${sources[@]}") fuzz/pe_verify_fuzz.cpp -o "$out/pe_verify_fuzz" \
  2> >(sed 's/^/  /' >&2)

# Seeds: the built modules, when the win32 build has made them.
cp build/win32/gauges/*.gau "$out/seeds/" 2>/dev/null || true

echo "fuzz: running the gauge module verifier for ${seconds}s"
"$out/pe_verify_fuzz" -max_total_time="$seconds" -max_len=300000 -rss_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus" "$out/seeds" 2>"$out/log.txt" || {
  tail -n 40 "$out/log.txt" >&2
  echo "fuzz: FINDING (see $out/log.txt and the crash input in $out/)" >&2
  exit 1
}
grep -E '^stat::number_of_executed_units' "$out/log.txt" | sed 's/^stat::number_of_executed_units: */fuzz: no finding; executions: /'
