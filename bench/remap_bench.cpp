// The command side's share of a page edit on a 3,000-page set holding 9,000
// markups: making the markups follow a reorder, a rotation of every page and
// the undo of each. The engine's share is in page_edit_bench; together each
// step must stay under 200 ms. The memory runs report the heap in use
// (glibc's count) over 200 undo and redo steps, and over 200 page edits.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "velmo/markup/apply_cmd.h"
#include "velmo/markup/store/remap.h"

namespace {

using namespace velmo::markup;

constexpr std::size_t page_count = 3'000;
constexpr std::size_t per_page = 3;

DocSession big_set() {
  DocSession s = new_doc_session("/drawings/big.pdf", std::nullopt, page_count);
  s.store.load.kind = LoadState::Kind::ready;
  s.store.page_boxes.assign(page_count, PageBox{0, 0, 2384, 1684, 0});
  std::uint32_t id = 1;
  for (std::size_t page = 0; page < page_count; ++page) {
    for (std::size_t k = 0; k < per_page; ++k, ++id) {
      Markup m;
      m.id = id;
      m.no = id;
      m.page = page;
      m.kind = k == 0 ? MarkupKind::rect : k == 1 ? MarkupKind::polyline : MarkupKind::length;
      m.geom = k == 0 ? Geom{GeomRect{{100.0 + k, 200, 300, 150}}}
                      : Geom{GeomPoly{{{10, 10}, {400, 30}, {800, 600}}}};
      m.nm = "velmo-1-" + std::to_string(id);
      s.store.markups.push_back(std::move(m));
    }
  }
  s.store.next_id = id;
  s.store.next_no = id;
  return s;
}

PageRemap reordered(const DocSession& s) {
  PageRemap r;
  r.label = "Move pages";
  r.uids = s.page_uids;
  std::mt19937 shuffle(7);
  std::shuffle(r.uids.begin(), r.uids.end(), shuffle);
  return r;
}

PageRemap all_turned(const DocSession& s) {
  PageRemap r;
  r.label = "Rotate 3000 pages";
  r.uids = s.page_uids;
  r.frames.assign(page_count, PageBox{0, 0, 2384, 1684, 1});
  r.reframed = {s.page_uids.begin(), s.page_uids.end()};
  return r;
}

void BM_ReorderThenUndo(benchmark::State& state) {
  DocSession s = big_set();
  const Units units{};
  for (auto _ : state) {
    remap_markups(s, reordered(s), units);
    benchmark::DoNotOptimize(travel_markup_history(s, Direction::backwards, units));
  }
}
BENCHMARK(BM_ReorderThenUndo)->Unit(benchmark::kMillisecond);

void BM_RotateEveryPageThenUndo(benchmark::State& state) {
  DocSession s = big_set();
  const Units units{};
  for (auto _ : state) {
    remap_markups(s, all_turned(s), units);
    benchmark::DoNotOptimize(travel_markup_history(s, Direction::backwards, units));
  }
}
BENCHMARK(BM_RotateEveryPageThenUndo)->Unit(benchmark::kMillisecond);

double heap_mb() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// One reorder, then 200 alternating undo and redo steps: the history holds
// the same steps throughout, so the heap should not grow.
void BM_MemoryOver200UndoRedo(benchmark::State& state) {
  const Units units{};
  for (auto _ : state) {
    DocSession s = big_set();
    remap_markups(s, reordered(s), units);
    const double start = heap_mb();
    double peak = start;
    for (int step = 0; step < 200; ++step) {
      travel_markup_history(s, step % 2 == 0 ? Direction::backwards : Direction::forwards, units);
      peak = std::max(peak, heap_mb());
    }
    state.counters["heap_start_MB"] = start;
    state.counters["heap_end_MB"] = heap_mb();
    state.counters["heap_peak_MB"] = peak;
  }
}
BENCHMARK(BM_MemoryOver200UndoRedo)->Unit(benchmark::kMillisecond)->Iterations(1);

// 200 reorders in a row, each kept for undo: what each step adds to the heap.
void BM_MemoryOver200Edits(benchmark::State& state) {
  const Units units{};
  for (auto _ : state) {
    DocSession s = big_set();
    const double start = heap_mb();
    for (int step = 0; step < 200; ++step) remap_markups(s, reordered(s), units);
    const double end = heap_mb();
    state.counters["heap_start_MB"] = start;
    state.counters["heap_end_MB"] = end;
    state.counters["heap_per_step_KB"] = (end - start) * 1024.0 / 200.0;
  }
}
BENCHMARK(BM_MemoryOver200Edits)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
