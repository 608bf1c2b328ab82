#!/usr/bin/env bash
# Regenerates docs/performance.md: builds the native preset, runs every
# benchmark binary under build/native/bench/ with JSON output, and writes the
# table of goals and figures with the machine and its load at the time; the
# preview's frame rate in a browser too, where the preview is built.
#   scripts/perf_page.sh [OUT.md]      docs/performance.md by default
# REPETITIONS (5 by default) sets how often each benchmark runs; the page
# shows the median.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/performance.md}

cmake --preset native >/dev/null
cmake --build --preset native -j "${JOBS:-2}"

work=build/native/perf
rm -rf "$work"
mkdir -p "$work" "$(dirname "$out")"
# The flight-length benchmark flies logs of up to ten hours, too long to
# repeat here: its figures are run by hand into the page's hand-measured
# sections (after the marker perf_page.py keeps), "Flights by length".
mapfile -t binaries < <(find build/native/bench -type f -executable -name '*_bench' ! -name flight_length_bench | sort)
if [ ${#binaries[@]} -eq 0 ]; then
  echo "perf_page: no benchmark binary under build/native/bench/" >&2
  exit 1
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
jsons=()
for binary in "${binaries[@]}"; do
  name=$(basename "$binary")
  echo "perf_page: running $name"
  "$binary" --benchmark_repetitions="${REPETITIONS:-5}" --benchmark_out="$work/$name.json" \
    --benchmark_out_format=json >"$work/$name.txt"
  jsons+=("$work/$name.json")
done
# The preview's frame rate in a real browser, where the preview and its
# browser test kit are part of this build.
browser=()
if [ -f bench/preview/frame_rate.js ] && [ -d tests/preview/node_modules/playwright-core ] && command -v node >/dev/null; then
  echo "perf_page: running the preview in a browser"
  node bench/preview/frame_rate.js --panelhost build/native/host/panelhost build/native/gauges/TVK_speed.dial.gau \
    >"$work/preview_browser.txt" 2>&1 || true
  browser=(--browser "$work/preview_browser.txt")
fi
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

{
  echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git rev-parse --short HEAD)$(git diff --quiet HEAD || echo ' (with local changes)')"
  echo "- CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), $(nproc) cores"
  echo "- memory: $(awk '/MemTotal/ {printf "%.1f GB", $2 / 1048576}' /proc/meminfo)"
  echo "- compiler: $(c++ --version | head -n1); build type RelWithDebInfo (the native preset)"
  echo "- load average (1, 5, 15 min): $load_before before the run, $load_after after it"
  echo "  (the machine is shared with other builds, so wall times vary from run to run)"
} >"$work/machine.txt"

python3 scripts/perf_page.py "$out" "$work/machine.txt" "${browser[@]}" "${jsons[@]}"
