// OCR of many pages at once. Pages are read on worker threads, each call on
// an engine of its own, and the tiles of a page that needs the tiled reading
// are shared out too, so that no worker waits while another still has a page
// to itself. Every page's words are exactly those recognise_page gives it,
// pages count as done in page order, and a stop starts no new work and
// reports nothing more.
#pragma once

#include <atomic>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "velmo/ocr/page_probe.h"
#include "velmo/ocr/recogniser.h"

namespace velmo::ocr {

struct PageBatch {
  std::size_t pages = 0;
  // The picture of page i; called on the worker threads, so the next pages
  // are drawn while others are read.
  std::function<std::expected<OcrPagePicture, std::string>(std::size_t page)> picture_of;
  LanguageTag language;
  bool skip_if_text = false;
};

struct PageBatchResult {
  bool stopped = false;
  std::vector<std::optional<OcrWords>> pages;  // in view-space points; none for a skipped page
};

// Told the number of leading pages that are done, each time it grows.
using PagesDone = std::function<void(std::size_t done)>;

// One worker a core.
unsigned ocr_worker_count();

// Reads the pages of `batch` on `workers` threads. The first failing page in
// page order ends the run with its error, as reading the pages in turn would;
// `stop` ends it stopped, with no page reported after the stop was seen.
std::expected<PageBatchResult, std::string> recognise_pages(Recogniser& engine, const PageBatch& batch,
                                                            unsigned workers, const std::atomic<bool>& stop,
                                                            const PagesDone& done = {});

}  // namespace velmo::ocr
