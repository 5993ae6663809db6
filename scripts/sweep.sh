#!/usr/bin/env bash
# Runs the whole damage sweep: hostide started on every damaged copy of the design package
# CwbDataDcl250 (every byte of every dynamic entry up to the end, of every section header and
# of every resource record header changed a few ways, each of them zeroed, bytes of each
# record's body), nproc at once, and prints the table of what hostide did with each: refused,
# loaded, crashed, aborted or hung. Fails when one crashed, aborted or hung, and lists those.
# VU_PRESET names the build to use (default: the default preset; asan runs it sanitized).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vu_configure_preset
cmake --build --preset "$preset" --target DamageSweepTest
# As the asan preset's tests run: a sanitizer's report ends hostide by SIGABRT, counted aborted.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
"build/$preset/bin/DamageSweepTest" --gtest_also_run_disabled_tests \
  --gtest_filter=DamageSweep.DISABLED_EveryDamagedCopyNeverTakesHostideDown
