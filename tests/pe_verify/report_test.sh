#!/usr/bin/env bash
# The verifier's --report: one line per check saying what it looked at, read
# from the file itself, with that check's own verdict. A broken copy shows the
# fault in the fact and the difference count of the check that found it, and
# only there; the plain output stays one verdict line per file.
#   report_test.sh NATIVE_TOOLS_DIR TVK_lamp.press.gau WORK_DIR
set -uo pipefail
tools=$1 module=$2 work=$3
verify=$tools/gauge_verify
rm -rf "$work" && mkdir -p "$work"
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
checks="format exports imports resources records instructions"

# The built module: every check listed, each "ok", then the verdict.
cp "$module" "$work/TVK_lamp.press.gau"
report=$("$verify" --report "$work/TVK_lamp.press.gau")
[ $? -eq 0 ] || fail "the built module does not pass with --report"
[ "$(sed -n 's/^[^ ]*: checked \([a-z]*\): .*/\1/p' <<<"$report" | tr '\n' ' ')" = "$checks " ] ||
  fail "checks listed: $(sed -n 's/^[^ ]*: checked \([a-z]*\): .*/\1/p' <<<"$report" | tr '\n' ' ')"
[ "$(grep -c ': checked .*: ok$' <<<"$report")" -eq 6 ] || fail "not every check says ok: $report"
[ "$(tail -n 1 <<<"$report")" = "$work/TVK_lamp.press.gau: PASS (TVK_lamp.press)" ] || fail "verdict not last: $report"
# The plain output that scripts read stays the verdict alone.
[ "$("$verify" "$work/TVK_lamp.press.gau")" = "$work/TVK_lamp.press.gau: PASS (TVK_lamp.press)" ] ||
  fail "plain output changed: $("$verify" "$work/TVK_lamp.press.gau")"
# The JSON always carries the checks, in the same order.
json=$("$verify" --json "$work/TVK_lamp.press.gau")
[ "$(sed -n 's/^ *"name": "\([a-z]*\)".*/\1/p' <<<"$json" | tr '\n' ' ')" = "$checks " ] || fail "JSON checks: $json"

# Broken copies: the fact as the file has it, and the difference counted
# against the check that found it.
# name | edit | check line expected (prefix match after "checked ") | text it must not hold
cases=(
  "icon_variable|--set Linkage+24@+8@@+40@@+60=0x3D|records: .*variables bound: 0x3D (LampIcon), 0x1 (LampVarA, standalone), 0x8D (LampVarB, standalone);.*: 1 difference$|"
  "sse2|--replace-hex b801000000c20c00 660fefc090c20c00|instructions: [0-9]* decoded in .text, 1 refused: 1 difference$|all i586"
  "sound_name|--replace-utf16 STOP STOQ|resources: .*WAV \"STOQ\" (13256 bytes).*: 2 differences$|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name edit line absent <<<"$case"
  copy="$work/$name/TVK_lamp.press.gau"
  mkdir -p "$work/$name"
  # shellcheck disable=SC2086
  "$tools/gauge_patch" "$module" "$copy" $edit >/dev/null || { fail "$name: gauge_patch failed"; continue; }
  report=$("$verify" --report "$copy")
  status=$?
  [ $status -eq 1 ] || fail "$name: status $status, expected 1"
  grep -q -- "^$copy: checked $line" <<<"$report" || fail "$name: no line 'checked $line' in: $report"
  [ "$(grep -c ': checked .*: ok$' <<<"$report")" -eq 5 ] || fail "$name: other checks not ok: $report"
  if [ -n "$absent" ] && grep -qF -- "$absent" <<<"$report"; then fail "$name: report still says '$absent'"; fi
  [ $failed -eq 0 ] && echo "ok: $name: $(grep -o "checked ${line%%:*}: .*" <<<"$report" | cut -c1-120)..."
done
exit $failed
