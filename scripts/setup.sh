#!/usr/bin/env bash
# Installs the Debian packages the main job needs; with --tests also those of
# the tests and benchmarks and the browser tests' npm packages. Does nothing
# when all are present; never asks a question. Says what it installs and shows
# apt's and npm's own progress; their errors stay on stderr.
#   setup.sh [--tests]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages.txt")
tests=false
case "${1:-}" in
  "") ;;
  --tests) tests=true; lists+=("$here/packages-tests.txt") ;;
  *) echo "setup: unknown option '$1' (use: setup.sh [--tests])" >&2; exit 2 ;;
esac
mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "${lists[@]}")
# One query for all: asking dpkg package by package costs seconds.
mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | xargs -n1)
mapfile -t installed < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { print $1 }' || true)
missing=()
for package in "${wanted[@]}"; do
  printf '%s\n' "${installed[@]}" | grep -qxF -- "$package" || missing+=("$package")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all ${#wanted[@]} packages present"
else
  echo "setup: ${#missing[@]} of ${#wanted[@]} Debian packages missing: ${missing[*]}"
  echo "setup: updating the package lists (apt-get update)"
  $sudo apt-get update
  echo "setup: installing ${#missing[@]} packages (apt-get install)"
  $sudo apt-get install -y --no-install-recommends -o Dpkg::Use-Pty=0 "${missing[@]}"
  echo "setup: Debian packages installed"
fi
$tests || exit 0
# Debian's nodejs comes without npm; other builds of nodejs bring their own
# and conflict with Debian's npm package, so it is added only when missing.
if ! command -v npm >/dev/null; then
  echo "setup: installing npm (apt-get install npm)"
  $sudo apt-get install -y --no-install-recommends -o Dpkg::Use-Pty=0 npm
fi
# The browser tests' npm packages, as locked.
preview="$here/../tests/preview"
if [ ! -f "$preview/node_modules/.package-lock.json" ] ||
   ! cmp -s "$preview/package-lock.json" "$preview/node_modules/.package-lock.json.installed"; then
  echo "setup: installing the browser tests' npm packages in tests/preview (npm ci, as locked)"
  (cd "$preview" && npm ci --no-audit --no-fund)
  cp "$preview/package-lock.json" "$preview/node_modules/.package-lock.json.installed"
  echo "setup: npm packages installed"
fi
