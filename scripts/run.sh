#!/usr/bin/env bash
# Starts velmo (or, with "ostrane" as the second argument, the PDF editor) on a
# sample drawing. With a display it simply runs the app; with none it runs
# under Xvfb, waits for the page's first paint (velmo) or for its window
# (ostrane), reports it and saves a screenshot next to the build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
app=${2:-velmo}
case $app in
  velmo|ostrane) ;;
  *) echo "run: APP must be velmo or ostrane, not $app" >&2; exit 2 ;;
esac
sample=$build/samples/sample-drawing.pdf
if [[ ! -f $sample ]]; then
  mkdir -p "$build/samples"
  "$build/make_fixture" drawing "$sample"
fi

if [[ -n ${DISPLAY:-} ]]; then
  exec "$build/$app" "$sample"
fi

perf_log=$build/run-perf.log
screenshot=$build/run-screenshot.png
rm -f "$perf_log" "$screenshot"
echo "run: no display; starting $app under Xvfb"
VELMO_PERF_LOG=$perf_log OSTRANE_PERF_LOG=$perf_log xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- bash -c '
  "$1" "$2" & app=$!
  for _ in $(seq 1 150); do
    grep -q "first-paint" "$3" 2>/dev/null && break
    kill -0 $app 2>/dev/null || break
    sleep 0.2
  done
  sleep 0.5
  import -window root "$4" || true
  kill $app 2>/dev/null || true
  wait $app 2>/dev/null || true
' run "$build/$app" "$sample" "$perf_log" "$screenshot"

if grep -q "first-paint" "$perf_log" 2>/dev/null; then
  echo "run: $(grep first-paint "$perf_log" | head -1)"
else
  echo "run: the window showed no first paint within 30 s"
fi
[[ -f $screenshot ]] && echo "run: screenshot saved to $screenshot"
