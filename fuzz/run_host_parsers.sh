#!/usr/bin/env bash
# Fuzzes the host's readers of outside files (panel layouts, scenario CSV and
# X-Plane data output, DIB bitmaps, check files), seeded with the example layout and scenarios, the
# malformed-input corpus, the test gauge's background and the check files.
#   fuzz/run_host_parsers.sh [SECONDS]     how long to run, 20 by default
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/fuzz_common.sh
seconds=$(fuzz_seconds fuzz/run_host_parsers.sh "${1:-}")
out=build/fuzz_host_parsers
# shellcheck disable=SC2046
fuzz_build "$out" host_parsers_fuzz $(pkg-config --cflags cairo) \
  host/cockpit/panel_layout.cpp host/flight/scenario.cpp host/flight/xplane_data.cpp host/cockpit/variable_names.cpp \
  host/elements/bitmap_image.cpp host/cockpit/suggest.cpp host/proof/check_file.cpp \
  host/elements/element_vocabulary.cpp encoding/number_text.cpp encoding/regular_file.cpp encoding/text_bounds.cpp encoding/visible_text.cpp \
  fuzz/host_parsers_fuzz.cpp $(pkg-config --libs cairo)

# Seeds: the first byte picks the reader (0 layout, 1 scenario, 2 bitmap, 3 check file, 4 scenario with
# column mappings).
seed() {  # READER FILE
  { printf "\\x$(printf %02x "$1")"; cat "$2"; } >"$out/seeds/$1-$(basename "$2")"
}
for f in host/examples/*.layout tests/malformed/*.layout; do [ -f "$f" ] && seed 0 "$f"; done
for f in host/examples/*.csv tests/malformed/*.csv; do [ -f "$f" ] && seed 1 "$f"; done
for f in host/examples/*.txt tests/malformed/*.txt; do [ -f "$f" ] && seed 1 "$f" && seed 4 "$f"; done
for f in tests/checks/*.csv; do [ -f "$f" ] && seed 3 "$f"; done
# The background bitmap without its 14-byte file header, as a resource holds it.
tail -c +15 tests/fixtures/test_gauge/background.bmp >"$out/background.dib"
seed 2 "$out/background.dib"

fuzz_run "$out" host_parsers_fuzz "the host's layout, scenario, bitmap and check-file readers" "$seconds" \
  -max_len=65536 -rss_limit_mb=1024
