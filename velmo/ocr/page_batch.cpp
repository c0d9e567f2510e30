/*
 * Shares the pages of a batch, and the steps of their tiled readings, among threads that work from
 * one table of page states under one mutex. A worker takes a piece of work under the lock, does it
 * unlocked, then takes the lock again to count it as ended and wake the others. A page either ends
 * with its plain reading or is split into steps, and whichever worker ends the last step merges
 * them. The final result is read without the lock, so the workers must have been joined by then.
 */
#include "velmo/ocr/page_batch.h"

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "velmo/ocr/ocr_picture.h"
#include "velmo/ocr/page_ocr.h"

namespace velmo::ocr {
namespace {

// The largest value stands for none, so a plain `<` or std::min against a real index needs no
// extra test.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

struct PageState {
  enum class Phase { Waiting, Reading, Tiling, Merging, Done, Failed };
  Phase phase = Phase::Waiting;
  OcrPagePicture page;
  std::optional<TiledReading> tiled;
  std::size_t next_step = 0, steps_running = 0;
  std::size_t failed_step = kNone;  // the first step in step order that failed
  std::string error;
  std::optional<OcrWords> words;
};

// One piece of work: the plain reading of a page, or one step of its tiled reading.
struct Work {
  std::size_t page = 0;
  std::size_t step = kNone;
};

class BatchRun {
 public:
  BatchRun(Recogniser& engine, const PageBatch& batch, const std::atomic<bool>& stop, const PagesDone& done)
      : engine_(engine), batch_(batch), stop_(stop), done_(done), pages_(batch.pages) {}

  // One worker: takes pieces of work until there is none left or the run is over.
  void work() {
    std::unique_lock lock(lock_);
    while (auto piece = take(lock)) {
      lock.unlock();
      if (piece->step != kNone) run_step(piece->page, piece->step);
      else try {
          read_page(piece->page);
        } catch (const std::exception& e) {
          fail_locked(piece->page, e.what());
        }
      lock.lock();
      // Lowered only after the piece has changed its page's state, so when take() sees zero no new
      // steps can still turn up.
      --running_;
      changed_.notify_all();
    }
  }

  std::expected<PageBatchResult, std::string> result() {
    // A final failure is given even if a stop came too, and a stop seen here drops the words of
    // pages already read.
    if (failure_is_final()) return std::unexpected(pages_[first_failed_].error);
    PageBatchResult out;
    if (stop_) {
      out.stopped = true;
      return out;
    }
    for (PageState& page : pages_) out.pages.push_back(std::move(page.words));
    return out;
  }

 private:
  // Reading the pages in turn would have ended at the first failing page.
  bool failure_is_final() const { return first_failed_ != kNone && reported_ >= first_failed_; }
  // With page 6 failed, pages 0 to 5 are still read, since an earlier one may fail and its error
  // would then be the one to give.
  bool over() const { return stop_ || reported_ == pages_.size() || failure_is_final(); }

  std::optional<Work> take(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      if (over()) return std::nullopt;
      // Steps of pages already begun come first: their pictures are let go
      // sooner, and the last page is not left to one worker.
      const std::size_t begun = std::min(next_page_, first_failed_);
      for (std::size_t p = reported_; p < begun; ++p) {
        PageState& page = pages_[p];
        // Steps are handed out in rising order, so once one has failed the lower ones are already
        // out and the lowest failure will still be found.
        if (page.phase == PageState::Phase::Tiling && page.failed_step == kNone &&
            page.next_step < page.tiled->steps()) {
          ++page.steps_running;
          ++running_;
          return Work{p, page.next_step++};
        }
      }
      if (next_page_ < pages_.size() && next_page_ < first_failed_) {
        pages_[next_page_].phase = PageState::Phase::Reading;
        ++running_;
        return Work{next_page_++};
      }
      // Nobody would be left to notify a waiting worker.
      if (running_ == 0) return std::nullopt;
      changed_.wait(lock);
    }
  }

  void read_page(std::size_t p) {
    PageState& state = pages_[p];
    auto picture = batch_.picture_of(p);
    if (!picture) return fail_locked(p, picture.error());
    state.page = std::move(*picture);
    if (skipped_for_its_text(state.page, batch_.skip_if_text)) return finish_locked(p, std::nullopt);

    const BgraView view = state.page.picture.view();
    auto words = engine_.recognise(view, batch_.language);
    if (!words) return fail_locked(p, words.error());
    if (enough_words(*words)) return finish_locked(p, page_words(std::move(*words), state.page.scale));

    auto tiled = TiledReading::plan(engine_, view);
    if (!tiled) return fail_locked(p, tiled.error());
    // The plan is stored and the phase set to Tiling under one lock, so no worker sees the phase
    // without its steps.
    std::lock_guard lock(lock_);
    state.tiled = std::move(*tiled);
    state.phase = PageState::Phase::Tiling;
  }

  void run_step(std::size_t p, std::size_t step) {
    PageState& state = pages_[p];
    std::expected<void, std::string> read;
    try {
      read = state.tiled->run(engine_, step, batch_.language);
    } catch (const std::exception& e) {
      read = std::unexpected(std::string(e.what()));
    }
    {
      std::lock_guard lock(lock_);
      --state.steps_running;
      // If step 5 fails and then step 2, the error of step 2 stays, whatever the timing.
      if (!read && step < state.failed_step) {
        state.failed_step = step;
        state.error = read.error();
      }
      const bool steps_left = state.failed_step == kNone && state.next_step < state.tiled->steps();
      if (steps_left || state.steps_running > 0) return;
      // The lock is already held here, and a thread cannot take a std::mutex twice, hence fail and
      // not fail_locked.
      if (state.failed_step != kNone) return fail(p, state.error);
      state.phase = PageState::Phase::Merging;
    }
    try {
      finish_locked(p, page_words(state.tiled->finish(), state.page.scale));
    } catch (const std::exception& e) {
      fail_locked(p, e.what());
    }
  }

  void fail_locked(std::size_t p, const std::string& error) {
    std::lock_guard lock(lock_);
    fail(p, error);
  }

  void finish_locked(std::size_t p, std::optional<OcrWords> words) {
    std::lock_guard lock(lock_);
    PageState& state = pages_[p];
    state.words = std::move(words);
    state.phase = PageState::Phase::Done;
    let_go(state);
    const std::size_t before = reported_;
    while (reported_ < pages_.size() && pages_[reported_].phase == PageState::Phase::Done) ++reported_;
    // If pages 0 and 2 are done and page 1 ends, the count goes from 1 to 3 in one call. The
    // callback runs under the lock, so its calls never overlap or go backwards.
    if (reported_ > before && !stop_ && done_) done_(reported_);
  }

  // Under the lock.
  void fail(std::size_t p, const std::string& error) {
    PageState& state = pages_[p];
    state.phase = PageState::Phase::Failed;
    state.error = error;
    let_go(state);
    first_failed_ = std::min(first_failed_, p);
  }

  static void let_go(PageState& state) {
    state.tiled.reset();
    state.page.picture = {};
  }

  Recogniser& engine_;
  const PageBatch& batch_;
  const std::atomic<bool>& stop_;
  const PagesDone& done_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<PageState> pages_;
  std::size_t next_page_ = 0;     // the next page whose plain reading is to start
  std::size_t reported_ = 0;      // leading pages done
  std::size_t running_ = 0;       // pieces of work under way
  std::size_t first_failed_ = kNone;
};

}  // namespace

// hardware_concurrency may return 0 when the count is unknown.
unsigned ocr_worker_count() { return std::max(1u, std::thread::hardware_concurrency()); }

std::expected<PageBatchResult, std::string> recognise_pages(Recogniser& engine, const PageBatch& batch,
                                                            unsigned workers, const std::atomic<bool>& stop,
                                                            const PagesDone& done) {
  BatchRun run(engine, batch, stop, done);
  {
    // Leaving this block joins the jthreads, so result() runs alone.
    std::vector<std::jthread> threads;
    for (unsigned i = 0; i < std::max(workers, 1u); ++i) threads.emplace_back([&run] { run.work(); });
  }
  return run.result();
}

}  // namespace velmo::ocr
