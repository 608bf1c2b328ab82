#!/usr/bin/env bash
# Prints how panelhost's layers depend on one another and fails on a cycle:
#   - the libraries, as CMake links them (from a configured native build);
#   - the folders under host/, as their sources include one another.
# A library or folder that needs one above it shows up here as a loop.
#   scripts/library_graph.sh [BUILD_DIR]     build/native by default
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "library_graph: $build is not a configured build; run 'cmake --preset native' first" >&2
  exit 2
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0

# Prints the layers of an edge list ("from to" lines), top first, each with
# what it uses; false, with tsort's report, when the edges make a cycle.
#   print_layers EDGES TITLE NAME_FORMAT NOTHING_BELOW CYCLE_MESSAGE
print_layers() {
  local edges=$1 title=$2 name_format=$3 nothing_below=$4 cycle=$5 order layer below
  echo "$title"
  if ! order=$(tsort "$edges" 2>"$scratch/errors"); then
    echo "library_graph: $cycle:" >&2
    cat "$scratch/errors" >&2
    return 1
  fi
  for layer in $order; do
    below=$(awk -v l="$layer" '$1 == l { print $2 }' "$edges" | tr '\n' ' ')
    printf "$name_format -> %s\n" "$layer" "${below:-$nothing_below}"
  done
}

# Edges "from to" between the targets that host/ defines.
cmake -B "$build" --graphviz="$scratch/graph.dot" >/dev/null
grep -rhoE '^add_(library|executable)\([a-z_]+' host --include=CMakeLists.txt | sed 's/.*(//' | sort -u \
  >"$scratch/targets"
sed -nE 's#.*// ([A-Za-z_:]+) -> ([A-Za-z_:]+)$#\1 \2#p' "$scratch/graph.dot" |
  awk 'NR == FNR { ours[$1] = 1; next } ($1 in ours) && ($2 in ours) && $1 != $2' "$scratch/targets" - |
  sort -u >"$scratch/libraries"
print_layers "$scratch/libraries" "Libraries (each links only those below it):" '  %-22s' \
  "(platform and system libraries only)" "the host's libraries link in a cycle" || status=1

# Edges "from to" between folders of host/, from their #include lines.
for dir in host/*/; do
  from=$(basename "$dir")
  grep -rhoE '#include "host/[a-z_]+/' "$dir" 2>/dev/null |
    sed -E 's|#include "host/([a-z_]+)/|\1|' | grep -vx "$from" | sort -u |
    sed "s|^|$from |" || true
done >"$scratch/folders"
print_layers "$scratch/folders" "Folders of host/ (each includes only those below it):" '  host/%-12s' \
  "(nothing of host/)" "folders of host/ include one another in a cycle" || status=1
exit $status
