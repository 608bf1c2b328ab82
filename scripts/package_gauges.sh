#!/usr/bin/env bash
# The panel builders' package: the three win32 modules, their README, the
# verifier's report on them (what each check looked at, per file) and
# SHA256SUMS, zipped as one folder.
#   package_gauges.sh OUT.zip VERSION VERIFIER MODULE.gau...
# Exits non-zero (and leaves no zip) when a module is missing or fails.
set -euo pipefail
out=$1 version=$2 verifier=$(realpath "$3")
shift 3
here=$(cd "$(dirname "$0")" && pwd)
name=$(basename "$out" .zip)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/$name"
for module in "$@"; do
  [ -f "$module" ] || { echo "package: $module: missing" >&2; exit 1; }
  cp "$module" "$work/$name/"
done
# The text files are for Windows readers (Notepad shows a file with bare LF
# line ends as one line): CRLF in the package, whatever the source has.
crlf() { sed -e 's/\r$//' -e 's/$/\r/'; }
sed "s/@VERSION@/$version/" "$here/../docs/package/README.txt" | crlf >"$work/$name/README.txt"
# The report says what each check looked at in each file, not only the verdict.
report=$work/report
{
  echo "Verifier report on the modules of TVK panel gauges $version, by $("$verifier" --version)"
  echo "For each module: one line per check, saying what it looked at in the file and"
  echo "its result (ok, or how many differences, each listed), then the verdict."
  echo
} >"$report"
(cd "$work/$name" && "$verifier" --report ./*.gau >>"$report") || {
  echo "package: the verifier rejects a module:" >&2
  cat "$report" >&2
  exit 1
}
crlf <"$report" >"$work/$name/verifier-report.txt"
(cd "$work/$name" && sha256sum -- *.gau README.txt verifier-report.txt >SHA256SUMS)
mkdir -p "$(dirname "$out")"
rm -f "$out"
out_abs=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
(cd "$work" && zip -q -X -r "$out_abs" "$name")
echo "Package for panel builders: $out"
