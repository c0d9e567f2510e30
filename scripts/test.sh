#!/usr/bin/env bash
# Runs every test: C++ (CTest), the front end (Vitest), and the end-to-end tests
# (Playwright with Debian's Chromium against the test host, the real window
# under Xvfb). Window tests get a virtual display and a private session bus.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
export VELMO_BUILD_DIR=$build

with_display() {
  if [[ -n ${DISPLAY:-} && -z ${CI:-} ]]; then dbus-run-session -- "$@"
  else xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" dbus-run-session -- "$@"; fi
}

# Each phase goes on after a failure; the summary at the end names what
# failed, since a CI log is often read from its last lines only.
failed=()
phase() {
  local name=$1
  shift
  echo "== $name"
  "$@" || failed+=("$name")
}

run_ctest() {
  with_display ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
}
# Each reader's fuzz target, coverage-guided for a bounded time with the
# sanitizers on (their replay of kept inputs is among the C++ tests).
run_fuzz() {
  scripts/fuzz.sh "${FUZZ_SECONDS:-20}" | tee "$build/fuzz-summary.txt"
}
run_e2e() {
  (cd tests/e2e && with_display node --test --test-concurrency=1 ./*.test.mjs) | tee "$build/e2e-output.txt"
}
run_vitest() {
  (cd "$1" && npx vitest run) | tee "$build/vitest-$2.txt"
}

phase "C++ tests" run_ctest
phase "fuzzing" run_fuzz
phase "front-end tests (drawing app)" run_vitest velmo/ui/web velmo
phase "front-end tests (editor)" run_vitest ostrane/ui/web ostrane
phase "end-to-end tests" run_e2e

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

echo "== summary"
if ((${#failed[@]} == 0)); then
  echo "every phase passed"
  exit 0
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
    "end-to-end tests") grep -E '^ *not ok' "$build/e2e-output.txt" 2>/dev/null | sed 's/^/  /' | head -40 || true ;;
  esac
done
exit 1
