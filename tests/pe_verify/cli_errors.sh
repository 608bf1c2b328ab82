#!/usr/bin/env bash
# The verifier's command line on bad input: each case exits with status 2 and
# says what was wrong.
#   cli_errors.sh GAUGE_VERIFY WORK_DIR
set -uo pipefail
verify=$1 work=$2
mkdir -p "$work"
head -c 3000 /dev/zero | tr '\0' 'x' >"$work/garbage.gau"
printf 'MZ' >"$work/two_bytes.gau"
: >"$work/empty.gau"
failed=0
# expected status | expected text | arguments
cases=(
  "2|usage: gauge_verify|"
  "2|unknown option --frobnicate|--frobnicate $work/garbage.gau"
  "2|unknown option --jsn (did you mean '--json'?)|--jsn $work/garbage.gau"
  "2|unknown option --reprot (did you mean '--report'?)|$work/garbage.gau --reprot"
  "2|unknown option --modul (did you mean '--module'?)|--modul=TVK_lamp.press $work/garbage.gau"
  "2|cannot open: No such file or directory|$work/absent.gau"
  "2|not a PE file: no \"MZ\" signature at byte 0|$work/garbage.gau"
  "2|truncated DOS header: 2 bytes, 64 needed|$work/two_bytes.gau"
  "2|file is too short to be a PE file (0 bytes)|$work/empty.gau"
  "2|usage: gauge_verify|--module"
)
for case in "${cases[@]}"; do
  IFS='|' read -r status text args <<<"$case"
  # shellcheck disable=SC2086
  output=$("$verify" $args 2>&1)
  got=$?
  if [ "$got" != "$status" ] || ! grep -qF -- "$text" <<<"$output"; then
    echo "FAIL: gauge_verify $args: expected status $status and \"$text\", got status $got:"
    echo "$output"
    failed=1
  else
    echo "ok: gauge_verify $args: $text"
  fi
done
exit $failed
