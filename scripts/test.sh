#!/usr/bin/env bash
# Installs what is missing, builds a preset (the first argument; default: the default preset)
# and runs every test of it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vu_install_deps
preset=${1:-default}
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
