#!/usr/bin/env bash
# Runs the end-to-end scenario once under valgrind's memcheck: hostide starts on the build's
# packages, runs the "Vorizev Uzuvid" menu command, saves the viewer window to a PNG and quits;
# then the tree's allocation-failure sweep.
# Fails on any memory error and on a definite leak that no suppression in tests/valgrind.supp
# (the platform's libraries only) accounts for. Extra arguments go to valgrind; VU_PRESET names
# the build to use (default: the default preset; CI uses the ci build it has just tested).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vu_configure_preset
# A build of the preset may exist already; this only makes sure the scenario's modules are
# current.
cmake --build --preset "$preset" --target hostide QVRVorizevUzuvidXE102 TreeNodesAllocationTest

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The viewer stores its geometry: keep that out of the user's settings.
export XDG_CONFIG_HOME="$scratch/config"
export QT_QPA_PLATFORM=offscreen
# Qt's own regular expressions run as machine code made at run time, which memcheck cannot
# follow (its reports then point at "???"); the interpreter gives the same results.
export QT_ENABLE_REGEXP_JIT=0

status=0
# --keep-debuginfo: the IDE unloads the packages before leaks are counted; their stacks must
# still have names.
valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --keep-debuginfo=yes --num-callers=40 \
  --suppressions=tests/valgrind.supp "$@" \
  "build/$preset/bin/hostide" --run-menu "Vorizev Uzuvid" \
  --screenshot "$scratch/viewer.png" || status=$?
if [ "$status" -ne 0 ]; then
  echo "valgrind.sh: the scenario failed under memcheck (exit $status)" >&2
  exit "$status"
fi
if [ ! -s "$scratch/viewer.png" ]; then
  echo "valgrind.sh: no screenshot was written" >&2
  exit 1
fi

# The tree's allocation-failure sweep: every mutation with each of its allocations failing in
# turn. The test replaces operator new itself; nouserintercepts keeps memcheck from replacing it.
valgrind --error-exitcode=1 --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --soname-synonyms=somalloc=nouserintercepts \
  --suppressions=tests/valgrind.supp "$@" \
  "build/$preset/bin/TreeNodesAllocationTest" || status=$?
if [ "$status" -ne 0 ]; then
  echo "valgrind.sh: the tree's allocation-failure sweep failed under memcheck (exit $status)" >&2
  exit "$status"
fi
echo "valgrind.sh: no memory errors, no definite leaks"
