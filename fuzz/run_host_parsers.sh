#!/usr/bin/env bash
# Builds the fuzz target of the host's readers of outside files (panel
# layouts, scenario CSV, DIB bitmaps) with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs it for a while, seeded with the
# example layout and scenario, the malformed-input corpus and the test
# gauge's background. Fails on any finding; the failing input is left in
# build/fuzz_host_parsers/.
#   fuzz/run_host_parsers.sh [SECONDS]     how long to run, 20 by default
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "fuzz/run_host_parsers.sh: SECONDS must be a whole number above 0, got '$seconds'" >&2
  exit 2
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz/run_host_parsers.sh: clang++ not found; run scripts/setup.sh to install the packages in scripts/packages.txt" >&2
  exit 2
fi

out=build/fuzz_host_parsers
mkdir -p "$out/corpus" "$out/seeds"
clang++ -std=c++17 -O1 -g -Wall -Wextra -Werror -I. $(pkg-config --cflags cairo) \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  host/panel_layout.cpp host/scenario.cpp host/variable_names.cpp host/bitmap_image.cpp \
  fuzz/host_parsers_fuzz.cpp $(pkg-config --libs cairo) -o "$out/host_parsers_fuzz"

# Seeds: the first byte picks the reader (0 layout, 1 scenario, 2 bitmap).
seed() {  # READER FILE
  { printf "\\x$(printf %02x "$1")"; cat "$2"; } >"$out/seeds/$1-$(basename "$2")"
}
for f in host/examples/*.layout tests/malformed/*.layout; do [ -f "$f" ] && seed 0 "$f"; done
for f in host/examples/*.csv tests/malformed/*.csv; do [ -f "$f" ] && seed 1 "$f"; done
# The background bitmap without its 14-byte file header, as a resource holds it.
tail -c +15 tests/fixtures/test_gauge/background.bmp >"$out/background.dib"
seed 2 "$out/background.dib"

echo "fuzz: running the host's layout, scenario and bitmap readers for ${seconds}s"
"$out/host_parsers_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus" "$out/seeds" 2>"$out/log.txt" || {
  tail -n 40 "$out/log.txt" >&2
  echo "fuzz: FINDING (see $out/log.txt and the crash input in $out/)" >&2
  exit 1
}
grep -E '^stat::number_of_executed_units' "$out/log.txt" | sed 's/^stat::number_of_executed_units: */fuzz: no finding; executions: /'
