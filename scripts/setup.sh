#!/usr/bin/env bash
# Installs every Debian package the project needs. Does nothing when all are
# present; never asks a question. Says what it installs and shows apt's and
# npm's own progress; their errors stay on stderr.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$here/packages.txt")
missing=()
for package in "${wanted[@]}"; do
  package=$(echo "$package" | xargs)
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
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
