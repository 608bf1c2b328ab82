#!/usr/bin/env bash
# The lamp artwork generator's command line: usage errors and unwritable
# folders give a message and a non-zero exit; a good run writes every file.
#   check_artwork_cli.sh LAMP_ARTWORK
set -uo pipefail
tool=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
expect() {  # expect STATUS PATTERN ARGS...
  local status=$1 pattern=$2; shift 2
  local out
  out=$("$tool" "$@" 2>&1); local got=$?
  [ "$got" -eq "$status" ] || fail "lamp_artwork $*: exit $got, expected $status: $out"
  [[ "$out" == *"$pattern"* ]] || fail "lamp_artwork $*: message lacks '$pattern': $out"
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
expect 2 "usage: lamp_artwork OUTDIR"
expect 2 "usage: lamp_artwork OUTDIR" a b
expect 2 "usage: lamp_artwork OUTDIR" ""
touch "$work/file"
expect 1 "cannot create the folder $work/file/lamp_press" "$work/file"
expect 0 "" "$work/out"
for lamp in lamp_press lamp_overspd; do
  for file in background.bmp dark.bmp lit.bmp stop.wav preview_lit.png preview_unlit.png; do
    [ -s "$work/out/$lamp/$file" ] || fail "missing $lamp/$file"
  done
done
cmp -s "$work/out/lamp_press/stop.wav" "$work/out/lamp_overspd/stop.wav" || fail "the two lamps' sounds differ"
echo "ok: lamp_artwork command line"
