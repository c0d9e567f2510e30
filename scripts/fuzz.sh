#!/usr/bin/env bash
# Coverage-guided runs of the readers' fuzz targets (tests/fuzz): builds them
# with clang 19, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# in their own build folder, runs each for SECONDS (FUZZ_JOBS at a time), and
# prints per target the executions, the coverage libFuzzer counts (cov: edges,
# ft: features) and what it found. New inputs that widen coverage collect in
# the build folder; an input that crashed a target is named in the summary, to
# be kept in tests/fuzz/regressions/<target>/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default 20 s, every target)
#
# FUZZ_KEEP_GOING=1 runs each target in libFuzzer's fork mode, which goes on
# after a crash and keeps every crashing input (for long runs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-20}
shift || true
build=${FUZZ_BUILD:-$root/build-fuzz}
jobs=${FUZZ_JOBS:-4}
targets=("$@")
((${#targets[@]})) || targets=(json_read edit_read pdf_object_read markup_read markup_update settings_read secure_store_read)

# FUZZ_NO_BUILD=1 runs the targets already in the build folder as they are.
if [[ ${FUZZ_NO_BUILD:-} != 1 && ! -f $build/build.ninja ]]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  CC=clang-19 CXX=clang++-19 cmake -S . -B "$build" -G Ninja -DVELMO_FUZZ=ON -DCMAKE_BUILD_TYPE=None \
    "-DCMAKE_CXX_FLAGS=-O1 -gline-tables-only" "-DCMAKE_C_FLAGS=-O1 -gline-tables-only" "${launcher[@]}" >/dev/null
fi
[[ ${FUZZ_NO_BUILD:-} == 1 ]] ||
  cmake --build "$build" --target fuzz_targets -j "${FUZZ_BUILD_JOBS:-$(nproc)}" | grep -v '^\[' || true
# FUZZ_BUILD_ONLY=1 builds the targets and runs none.
[[ ${FUZZ_BUILD_ONLY:-} == 1 ]] && exit 0

dictionary_of() {
  case $1 in
    markup_read | markup_update | pdf_object_read) echo "$root/tests/fuzz/dicts/pdf.dict" ;;
    *) echo "$root/tests/fuzz/dicts/json.dict" ;;
  esac
}

# The real PDFs beside the project (beside a checkout, or beside the folder
# of worktrees) seed the PDF targets too (read only: libFuzzer writes new
# inputs into the first folder alone).
shared_corpus=
for candidate in "$root/../shared/corpus" "$root/../../shared/corpus"; do
  [[ -d $candidate ]] && { shared_corpus=$(realpath "$candidate"); break; }
done
extra_seeds_of() {
  case $1 in
    markup_read | markup_update) [[ -n $shared_corpus ]] && echo "$shared_corpus" ;;
  esac
  return 0
}

run_target() {
  local name=$1 work=$build/fuzz-work/$1 crashes=$build/fuzz-crashes/$1
  rm -rf "$crashes"
  mkdir -p "$work" "$crashes"
  local keep_going=()
  [[ ${FUZZ_KEEP_GOING:-} == 1 ]] && keep_going=(-fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
  # shellcheck disable=SC2046
  "$build/fuzz_$name" "${keep_going[@]}" -max_total_time="$seconds" -timeout=120 -print_final_stats=1 \
    -dict="$(dictionary_of "$name")" -artifact_prefix="$crashes/" \
    "$work" "$root/tests/fuzz/corpus/$name" "$root/tests/fuzz/regressions/$name" $(extra_seeds_of "$name") \
    >"$build/fuzz-logs/$name.log" 2>&1
}

mkdir -p "$build/fuzz-logs"
pids=()
for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  run_target "$name" &
  pids+=("$!")
done
status=0
for i in "${!targets[@]}"; do wait "${pids[$i]}" || status=1; done

printf '%-18s %12s %8s %8s  %s\n' target executions cov ft found
for name in "${targets[@]}"; do
  log=$build/fuzz-logs/$name.log
  execs=$(grep -oP 'stat::number_of_executed_units: \K[0-9]+' "$log" | tail -1 || true)
  [[ -n $execs ]] || execs=$(grep -oP '^#\K[0-9]+(?=:? )' "$log" | tail -1 || true)
  cov=$(grep -oP ' cov: \K[0-9]+' "$log" | tail -1 || true)
  ft=$(grep -oP ' ft: \K[0-9]+' "$log" | tail -1 || true)
  found=$(find "$build/fuzz-crashes/$name" -type f | sort | tr '\n' ' ')
  printf '%-18s %12s %8s %8s  %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${found:-nothing}"
  if [[ -n $found ]]; then
    status=1
    grep -m1 -E 'ERROR: |fuzz property broken|runtime error' "$log" || true
  fi
done
exit $status
