#!/usr/bin/env bash
# Builds the fuzz target of the bounded WAV walk with clang (libFuzzer,
# address and undefined-behaviour sanitizers) and runs it for a while.
# Fails on any finding; the failing input is left in build/fuzz/.
#   fuzz/run.sh [SECONDS]     how long to run, 20 by default
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "fuzz/run.sh: SECONDS must be a whole number above 0, got '$seconds'" >&2
  exit 2
fi
if ! command -v clang++ >/dev/null; then
  echo "fuzz/run.sh: clang++ not found; run scripts/setup.sh to install the packages in scripts/packages.txt" >&2
  exit 2
fi

out=build/fuzz
mkdir -p "$out/corpus" "$out/seeds"
clang++ -std=c++17 -O1 -g -Wall -Wextra -Werror -I. \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  sound/wave_parse.cpp fuzz/wave_parse_fuzz.cpp -o "$out/wave_parse_fuzz"

# Seeds: a small well-formed sound, one with its data ahead of its format
# and an odd-sized chunk, and one with a trailing LIST chunk.
fmt='fmt \x10\x00\x00\x00\x01\x00\x01\x00\x11\x2b\x00\x00\x11\x2b\x00\x00\x01\x00\x08\x00'
printf "RIFF\x2c\x00\x00\x00WAVE${fmt}data\x08\x00\x00\x00\x80\x90\xa0\xb0\x50\x60\x40\x80" >"$out/seeds/plain.wav"
printf "RIFF\x34\x00\x00\x00WAVEdata\x04\x00\x00\x00\x80\x90\xa0\xb0JUNK\x03\x00\x00\x00abc\x00${fmt}" >"$out/seeds/reordered.wav"
printf "RIFF\x38\x00\x00\x00WAVE${fmt}data\x04\x00\x00\x00\x80\x90\xa0\xb0LIST\x08\x00\x00\x00INFOabcd" >"$out/seeds/list.wav"

echo "fuzz: running the bounded WAV walk for ${seconds}s"
"$out/wave_parse_fuzz" -max_total_time="$seconds" -dict=fuzz/wave.dict -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus" "$out/seeds" 2>"$out/log.txt" || {
  tail -n 40 "$out/log.txt" >&2
  echo "fuzz: FINDING (see $out/log.txt and the crash input in $out/)" >&2
  exit 1
}
grep -E '^stat::number_of_executed_units' "$out/log.txt" | sed 's/^stat::number_of_executed_units: */fuzz: no finding; executions: /'
