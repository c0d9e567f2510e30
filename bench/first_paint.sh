#!/usr/bin/env bash
# Usage: bench/first_paint.sh [build-dir] [runs]   — first paint of the real window vs pdftoppm's first page.
#
# For a 36 × 24 in site plan, a 300-sheet A1 set and a dense A1 sheet: starts build/velmo on the file
# under Xvfb with a fresh home each run, times process start -> its
# "first-paint" perf line (the program exits 0 after it), and reads open= and
# ui= from that line. Then times `pdftoppm -r 96` of page 1 of the same file,
# the least any viewer has to do, and checks first paint ≤ 1.5 × floor + 300 ms.
# One display and one session bus serve all runs, as on a desktop where both
# are already there; one untimed run per file warms the disk cache. Last,
# the PDF editor against the drawing app on the site plan and on 30- and
# 300-sheet A1 sets, in alternating runs. With bench's bare_webview built, a
# bare WebKitGTK window's start goes beside each of ours and every first paint
# is also given as a ratio to the bare window's of the same alternation.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-5}
for tool in velmo make_fixture make_bench_pdfs; do
  [[ -x $build/$tool ]] || { echo "no $build/$tool: build it first (make benchmarks)" >&2; exit 1; }
done

if [[ -z ${FIRST_PAINT_WORK:-} ]]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/velmo-first-paint.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  echo "making the drawings in $work"
  "$build/make_fixture" site-plan "$work/site-plan.pdf" >/dev/null
  "$build/make_fixture" drawing-set "$work/set-300-a1.pdf" 300 >/dev/null
  "$build/make_fixture" drawing-set "$work/set-30-a1.pdf" 30 >/dev/null
  pdfs=${VELMO_BENCH_PDFS:-$build/bench-pdfs}
  if [[ ! -f $pdfs/a1-dense.pdf ]]; then
    pdfs=$work/bench-pdfs
    "$build/make_bench_pdfs" "$pdfs" >/dev/null
  fi
  cp "$pdfs/a1-dense.pdf" "$work/a1-dense.pdf"
  # The session's services chatter on both streams; only the figures matter here.
  FIRST_PAINT_WORK=$work xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$0" "$build" "$runs" \
    2> >(grep -v -e dbus-daemon -e portal -e pw.conf -e 'max threads' -e '^$' >&2 || true) | grep -v '^SpiRegistry'
  exit
fi
work=$FIRST_PAINT_WORK

now_us() { echo "${EPOCHREALTIME/./}"; }

# Sorted numbers in, "best median" out.
best_median() {
  sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.0f %.0f\n", v[1], m }'
}

# Polls log $1 while process $2 runs for its first-paint line (a complete line
# ends in a newline, which `read` needs); sets the caller's `line` to it, and
# `seen` to the moment it was read.
first_paint_in() {
  local log=$1 text
  [[ -s $log ]] || return 1
  while IFS= read -r text; do
    if [[ $text == first-paint$'\t'* ]]; then
      line=$text
      return 0
    fi
  done <"$log"
  return 1
}

await_first_line() {
  local log=$1 pid=$2 i
  for ((i = 0; i < 12000; i++)); do
    if first_paint_in "$log"; then
      seen=$(now_us)
      return
    fi
    kill -0 "$pid" 2>/dev/null || return
    sleep 0.005
  done
}

# One start of the window of $2 (velmo unless given) on $1 with a fresh home. Prints
# "<wall ms to the line> <wall ms to exit> <shell ms> <open ms> <ui ms> <shell ms before the page opens>
# <shell ms before the page's navigation starts> <page's ms to its scripts having run>
# <page's ms from its scripts to asking to open>".
first_paint_once() {
  local file=$1 app=${2:-velmo} home log line="" start seen="" code=0
  local APP=${app^^}
  home=$(mktemp -d "$work/home.XXXXXX")
  log=$home/perf.log
  mkdir -p "$home/config/com.quennid.$app"
  echo '{"checkUpdates": false}' >"$home/config/com.quennid.$app/settings.json"
  start=$(now_us)
  env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" \
    XDG_STATE_HOME="$home/state" "${APP}_PERF_LOG=$log" "${APP}_PERF_EXIT=1" \
    "$build/$app" "$file" >/dev/null 2>"$home/stderr" &
  local app=$!
  await_first_line "$log" "$app"
  wait "$app" || code=$?
  local ended
  ended=$(now_us)
  if [[ -z $seen ]] && first_paint_in "$log"; then seen=$ended; fi
  if [[ -z $seen ]]; then
    echo "$app wrote no first-paint line for $file (exit $code)" >&2
    cat "$home/stderr" >&2
    return 1
  fi
  [[ $code == 0 ]] || echo "note: $app exited $code after its first-paint line" >&2
  # first-paint<TAB>ms since the shell started<TAB>NAME pages=N open=Xms ui=Yms, and before it
  # page-start<TAB>ms<TAB>page=Zms scripts=Wms (these two count from the page's navigation start)
  local shell_ms open_ms ui_ms page_ms scripts_ms start_line
  start_line=$(grep -m1 $'^page-start\t' "$log" || true)
  shell_ms=$(cut -f2 <<<"$line")
  open_ms=$(sed -n 's/.* open=\([0-9.]*\)ms.*/\1/p' <<<"$line")
  ui_ms=$(sed -n 's/.* ui=\([0-9.]*\)ms.*/\1/p' <<<"$line")
  page_ms=$(sed -n 's/.*page=\([0-9.]*\)ms.*/\1/p' <<<"$start_line")
  scripts_ms=$(sed -n 's/.* scripts=\([0-9.]*\)ms.*/\1/p' <<<"$start_line")
  echo "$(((seen - start) / 1000)) $(((ended - start) / 1000)) $shell_ms $open_ms $ui_ms" \
    "$(awk -v s="$shell_ms" -v u="$ui_ms" 'BEGIN { print s - u }')" \
    "$(awk -v s="$shell_ms" -v p="${page_ms:-0}" 'BEGIN { print s - p }')" "${scripts_ms:-0}" \
    "$(awk -v p="${page_ms:-0}" -v u="$ui_ms" -v r="${scripts_ms:-0}" 'BEGIN { print p - u - r }')"
  helpers_gone "$home"
}

# WebKit's web process outlives the program by up to a second; the next run
# waits for it so that runs do not overlap.
helpers_gone() {
  local marker="XDG_CACHE_HOME=$1/cache" p left
  for ((i = 0; i < 100; i++)); do
    left=""
    for p in /proc/[0-9]*; do
      grep -qzx -- "$marker" "$p/environ" 2>/dev/null && left=1 && break
    done
    [[ -z $left ]] && return 0
    sleep 0.05
  done
  echo "note: a helper of $1 was still running after 5 s" >&2
}

# The same start for a bare WebKitGTK window showing a trivial page
# (bare_webview): what the toolkit alone costs on this machine. Prints its ms
# from process start to its first-paint line.
bare_once() {
  local home log line="" start seen=""
  home=$(mktemp -d "$work/home.XXXXXX")
  log=$home/perf.log
  start=$(now_us)
  env HOME="$home" XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" BARE_PERF_LOG="$log" \
    "$build/bare_webview" >/dev/null 2>"$home/stderr" &
  local pid=$!
  await_first_line "$log" "$pid"
  wait "$pid" || true
  if [[ -z $seen ]]; then
    echo "bare_webview wrote no first-paint line" >&2
    cat "$home/stderr" >&2
    return 1
  fi
  echo $(((seen - start) / 1000))
  helpers_gone "$home"
}

pdftoppm_once() {
  local start end
  start=$(now_us)
  pdftoppm -r 96 -f 1 -l 1 "$1" "$work/pdftoppm-page"
  end=$(now_us)
  rm -f "$work"/pdftoppm-page*
  echo $(((end - start) / 1000))
}

column() { awk -v c="$1" '{ print $c }' "$2" | best_median; }

# With bare_webview built, one bare start goes beside each start of ours, so
# that the two ratios compare runs made under the same load.
have_bare=$([[ -x $build/bare_webview ]] && echo 1 || true)
beside_bare() { if [[ -n $have_bare ]]; then bare_once >>"$1"; fi; }

# "<ratio>; target ≤ <limit>: yes|NO" for the medians $1 of ours and $2 of the other.
ratio_against() {
  awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { r = a / b; printf "%.2f; target ≤ %s: %s", r, t, (r <= t) ? "yes" : "NO" }'
}

printf '%s runs each (best / median, ms)\n\n' "$runs"
declare -A paint_medians
[[ -n $have_bare ]] && bare_once >/dev/null
: >"$work/bare.txt"
for name in site-plan set-300-a1 a1-dense; do
  file=$work/$name.pdf
  pages=$(pdfinfo "$file" | awk '/^Pages:/ { print $2 }')
  size=$(pdfinfo "$file" | sed -n 's/^Page size: *//p')
  first_paint_once "$file" >/dev/null
  pdftoppm_once "$file" >/dev/null
  : >"$work/fp.txt"
  : >"$work/floor.txt"
  : >"$work/bare-beside.txt"
  for ((r = 0; r < runs; r++)); do
    first_paint_once "$file" >>"$work/fp.txt"
    beside_bare "$work/bare-beside.txt"
    pdftoppm_once "$file" >>"$work/floor.txt"
  done
  cat "$work/bare-beside.txt" >>"$work/bare.txt"
  read -r paint_best paint_med < <(column 1 "$work/fp.txt")
  read -r exit_best exit_med < <(column 2 "$work/fp.txt")
  read -r shell_best shell_med < <(column 3 "$work/fp.txt")
  read -r open_best open_med < <(column 4 "$work/fp.txt")
  read -r ui_best ui_med < <(column 5 "$work/fp.txt")
  read -r pre_best pre_med < <(column 6 "$work/fp.txt")
  read -r nav_best nav_med < <(column 7 "$work/fp.txt")
  read -r scripts_best scripts_med < <(column 8 "$work/fp.txt")
  read -r ask_best ask_med < <(column 9 "$work/fp.txt")
  read -r floor_best floor_med < <(best_median <"$work/floor.txt")
  limit=$(awk -v f="$floor_med" 'BEGIN { printf "%.0f", 1.5 * f + 300 }')
  ratio=$(awk -v p="$paint_med" -v f="$floor_med" 'BEGIN { printf "%.2f", p / f }')
  met=$([[ $paint_med -le $limit ]] && echo yes || echo NO)
  echo "$name.pdf: $pages pages, $size"
  printf '  %-50s %6s / %s\n' \
    "process start -> first-paint line" "$paint_best" "$paint_med" \
    "  shell start -> first-paint (line's own)" "$shell_best" "$shell_med" \
    "    shell start -> page asks to open (minus ui=)" "$pre_best" "$pre_med" \
    "      shell start -> page's navigation (minus page=)" "$nav_best" "$nav_med" \
    "      navigation -> page's scripts run (scripts=)" "$scripts_best" "$scripts_med" \
    "      scripts run -> page asks to open" "$ask_best" "$ask_med" \
    "  open= (engine opens the file)" "$open_best" "$open_med" \
    "  ui= (page asks to open -> sheet painted)" "$ui_best" "$ui_med" \
    "process start -> exit 0" "$exit_best" "$exit_med" \
    "pdftoppm -r 96 page 1 (floor)" "$floor_best" "$floor_med"
  echo "  ratio first paint / floor (medians): $ratio"
  echo "  target first paint ≤ 1.5 × floor + 300 = $limit ms: $met"
  if [[ -n $have_bare ]]; then
    read -r beside_best beside_med < <(best_median <"$work/bare-beside.txt")
    printf '  %-50s %6s / %s\n' "bare WebKitGTK window, in the same alternation" "$beside_best" "$beside_med"
    echo "  ratio first paint / bare window (medians): $(ratio_against "$paint_med" "$beside_med" 1.3)"
  fi
  echo
  paint_medians[$name]=$paint_med
done

if [[ -n $have_bare ]]; then
  read -r bare_best bare_med < <(best_median <"$work/bare.txt")
  echo "a bare WebKitGTK window showing a trivial page: the toolkit's own part"
  printf '  %-50s %6s / %s\n' "process start -> first frame" "$bare_best" "$bare_med"
  for name in site-plan set-300-a1 a1-dense; do
    printf '  %-50s %6s\n' "the drawing app's first paint beyond it, $name" "$((paint_medians[$name] - bare_med))"
  done
  echo
fi

# The PDF editor's start against the drawing app's on the site plan and on
# A1 sets of 30 and 300 sheets, in alternating runs: the editor should paint
# within 1.1 × the drawing app, whatever the number of sheets.
if [[ -x $build/ostrane ]]; then
  for name in site-plan set-30-a1 set-300-a1; do
    file=$work/$name.pdf
    first_paint_once "$file" ostrane >/dev/null
    : >"$work/editor.txt"
    : >"$work/drawing.txt"
    : >"$work/bare-beside.txt"
    for ((r = 0; r < runs; r++)); do
      first_paint_once "$file" ostrane >>"$work/editor.txt"
      beside_bare "$work/bare-beside.txt"
      first_paint_once "$file" velmo >>"$work/drawing.txt"
    done
    read -r editor_best editor_med < <(column 1 "$work/editor.txt")
    read -r drawing_best drawing_med < <(column 1 "$work/drawing.txt")
    ratio=$(awk -v e="$editor_med" -v d="$drawing_med" 'BEGIN { printf "%.2f", e / d }')
    met=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.1) ? "yes" : "NO" }')
    echo "$name.pdf in the PDF editor against the drawing app"
    printf '  %-50s %6s / %s\n' \
      "ostrane: process start -> first-paint line" "$editor_best" "$editor_med" \
      "velmo: process start -> first-paint line" "$drawing_best" "$drawing_med"
    echo "  ratio ostrane / velmo (medians): $ratio; target ≤ 1.1: $met"
    if [[ -n $have_bare ]]; then
      read -r beside_best beside_med < <(best_median <"$work/bare-beside.txt")
      printf '  %-50s %6s / %s\n' "bare WebKitGTK window, in the same alternation" "$beside_best" "$beside_med"
      echo "  ratio ostrane / bare window (medians): $(ratio_against "$editor_med" "$beside_med" 1.3)"
      echo "  ratio velmo / bare window (medians): $(ratio_against "$drawing_med" "$beside_med" 1.3)"
    fi
  done
fi
