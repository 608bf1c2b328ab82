#!/usr/bin/env bash
# Makes a broken copy of a module and checks that the verifier rejects it with
# the message that names the fault.
#   expect_rejected.sh NATIVE_TOOLS_DIR MODULE WORK_FILE EXPECTED_TEXT [VERIFY_OPTION...] -- EDIT...
set -euo pipefail
tools=$1 module=$2 copy=$3 expected=$4
shift 4
verify_options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do verify_options+=("$1"); shift; done
[ $# -gt 0 ] && shift
for tool in gauge_verify gauge_patch; do
  [ -x "$tools/$tool" ] || { echo "FAIL: $tools/$tool is missing: build the native preset first" >&2; exit 1; }
done
"$tools/gauge_patch" "$module" "$copy" "$@"
set +e
output=$("$tools/gauge_verify" "${verify_options[@]}" "$copy" 2>&1)
status=$?
set -e
echo "$output"
[ $status -ne 0 ] || { echo "FAIL: the verifier accepted the broken copy" >&2; exit 1; }
grep -qF -- "$expected" <<<"$output" || { echo "FAIL: no line says: $expected" >&2; exit 1; }
echo "ok: rejected with: $expected"
