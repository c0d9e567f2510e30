/*
 * Checks that reading pages on many threads gives what reading them one after another gives. The
 * baseline comes from calling recognise_page in a loop, and the same pages then go through
 * recognise_pages with different numbers of workers. Made-up engines let the words follow from the
 * pixels, hold calls until they overlap, or force errors; a last test repeats the comparison with
 * Tesseract on scanned sheets. Progress reports are gathered through the callback and checked for
 * order, for silence after a stop and for where a failure ends them.
 */
#include "velmo/ocr/page_batch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <set>
#include <thread>

#include "velmo/ocr/languages.h"
#include "velmo/ocr/ocr_test_pages.h"
#include "velmo/ocr/page_ocr.h"
#include "velmo/ocr/tesseract_recogniser.h"
#include "velmo/ocr/test_recognisers.h"

namespace velmo::ocr {
namespace {
using namespace testing;
using pdf::testing::open_ok;
using pdf::testing::pdf_with_pages;
using pdf::testing::write_file;

// Reads every patch of pixels darker than mid grey as one word named after
// its ink, leaving out a patch that covers most of the picture. The words
// depend on the picture alone, never on the order of the calls, so readings
// made on several threads at once can be compared with readings made in turn.
class InkPatchReader final : public Recogniser {
 public:
  OcrResult recognise(const BgraView& picture, const LanguageTag&) override {
    ++calls;
    const std::uint32_t w = picture.width, h = picture.height;
    std::vector<bool> seen(std::size_t{w} * h);
    const auto dark = [&](std::size_t i) {
      const std::uint8_t* p = picture.pixels + i * 4;
      return (p[0] + p[1] + p[2]) / 3 < 128;
    };
    OcrWords words;
    // A list of pixels still to visit instead of recursion, which could go as deep as a patch has
    // pixels, 24,000 for one of 300 × 80.
    std::vector<std::size_t> todo;
    for (std::size_t start = 0; start < seen.size(); ++start) {
      if (seen[start] || !dark(start)) continue;
      // x1 and y1 end up one past the patch, so columns 200 to 499 give x0 = 200, x1 = 500 and a
      // width of 300.
      std::uint32_t x0 = w, y0 = h, x1 = 0, y1 = 0;
      std::uint64_t count = 0;
      seen[start] = true;
      todo.push_back(start);
      while (!todo.empty()) {
        const std::size_t i = todo.back();
        todo.pop_back();
        const auto x = static_cast<std::uint32_t>(i % w), y = static_cast<std::uint32_t>(i / w);
        ++count;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        const auto visit = [&](std::size_t j) {
          // Marked when it is queued, not when it is taken out, so no pixel is queued or counted
          // twice.
          if (!seen[j] && dark(j)) seen[j] = true, todo.push_back(j);
        };
        // The edge tests keep the walk from running from the end of one row into the start of the
        // next.
        if (x > 0) visit(i - 1);
        if (x + 1 < w) visit(i + 1);
        if (y > 0) visit(i - w);
        if (y + 1 < h) visit(i + w);
      }
      // On the 1200 × 900 dark page the field covers 1,044,000 of 1,080,000 pixels and is dropped,
      // so the plain reading finds no words there and both expected ones must come from the tiled
      // reading.
      if (count * 2 > std::uint64_t{w} * h) continue;
      // Dividing by 32 names the ink coarsely: 90 gives K2 and 30 gives K0.
      const std::uint8_t ink = picture.pixels[start * 4 + 2];
      words.push_back({"K" + std::to_string(ink / 32), {float(x0), float(y0), float(x1 - x0), float(y1 - y0)}});
    }
    return words;
  }
  std::optional<std::uint32_t> max_side() const override { return kDefaultMaxSide; }

  // Atomic, because the workers call one shared engine at the same time.
  std::atomic<int> calls{0};
};

// Generated pages: patches across tile edges and in tile overlaps, light
// lettering on a dark field, a page dense enough for the plain reading, a blank
// page and one that is skipped for its text.
std::vector<OcrPagePicture> generated_pages() {
  std::vector<OcrPagePicture> pages;
  const auto add = [&](BgraPicture picture, std::uint64_t text_chars = 0) {
    pages.push_back({std::move(picture), text_chars, 300.0f / 72.0f, false});
  };
  for (std::uint32_t i = 0; i < 4; ++i)
    add(picture_with(1600, 1100,
                     {{40 + 30 * i, 60, 120, 40}, {780 + i, 300, 60, 30}, {700, 520 + 10 * i, 300, 50},
                      {1400, 950, 90 + 20 * i, 60}, {100, 1000, 40, 40}},
                     {std::uint8_t(20 * i), 10, std::uint8_t(90 - 20 * i)}));
  add(picture_with(1200, 900, {{200, 200, 300, 80}, {650, 600, 200, 60}}, {250, 250, 250}, {30, 30, 30}));
  // 16 rows of 12 patches make 192 words, above the 150 at which the plain reading is kept.
  std::vector<std::array<std::uint32_t, 4>> dense;
  for (std::uint32_t row = 0; row < 16; ++row)
    for (std::uint32_t column = 0; column < 12; ++column) dense.push_back({50 + 90 * column, 60 + 70 * row, 50, 20});
  add(picture_with(1200, 1250, dense));
  add(picture_with(900, 700, {}));
  // 40 characters pass the limit of 21, so this page is left unread when skipping is asked for.
  add(picture_with(900, 700, {{100, 100, 200, 40}}), 40);
  add(picture_with(3400, 2400, {{300, 300, 900, 120}, {1650, 1190, 200, 100}, {2500, 2000, 600, 150}}));
  return pages;
}

struct PagesInTurn {
  std::vector<std::optional<OcrWords>> pages;
  std::string error;
};

// Stops at the first failing page, leaving in `pages` only the words of those before it.
PagesInTurn read_in_turn(Recogniser& engine, const std::vector<OcrPagePicture>& pages, bool skip_if_text) {
  PagesInTurn out;
  for (const OcrPagePicture& page : pages) {
    auto words = recognise_page(engine, page, std::nullopt, skip_if_text);
    if (!words) {
      out.error = words.error();
      break;
    }
    out.pages.push_back(std::move(*words));
  }
  return out;
}

PageBatch batch_of(const std::vector<OcrPagePicture>& pages, bool skip_if_text) {
  // Captures the vector by reference, so it must outlive the batch. Each call returns a copy,
  // because the run takes the picture over and later lets it go, while the workers only read the
  // shared original.
  return {pages.size(), [&pages](std::size_t i) -> std::expected<OcrPagePicture, std::string> { return pages[i]; },
          std::nullopt, skip_if_text};
}

TEST(PageBatch, PagesReadOnManyWorkersGiveTheWordsOfPagesReadInTurn) {
  const std::vector<OcrPagePicture> pages = generated_pages();
  for (bool skip_if_text : {true, false}) {
    InkPatchReader serial_engine;
    const PagesInTurn serial = read_in_turn(serial_engine, pages, skip_if_text);
    ASSERT_EQ(serial.error, "");
    ASSERT_EQ(serial.pages.size(), pages.size());
    // The pages hold what the comparison needs: tiled pages with merged words,
    // a page the plain reading covers, a blank one, a skipped one.
    EXPECT_GE(serial.pages[0]->size(), 5u);
    EXPECT_EQ(serial.pages[4]->size(), 2u);
    EXPECT_GE(serial.pages[5]->size(), kEnoughWords);
    EXPECT_TRUE(serial.pages[6]->empty());
    EXPECT_EQ(serial.pages[7].has_value(), !skip_if_text);

    for (unsigned workers : {1u, 3u, 8u}) {
      InkPatchReader engine;
      // Needs no mutex of its own: the callback is called under the run's lock.
      std::vector<std::size_t> reports;
      const std::atomic<bool> stop{false};
      auto batch = recognise_pages(engine, batch_of(pages, skip_if_text), workers, stop,
                                   [&](std::size_t done) { reports.push_back(done); });
      ASSERT_TRUE(batch) << batch.error();
      EXPECT_FALSE(batch->stopped);
      EXPECT_EQ(batch->pages, serial.pages) << workers << " workers";
      // Compared as well because a step read twice could leave the words unchanged.
      EXPECT_EQ(engine.calls.load(), serial_engine.calls.load()) << workers << " workers";
      ASSERT_FALSE(reports.empty());
      EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
      // Sorted and without repeats means strictly rising. The number of reports is left open,
      // since one report may cover several pages.
      EXPECT_EQ(std::set<std::size_t>(reports.begin(), reports.end()).size(), reports.size());
      EXPECT_EQ(reports.back(), pages.size());
    }
  }
}

// Holds every call after the first (the plain reading of the whole page,
// which has nothing beside it) until `together` calls are under way at once,
// so a test can tell that they were made side by side.
class RendezvousReader final : public Recogniser {
 public:
  explicit RendezvousReader(int together) : together_(together) {}
  OcrResult recognise(const BgraView& picture, const LanguageTag& language) override {
    std::unique_lock lock(mutex_);
    threads.insert(std::this_thread::get_id());
    // Calls are numbered under the mutex, so just one of them skips the wait.
    if (calls_++ > 0) {
      // `met` is never reset, so calls after the meeting pass straight through, even when fewer
      // than `together` are left.
      if (++under_way_ >= together_) met = true;
      met_changed_.notify_all();
      // A guard against a hang when the calls never meet; the test then fails.
      met_changed_.wait_for(lock, std::chrono::seconds(60), [&] { return met; });
      --under_way_;
    }
    // The reading itself is done unlocked, or the calls would go one by one.
    lock.unlock();
    return reader_.recognise(picture, language);
  }
  std::optional<std::uint32_t> max_side() const override { return kDefaultMaxSide; }

  bool met = false;
  std::set<std::thread::id> threads;

 private:
  InkPatchReader reader_;
  std::mutex mutex_;
  std::condition_variable met_changed_;
  int together_, calls_ = 0, under_way_ = 0;
};

TEST(PageBatch, TheTilesOfOnePageAreSharedAmongTheWorkers) {
  // One page that needs the tiled reading: its steps, not only whole pages,
  // go to the workers, so four of them read it at once.
  const std::vector<OcrPagePicture> pages = {generated_pages()[0]};
  // Four calls held at once need four threads, since a held call blocks its worker.
  RendezvousReader engine(4);
  const std::atomic<bool> stop{false};
  auto batch = recognise_pages(engine, batch_of(pages, false), 4, stop);
  ASSERT_TRUE(batch) << batch.error();
  EXPECT_TRUE(engine.met);
  EXPECT_EQ(engine.threads.size(), 4u);
  InkPatchReader serial;
  EXPECT_EQ(batch->pages, read_in_turn(serial, pages, false).pages);
}

TEST(PageBatch, AStopTakesNoNewPageAndReportsNothingMore) {
  const std::vector<OcrPagePicture> all = generated_pages();
  std::vector<OcrPagePicture> pages;
  // Three copies of the nine pages make 27, well beyond the second page at which the stop is set.
  for (int i = 0; i < 3; ++i) pages.insert(pages.end(), all.begin(), all.end());
  for (unsigned workers : {1u, 4u}) {
    InkPatchReader engine;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<std::size_t> reports;
    int pictures_after_stop = 0, pictures = 0;
    PageBatch batch = batch_of(pages, false);
    batch.picture_of = [&](std::size_t i) -> std::expected<OcrPagePicture, std::string> {
      std::lock_guard lock(mutex);
      ++pictures;
      if (stop) ++pictures_after_stop;
      return pages[i];
    };
    auto run = recognise_pages(engine, batch, workers, stop, [&](std::size_t done) {
      std::lock_guard lock(mutex);
      reports.push_back(done);
      // Set inside the callback, which the run calls under its lock; the next page to finish sees
      // the stop there and reports nothing.
      if (done >= 2) stop = true;
    });
    ASSERT_TRUE(run) << run.error();
    EXPECT_TRUE(run->stopped) << workers << " workers";
    EXPECT_TRUE(run->pages.empty());
    ASSERT_FALSE(reports.empty());
    // An early page may finish after later ones, so the report that sets the stop can already be
    // above 2.
    EXPECT_GE(reports.back(), 2u);
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(), [](std::size_t d) { return d >= 2; }), 1);
    EXPECT_EQ(pictures_after_stop, 0);
    EXPECT_LT(pictures, static_cast<int>(pages.size()));
  }
}

TEST(PageBatch, TheFirstFailingPageInPageOrderEndsTheRun) {
  const std::vector<OcrPagePicture> pages = generated_pages();
  struct Case {
    const char* name;
    std::set<std::size_t> failing_pictures;
    int failing_call;  // the engine fails its calls from this one on; -1 never
    std::string error;
  } cases[] = {
      {"a page that cannot be drawn", {3}, -1, "page 3 could not be drawn"},
      {"the earlier of two failing pages", {6, 2}, -1, "page 2 could not be drawn"},
      {"an engine error", {}, 0, "engine broke"},
  };
  for (const Case& c : cases)
    for (unsigned workers : {1u, 4u}) {
      ScriptedRecogniser engine([&](int call, const BgraView&) -> OcrResult {
        if (c.failing_call >= 0 && call >= c.failing_call) return std::unexpected(std::string("engine broke"));
        return OcrWords{};
      });
      PageBatch batch = batch_of(pages, false);
      batch.picture_of = [&](std::size_t i) -> std::expected<OcrPagePicture, std::string> {
        if (c.failing_pictures.contains(i)) return std::unexpected(fmt::format("page {} could not be drawn", i));
        return pages[i];
      };
      std::vector<std::size_t> reports;
      const std::atomic<bool> stop{false};
      auto run = recognise_pages(engine, batch, workers, stop, [&](std::size_t done) { reports.push_back(done); });
      ASSERT_FALSE(run) << c.name;
      EXPECT_EQ(run.error(), c.error) << c.name << ", " << workers << " workers";
      // The index of the first failing page is also the number of pages before it: with page 3
      // failing, pages 0 to 2 are done and the last report is 3. The set is sorted, so {6, 2}
      // begins with 2.
      const std::size_t first_failing = c.failing_pictures.empty() ? 0 : *c.failing_pictures.begin();
      EXPECT_EQ(reports.empty() ? 0 : reports.back(), first_failing) << c.name;
    }
}

TEST(TesseractOcr, PagesReadSideBySideGiveTheWordsOfPagesReadInTurn) {
  // Two scanned A4 sheets of known text: one with too few words for the plain
  // reading alone, one with plenty.
  std::string dense = "BT /F1 11 Tf 60 780 Td 14 TL";
  for (int line = 0; line < 24; ++line)
    dense += fmt::format(" (Door D{:02} timber frame fire rating EI30 hardware set H{} closer) '", line, line % 7);
  dense += " ET";
  const std::string sparse = "BT /F1 28 Tf 72 700 Td (DRAWING REVIEW) Tj 0 -60 Td (SHEET 4102) Tj ET";
  std::vector<OcrPagePicture> pages;
  for (const auto& [name, content] : {std::pair{"sparse", sparse}, std::pair{"dense", dense}}) {
    const fs::path original = write_file(fmt::format("batch-{}.pdf", name), pdf_with_pages({{content, "/MediaBox [0 0 595 842]"}}));
    const auto doc = static_cast<pdf::DocId>(open_ok(scan_of(original, fmt::format("batch-{}-scan.pdf", name), {0, 0, 595, 842}, 0)));
    auto page = engine().with_doc<OcrPagePicture>(doc, [](pdf::EngineDoc& d) { return probe_text_layer(d, 1, 4000); });
    ASSERT_TRUE(page) << page.error();
    pages.push_back(std::move(*page));
    pdf::close_doc(engine(), doc);
  }
  const fs::path tessdata = "/usr/share/tesseract-ocr/5/tessdata";
  TesseractRecogniser tesseract(tessdata, installed_languages(tessdata, kIso639Table), {"en"});
  const PagesInTurn serial = read_in_turn(tesseract, pages, false);
  ASSERT_EQ(serial.error, "");
  const std::atomic<bool> stop{false};
  // Eight workers for two pages: at most two can have a plain reading, and the others find work
  // only in tiled steps.
  auto batch = recognise_pages(tesseract, batch_of(pages, false), 8, stop);
  ASSERT_TRUE(batch) << batch.error();
  ASSERT_EQ(batch->pages.size(), 2u);
  EXPECT_EQ(batch->pages, serial.pages);
  const auto has = [](const OcrWords& words, const std::string& text) {
    return std::any_of(words.begin(), words.end(), [&](const OcrWord& w) { return w.text == text; });
  };
  for (const char* word : {"DRAWING", "REVIEW", "SHEET", "4102"}) EXPECT_TRUE(has(*batch->pages[0], word)) << word;
  ASSERT_GE(batch->pages[1]->size(), kEnoughWords);
  for (const char* word : {"D23", "timber", "EI30", "H6", "closer"}) EXPECT_TRUE(has(*batch->pages[1], word)) << word;
}

}  // namespace
}  // namespace velmo::ocr
