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

# Edges "from to" between the targets that host/ defines.
cmake -B "$build" --graphviz="$scratch/graph.dot" >/dev/null
grep -rhoE '^add_(library|executable)\([a-z_]+' host --include=CMakeLists.txt | sed 's/.*(//' | sort -u \
  >"$scratch/targets"
sed -nE 's#.*// ([A-Za-z_:]+) -> ([A-Za-z_:]+)$#\1 \2#p' "$scratch/graph.dot" |
  awk 'NR == FNR { ours[$1] = 1; next } ($1 in ours) && ($2 in ours) && $1 != $2' "$scratch/targets" - |
  sort -u >"$scratch/libraries"
echo "Libraries (each links only those below it):"
if order=$(tsort "$scratch/libraries" 2>"$scratch/errors"); then
  for library in $order; do
    below=$(awk -v l="$library" '$1 == l { print $2 }' "$scratch/libraries" | tr '\n' ' ')
    printf '  %-22s -> %s\n' "$library" "${below:-(platform and system libraries only)}"
  done
else
  echo "library_graph: the host's libraries link in a cycle:" >&2
  cat "$scratch/errors" >&2
  status=1
fi

# Edges "from to" between folders of host/, from their #include lines.
for dir in host/*/; do
  from=$(basename "$dir")
  grep -rhoE '#include "host/[a-z_]+/' "$dir" 2>/dev/null |
    sed -E 's|#include "host/([a-z_]+)/|\1|' | grep -vx "$from" | sort -u |
    sed "s|^|$from |" || true
done >"$scratch/folders"
echo "Folders of host/ (each includes only those below it):"
if order=$(tsort "$scratch/folders" 2>"$scratch/errors"); then
  for folder in $order; do
    below=$(awk -v f="$folder" '$1 == f { print $2 }' "$scratch/folders" | tr '\n' ' ')
    printf '  host/%-12s -> %s\n' "$folder" "${below:-(nothing of host/)}"
  done
else
  echo "library_graph: folders of host/ include one another in a cycle:" >&2
  cat "$scratch/errors" >&2
  status=1
fi
exit $status
