#!/usr/bin/env bash
# Installs what is missing, builds hostide with what it loads (not the tests) and starts it on
# its installed packages. Extra arguments go to hostide (try --help); relative paths in them
# are taken from the folder you call this from.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/deps.sh"
vu_install_deps
(
  cd "$root"
  cmake --preset default >/dev/null
  cmake --build --preset default --target hostide QVRVorizevUzuvidXE102
)
exec "$root/build/default/bin/hostide" "$@"
