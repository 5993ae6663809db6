#!/usr/bin/env bash
# Installs what is missing, builds, and starts the host IDE with the expert installed on its
# sample packages. Extra arguments go to hostide (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vu_install_deps
cmake --preset default >/dev/null
cmake --build --preset default
exec build/default/bin/hostide "$@"
