#!/usr/bin/env bash
# Installs the build into a scratch prefix and runs what was installed.
#   install_test.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1 prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }
for file in bin/panelhost bin/gauge_verify share/tvk-gauges/examples/panel.layout share/tvk-gauges/examples/low-pass.csv; do
  [ -f "$prefix/$file" ] || fail "$file not installed"
done
gauges=$(find "$prefix" -name 'TVK_speed.dial.gau' -printf '%h\n')
[ -n "$gauges" ] || fail "no gauges installed"
for gauge in TVK_lamp.press.gau TVK_lamp.overspd.gau; do
  [ -f "$gauges/$gauge" ] || fail "$gauge not installed beside TVK_speed.dial.gau"
done
# Run from elsewhere, through a copy of nothing from the build tree.
cd "$prefix"
bin/panelhost render --set airspeed=250 -o "$prefix/panel.png" >/dev/null || fail "installed render of the built-in panel"
[ -s "$prefix/panel.png" ] || fail "no picture written"
bin/panelhost render share/tvk-gauges/examples/panel.layout -o "$prefix/layout.png" >/dev/null ||
  fail "installed example layout"
bin/panelhost --version | grep -q '^panelhost ' || fail "--version"
# A copied panelhost with no gauges near it says how to give them.
# (Its private library is given by LD_LIBRARY_PATH, the gauges are not.)
mkdir -p "$prefix/elsewhere/deeper"
cp bin/panelhost "$prefix/elsewhere/deeper/"
if message=$(LD_LIBRARY_PATH="$gauges" "$prefix/elsewhere/deeper/panelhost" render -o "$prefix/x.png" 2>&1); then
  fail "rendered without gauges"
fi
grep -q -- "--gauges" <<<"$message" || fail "no mention of --gauges: $message"
echo "ok: installed into $prefix and ran the installed panelhost"
