#!/usr/bin/env bash
# Fuzzes the bounded WAV walk.
#   fuzz/run.sh [SECONDS]     how long to run, 20 by default
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/fuzz_common.sh
seconds=$(fuzz_seconds fuzz/run.sh "${1:-}")
out=build/fuzz
fuzz_build "$out" wave_parse_fuzz sound/wave_parse.cpp fuzz/wave_parse_fuzz.cpp

# Seeds: a small well-formed sound, one with its data ahead of its format
# and an odd-sized chunk, and one with a trailing LIST chunk.
fmt='fmt \x10\x00\x00\x00\x01\x00\x01\x00\x11\x2b\x00\x00\x11\x2b\x00\x00\x01\x00\x08\x00'
printf "RIFF\x2c\x00\x00\x00WAVE${fmt}data\x08\x00\x00\x00\x80\x90\xa0\xb0\x50\x60\x40\x80" >"$out/seeds/plain.wav"
printf "RIFF\x34\x00\x00\x00WAVEdata\x04\x00\x00\x00\x80\x90\xa0\xb0JUNK\x03\x00\x00\x00abc\x00${fmt}" >"$out/seeds/reordered.wav"
printf "RIFF\x38\x00\x00\x00WAVE${fmt}data\x04\x00\x00\x00\x80\x90\xa0\xb0LIST\x08\x00\x00\x00INFOabcd" >"$out/seeds/list.wav"

fuzz_run "$out" wave_parse_fuzz "the bounded WAV walk" "$seconds" -dict=fuzz/wave.dict
