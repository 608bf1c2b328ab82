#!/usr/bin/env bash
# Builds the fuzz target of the PE32 reader with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs it for a while, seeded with the
# win32 build's modules. Fails on any finding; the input is left in build/fuzz_pe/.
#   fuzz/run_pe_image.sh [SECONDS]     how long to run, 20 by default
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "fuzz/run_pe_image.sh: SECONDS must be a whole number above 0, got '$seconds'" >&2
  exit 2
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz/run_pe_image.sh: clang++ not found; run scripts/setup.sh to install the packages in scripts/packages.txt" >&2
  exit 2
fi

out=build/fuzz_pe
mkdir -p "$out/corpus" "$out/seeds"
clang++ -std=c++17 -O1 -g -Wall -Wextra -Werror -I. \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  host/pe/pe_image.cpp host/pe/pe_resources.cpp fuzz/pe_image_fuzz.cpp -o "$out/pe_image_fuzz"

# Seeds: the modules the win32 build made, when it has run.
cp build/win32/gauges/*.gau "$out/seeds/" 2>/dev/null || true

echo "fuzz: running the PE32 reader for ${seconds}s"
"$out/pe_image_fuzz" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus" "$out/seeds" 2>"$out/log.txt" || {
  tail -n 40 "$out/log.txt" >&2
  echo "fuzz: FINDING (see $out/log.txt and the crash input in $out/)" >&2
  exit 1
}
grep -E '^stat::number_of_executed_units' "$out/log.txt" | sed 's/^stat::number_of_executed_units: */fuzz: no finding; executions: /'
