#!/usr/bin/env bash
# Builds the package from the given modules and checks what is inside: the
# modules byte for byte, a README naming each, checksums that hold and the
# verifier's passing report; and that a failing module makes no package.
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
grep -q "version 9.8.7" "$inside/README.txt" || fail "README without the version"
grep -qi "keep the file names" "$inside/README.txt" || fail "README does not say to keep the file names"
(cd "$inside" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS do not hold"
[ "$(wc -l <"$inside/SHA256SUMS")" -eq $(($# + 2)) ] || fail "SHA256SUMS does not cover every file"
# A module the verifier rejects leaves no package behind.
head -c 4096 /dev/zero >"$work/broken.gau"
if "$package" "$work/bad.zip" 1.0.0 "$verifier" "$work/broken.gau" >/dev/null 2>&1; then fail "packaged a broken module"; fi
[ ! -e "$work/bad.zip" ] || fail "a zip was left for a broken module"
echo "ok: package holds the built modules, README, checksums and a passing report"
