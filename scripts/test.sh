#!/usr/bin/env bash
# Runs every test: C++ (CTest), the front end (Vitest), and the end-to-end tests
# (Playwright with Debian's Chromium against the test host, the real window
# under Xvfb). Window tests get a virtual display and a private session bus.
#
#   scripts/test.sh [--build] [BUILD]
#
# --build installs what is missing and builds first (as `make test` does), so
# that those phases are timed with the others. E2E_JOBS sets how many
# end-to-end files run at once (half the processors unless given).
set -euo pipefail
cd "$(dirname "$0")/.."
build_first=
if [[ ${1:-} == --build ]]; then build_first=1; shift; fi
build_arg=${1:-build}
build=$(realpath "$build_arg")
export VELMO_BUILD_DIR=$build

with_display() {
  if [[ -n ${DISPLAY:-} && -z ${CI:-} ]]; then dbus-run-session -- "$@"
  else xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" dbus-run-session -- "$@"; fi
}

# Each phase goes on after a failure; the summary at the end names what
# failed and how long each phase took, since a CI log is often read from its
# last lines only.
failed=()
times=()
phase() {
  local name=$1 start=$SECONDS
  shift
  echo "== $name"
  "$@" || failed+=("$name")
  times+=("$name"$'\t'$((SECONDS - start)))
}

# Phases that fit beside each other run at once, each given as
# "name:function" and each into a log of its own; the logs are printed in
# order once all have ended.
phases_together() {
  local spec pids=() i
  for spec in "$@"; do
    (
      start=$SECONDS status=0
      "${spec#*:}" >"$build/phase-${spec#*:}.log" 2>&1 || status=$?
      echo $((SECONDS - start)) >"$build/phase-${spec#*:}.time"
      exit "$status"
    ) &
    pids+=("$!")
  done
  for i in "${!pids[@]}"; do
    spec=${*:i+1:1}
    local status=0
    wait "${pids[$i]}" || status=1
    echo "== ${spec%%:*}"
    cat "$build/phase-${spec#*:}.log"
    ((status == 0)) || failed+=("${spec%%:*}")
    times+=("${spec%%:*}"$'\t'"$(cat "$build/phase-${spec#*:}.time")")
  done
}

run_make() {
  make --no-print-directory "$1" BUILD="$build_arg" JOBS="${JOBS:-$(nproc)}"
}
run_ctest() {
  with_display ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
}
# Each reader's fuzz target, coverage-guided for a bounded time with the
# sanitizers on (their replay of kept inputs is among the C++ tests).
# The targets are built first, on every processor, and then run beside the
# front-end tests.
build_fuzz() {
  FUZZ_BUILD_ONLY=1 scripts/fuzz.sh
}
run_fuzz() {
  FUZZ_NO_BUILD=1 scripts/fuzz.sh "${FUZZ_SECONDS:-20}" | tee "$build/fuzz-summary.txt"
}
# Each file on a display and a session bus of its own, a few at a time; each
# file's output is kept in e2e-logs, and the times the files took start the
# longest first next time.
run_e2e() {
  node tests/e2e/run_files.mjs --logs "$build/e2e-logs" --times "$build/e2e-times.json" | tee "$build/e2e-output.txt"
}
run_vitest() {
  (cd "$1" && npx vitest run) | tee "$build/vitest-$2.txt"
}
run_vitest_velmo() { run_vitest velmo/ui/web velmo; }
run_vitest_ostrane() { run_vitest ostrane/ui/web ostrane; }

# The last lines each failed C++ test printed, so that a log read from its end
# says why, not only which.
failed_test_output() {
  local log=$build/Testing/Temporary/LastTest.log name
  [[ -f $log ]] || return 0
  cut -d: -f2 "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null | head -5 | while read -r name; do
    echo "  -- $name"
    awk -v name="$name" '
      $0 ~ "^[0-9]+/[0-9]+ Test: " && substr($0, index($0, "Test: ") + 6) == name { on = 1; next }
      on && /^<end of output>/ { exit }
      on { print }' "$log" | tail -25 | sed 's/^/    /'
  done
}

minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

print_summary() {
  echo "== summary"
  local entry name
  for entry in "${times[@]}"; do printf '  %-32s %6s\n' "${entry%%$'\t'*}" "$(minutes "${entry#*$'\t'}")"; done
  printf '  %-32s %6s\n' "in all" "$(minutes "$SECONDS")"
  if ((${#failed[@]} == 0)); then
    echo "every phase passed"
    return
  fi
  for name in "${failed[@]}"; do
    echo "FAILED: $name"
    case $name in
      "C++ tests")
        sed 's/^/  /' "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true
        failed_test_output ;;
      fuzzing) grep -v ' nothing$' "$build/fuzz-summary.txt" 2>/dev/null | sed 's/^/  /' || true ;;
      "front-end tests (drawing app)") grep -E ' FAIL ' "$build/vitest-velmo.txt" 2>/dev/null | sed 's/^/  /' | head -40 || true ;;
      "front-end tests (editor)") grep -E ' FAIL ' "$build/vitest-ostrane.txt" 2>/dev/null | sed 's/^/  /' | head -40 || true ;;
      "end-to-end tests") grep -E '^FAILED: ' "$build/e2e-output.txt" 2>/dev/null | sed 's/^/  /' | head -40 || true ;;
    esac
  done
}

# Without an installation or a build there is nothing to test.
if [[ -n $build_first ]]; then
  for step in install build; do
    phase "$step" run_make "$step"
    ((${#failed[@]} == 0)) || { print_summary; exit 1; }
  done
fi
phase "C++ tests" run_ctest
phase "fuzz targets build" build_fuzz
# The fuzz targets run four at a time for a fixed time, and Vitest keeps
# about two processors busy: side by side they take about as long as the
# longest alone.
phases_together "fuzzing:run_fuzz" "front-end tests (drawing app):run_vitest_velmo" "front-end tests (editor):run_vitest_ostrane"
phase "end-to-end tests" run_e2e

print_summary
((${#failed[@]} == 0))
