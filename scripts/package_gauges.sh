#!/usr/bin/env bash
# The panel builders' package: the three win32 modules, their README, the
# verifier's report on them and SHA256SUMS, zipped as one folder.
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
sed "s/@VERSION@/$version/" "$here/../docs/package/README.txt" >"$work/$name/README.txt"
(cd "$work/$name" && "$verifier" ./*.gau >verifier-report.txt) || {
  echo "package: the verifier rejects a module:" >&2
  cat "$work/$name/verifier-report.txt" >&2
  exit 1
}
(cd "$work/$name" && sha256sum -- *.gau README.txt verifier-report.txt >SHA256SUMS)
mkdir -p "$(dirname "$out")"
rm -f "$out"
out_abs=$(cd "$(dirname "$out")" && pwd)/$(basename "$out")
(cd "$work" && zip -q -X -r "$out_abs" "$name")
echo "Package for panel builders: $out"
