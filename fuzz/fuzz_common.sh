# Shared by the fuzz scripts: argument check, the clang libFuzzer build with
# address and undefined-behaviour sanitizers, and the run that fails on any
# finding (the failing input is left in the target's output folder).
# Source it from the repository root.

# fuzz_seconds SCRIPT [SECONDS]: prints the run time, 20 s by default.
fuzz_seconds() {
  local script=$1 seconds=${2:-20}
  if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "$script: SECONDS must be a whole number above 0, got '$seconds'" >&2
    exit 2
  fi
  if ! command -v clang++ >/dev/null; then
    echo "$script: clang++ not found; run scripts/setup.sh to install the packages in scripts/packages.txt" >&2
    exit 2
  fi
  echo "$seconds"
}

# fuzz_build OUT NAME CLANG-ARGUMENTS...: builds OUT/NAME and makes OUT/corpus and OUT/seeds.
fuzz_build() {
  local out=$1 name=$2
  shift 2
  mkdir -p "$out/corpus" "$out/seeds"
  clang++ -std=c++17 -O1 -g -Wall -Wextra -Werror -I. \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all "$@" -o "$out/$name"
}

# fuzz_run OUT NAME WHAT SECONDS LIBFUZZER-OPTIONS...: runs OUT/NAME on its corpus and seeds.
fuzz_run() {
  local out=$1 name=$2 what=$3 seconds=$4
  shift 4
  echo "fuzz: running $what for ${seconds}s"
  "$out/$name" -max_total_time="$seconds" -print_final_stats=1 "$@" \
    -artifact_prefix="$out/" "$out/corpus" "$out/seeds" 2>"$out/log.txt" || {
    tail -n 40 "$out/log.txt" >&2
    echo "fuzz: FINDING (see $out/log.txt and the crash input in $out/)" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$out/log.txt" |
    sed 's/^stat::number_of_executed_units: */fuzz: no finding; executions: /'
}
