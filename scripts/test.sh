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
  else xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$@"; fi
}

status=0
echo "== C++ tests"
with_display ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=1

# Each reader's fuzz target, coverage-guided for a bounded time with the
# sanitizers on (their replay of kept inputs is among the C++ tests).
echo "== fuzzing"
scripts/fuzz.sh "${FUZZ_SECONDS:-20}" || status=1

echo "== front-end tests"
(cd velmo/ui/web && npx vitest run) || status=1
(cd ostrane/ui/web && npx vitest run) || status=1

echo "== end-to-end tests"
(cd tests/e2e && with_display node --test --test-concurrency=1 ./*.test.mjs) || status=1

exit $status
