// Test support for document operations: a set of real sheet sizes (A4, A1,
// 36 × 24 in with a box away from the origin and a crop box, all four turns),
// jobs run on the engine thread, and the page geometry of saved bytes as
// poppler's pdfinfo reads it.
#pragma once

#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velmo/markup/write/update_test_support.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/engine_test_support.h"

namespace velmo::doc::testing {

using namespace velmo::pdf::testing;
using markup::testing::quoted;
using markup::testing::run_command;
using pdf::DocId;
using pdf::EngineDoc;
using pdf::EngineResult;

// Every page draws a dark box so no page is blank.
inline std::vector<PageSpec> mixed_sheets() {
  const std::string ink = "0 g 120 260 300 200 re f";
  return {
      {ink, "/MediaBox [0 0 595 842]"},                                               // A4 portrait
      {ink, "/MediaBox [0 0 2384 1684] /Rotate 90"},                                  // A1 landscape, turned
      {ink, "/MediaBox [100 200 2692 1928] /CropBox [150 250 2600 1900] /Rotate 180"},  // 36 x 24 in
      {ink, "/MediaBox [0 0 842 595] /Rotate 270"},                                   // A4 landscape
  };
}

inline std::string mixed_sheets_pdf() {
  return pdf_with_pages(mixed_sheets(), "/PageLabels << /Nums [0 << /S /r >> 2 << /S /D /P (A-) >>] >>");
}

inline DocId open_bytes(const std::string& name, const std::string& bytes) {
  return static_cast<DocId>(open_ok(write_file(name, bytes)));
}

// Runs `job` on the engine thread against the document.
template <class T, class Job>
EngineResult<T> on_doc(DocId doc, Job job) {
  return engine().with_doc<T>(doc, [job = std::move(job)](EngineDoc& d) mutable -> EngineResult<T> { return job(d); });
}

// The markup load has reported no markups of ours: page edits may go ahead.
inline void mark_markups_read(EngineDoc& d) {
  if (!d.markup_lists) d.markup_lists.emplace(d.pages.size());
}

struct SavedPage {
  int rotation = 0;
  std::array<double, 4> media{};
  std::array<double, 4> crop{};
  friend bool operator==(const SavedPage&, const SavedPage&) = default;
};

// pdfinfo's view of every page of a file.
inline std::vector<SavedPage> pdfinfo_pages(const fs::path& file) {
  auto result = run_command("pdfinfo -box -f 1 -l 100000 " + quoted(file));
  EXPECT_EQ(result.status, 0) << result.output;
  std::vector<SavedPage> pages;
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, what;
    std::size_t number = 0;
    if (!(words >> word) || word != "Page" || !(words >> number >> what) || number == 0) continue;
    if (pages.size() < number) pages.resize(number);
    SavedPage& page = pages[number - 1];
    if (what == "rot:") words >> page.rotation;
    auto* box = what == "MediaBox:" ? &page.media : what == "CropBox:" ? &page.crop : nullptr;
    if (box) words >> (*box)[0] >> (*box)[1] >> (*box)[2] >> (*box)[3];
  }
  return pages;
}

// Saves the open document's bytes to a file and reads its pages back.
inline std::vector<SavedPage> saved_pages(EngineDoc& d, const std::string& name) {
  auto bytes = pdfium::save_document(d.pdf, d.handle());
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
  return pdfinfo_pages(write_file(name, bytes.value_or("")));
}

}  // namespace velmo::doc::testing
