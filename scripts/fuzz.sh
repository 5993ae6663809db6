#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan + UBSan (rtl250 too) in build/fuzz and runs
# each for a bounded time, all at once, from its seeds in tests/fuzz/corpus/<target>/. Fails when
# one finds a crash, a leak, a hang or a broken promise; the input is kept in build/fuzz/findings/.
# VU_FUZZ_SECONDS sets the time per target (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
vu_install_deps

seconds=${VU_FUZZ_SECONDS:-60}
build=build/fuzz
targets=(FormatFuzzer RegExFuzzer ModuleResourcesFuzzer)
declare -A max_len=([FormatFuzzer]=1024 [RegExFuzzer]=2048 [ModuleResourcesFuzzer]=32768)
declare -A dict=([FormatFuzzer]=Format [RegExFuzzer]=RegEx [ModuleResourcesFuzzer]=ModuleResources)

# The bpl modules need the shared sanitizer runtime (they link with --no-undefined); it must be
# found at run time as well.
runtime=$(dirname "$(clang++ -print-file-name=libclang_rt.asan-x86_64.so)")
sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
link="-fsanitize=address,undefined -shared-libasan -Wl,-rpath,$runtime"
cmake --preset default -B "$build" >/dev/null \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVU_BUILD_FUZZ=ON -DVU_TEST_AREAS=fuzz \
  "-DCMAKE_CXX_FLAGS=$sanitize -fsanitize=fuzzer-no-link" \
  "-DCMAKE_C_FLAGS=$sanitize" \
  "-DCMAKE_EXE_LINKER_FLAGS=$link" "-DCMAKE_SHARED_LINKER_FLAGS=$link" \
  "-DCMAKE_MODULE_LINKER_FLAGS=$link"
cmake --build "$build" --target "${targets[@]}"

export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
mkdir -p "$build/findings"
declare -A pid
for t in "${targets[@]}"; do
  # New inputs go to the build's own corpus; the committed seeds stay as they are.
  mkdir -p "$build/corpus/$t"
  "$build/bin/$t" "$build/corpus/$t" "tests/fuzz/corpus/$t" \
    -max_total_time="$seconds" -max_len="${max_len[$t]}" -timeout=10 -rss_limit_mb=2048 \
    -dict="tests/fuzz/${dict[$t]}.dict" -artifact_prefix="$build/findings/$t-" \
    -print_final_stats=1 >"$build/$t.log" 2>&1 &
  pid[$t]=$!
done

failed=0
for t in "${targets[@]}"; do
  status=0
  wait "${pid[$t]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$t.log")
  if [ "$status" -eq 0 ]; then
    echo "$t: ${runs:-?} executions in ${seconds} s, no findings"
  else
    failed=1
    echo "$t: FAILED (exit $status) after ${runs:-?} executions; log: $build/$t.log" >&2
    # The promise's own words follow its line; the input in Base64, to replay it from CI's log.
    grep -E -A1 '^Broken promise' "$build/$t.log" >&2 || true
    grep -E '^(==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written|Base64:)' \
      "$build/$t.log" >&2 || tail -n 30 "$build/$t.log" >&2
    echo "  replay: $build/bin/$t <the input in $build/findings/>" >&2
  fi
done
exit "$failed"
