#!/usr/bin/env bash
# Builds the package from the given modules and checks what is inside: the
# modules byte for byte; a README naming each, with CRLF line ends, a panel
# configuration example and every variable each module binds; checksums that
# hold; the verifier's passing report with what each check looked at in each
# file; and that a failing module makes no package. What the README must list
# comes from the verifier's report on the built files, not from this script.
#   package_test.sh PACKAGE_SCRIPT VERIFIER WORK_DIR MODULE.gau...
set -euo pipefail
package=$1 verifier=$2 work=$3
shift 3
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"
"$package" "$work/TVK-gauges-9.8.7.zip" 9.8.7 "$verifier" "$@" >/dev/null
unzip -q "$work/TVK-gauges-9.8.7.zip" -d "$work/unpacked"
inside="$work/unpacked/TVK-gauges-9.8.7"
expected=$(for m in "$@"; do basename "$m"; done; printf '%s\n' README.txt SHA256SUMS verifier-report.txt)
[ "$(ls "$inside" | sort)" = "$(sort <<<"$expected")" ] || fail "files: $(ls "$inside" | tr '\n' ' ')"
for module in "$@"; do
  name=$(basename "$module")
  cmp -s "$module" "$inside/$name" || fail "$name differs from the built module"
  grep -q "^$name" "$inside/README.txt" || fail "README does not describe $name"
  grep -q "$name: PASS" "$inside/verifier-report.txt" || fail "no PASS for $name in the report"
done
# CRLF throughout, for Notepad: every line ends in CR LF, no CR elsewhere.
for text in README.txt verifier-report.txt; do
  lines=$(wc -l <"$inside/$text")
  [ "$lines" -gt 0 ] && [ "$(grep -c $'\r$' "$inside/$text")" -eq "$lines" ] ||
    fail "$text: not every line ends in CR LF"
  [ "$(tr -cd '\r' <"$inside/$text" | wc -c)" -eq "$lines" ] || fail "$text: a CR that ends no line"
  [ -z "$(tail -c 1 "$inside/$text")" ] || fail "$text: the last line has no line end"
done
readme=$(tr -d '\r' <"$inside/README.txt")
report=$(tr -d '\r' <"$inside/verifier-report.txt")
# A module's README section: its heading line and the indented lines under it.
section() { awk -v name="$1" 'index($0, name) == 1 { on = 1; print; next } on && /^[^ ]/ { on = 0 } on' <<<"$readme"; }
checks="format exports imports resources records instructions"
grep -qE '^ *\[Window00\]$' <<<"$readme" || fail "README: no [Window00] section in the configuration example"
for module in "$@"; do
  name=$(basename "$module")
  gauge=${name%.gau}
  # The report: each check named for this file, each with its verdict, then PASS.
  listed=$(sed -n "s|^\./$name: checked \([a-z]*\): .*: ok\$|\1|p" <<<"$report" | tr '\n' ' ')
  [ "$listed" = "$checks " ] || fail "report: checks passed for $name: '$listed', expected '$checks'"
  grep -q "^\./$name: checked exports: ImportTable (data), Linkage (data); library name \"$name\"" <<<"$report" ||
    fail "report: exports of $name not listed"
  grep -q "^\./$name: checked instructions: [1-9][0-9]* decoded in .text, all i586" <<<"$report" ||
    fail "report: instructions of $name not counted"
  # The configuration example places it at the width of its own background.
  size=$(sed -n "s|^\./$name: checked resources: [0-9]* bitmaps\{0,1\} (4096 \([0-9]*x[0-9]*\) .*|\1|p" <<<"$report")
  [ -n "$size" ] || fail "report: no background bitmap for $name"
  grep -qE "^ *gauge[0-9]{2}=$gauge, [0-9]+, [0-9]+, ${size%x*}\$" <<<"$readme" ||
    fail "README: no configuration line placing $gauge at width ${size%x*}"
  section "$name" | grep -q "${size%x*} x ${size#*x} pixels" || fail "README: $name is not described as ${size/x/ x } pixels"
  # Every variable the module binds, as the verifier read it from the file,
  # is listed under the module, saying whether it is read.
  bound=$(sed -n "s|^\./$name: checked records: .*; variables bound: \([^;]*\);.*|\1|p" <<<"$report")
  [ -n "$bound" ] && [ "$bound" != none ] || fail "report: no variables bound by $name"
  for id in $(grep -o '0x[0-9A-F]*' <<<"$bound"); do
    printf -v pattern '^ +0x0*%X \(%d\) +(read: |bound at start, never read)' "$id" "$id"
    section "$name" | grep -qE "$pattern" || fail "README: $name binds variable $id, not listed as read or never read"
  done
done
grep -q "version 9.8.7" "$inside/README.txt" || fail "README without the version"
grep -qi "keep the file names" "$inside/README.txt" || fail "README does not say to keep the file names"
(cd "$inside" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS do not hold"
[ "$(wc -l <"$inside/SHA256SUMS")" -eq $(($# + 2)) ] || fail "SHA256SUMS does not cover every file"
# A module the verifier rejects leaves no package behind.
head -c 4096 /dev/zero >"$work/broken.gau"
if "$package" "$work/bad.zip" 1.0.0 "$verifier" "$work/broken.gau" >/dev/null 2>&1; then fail "packaged a broken module"; fi
[ ! -e "$work/bad.zip" ] || fail "a zip was left for a broken module"
echo "ok: package holds the built modules, a CRLF README with the configuration example and every bound variable, checksums and a passing report that lists its checks"
