// Test support for the document operations: jobs run on the test engine's
// document, its bytes written to files, and what poppler, qpdf and mutool
// read from those files.
#pragma once

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/engine_test_support.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/base/shell_test_util.h"

namespace velmo::doc::stamp_testing {

namespace fs = std::filesystem;
using pdf::testing::engine;

// Runs `job` on the engine thread against the open document `doc`.
template <class T, class Job>
pdf::EngineResult<T> on_doc(pdf::DocId doc, Job job) {
  return engine().with_doc<T>(doc, [job = std::move(job)](pdf::EngineDoc& d) -> pdf::EngineResult<T> { return job(d); });
}

inline std::string read_text_file(const fs::path& path) {
  std::stringstream read;
  read << std::ifstream(path, std::ios::binary).rdbuf();
  return read.str();
}

// The open document as PDFium saves it, written to `name`.
inline fs::path save_open_doc(pdf::DocId doc, const std::string& name) {
  auto bytes = on_doc<std::string>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<std::string> {
    return pdfium::save_document(d.pdf, d.handle());
  });
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
  return pdf::testing::write_file(name, bytes ? *bytes : std::string());
}

// poppler's text of one page (1-based).
inline std::string poppler_text(const fs::path& pdf, int page = 1) {
  const fs::path out = pdf.string() + ".txt";
  const std::string number = std::to_string(page);
  EXPECT_EQ(velmo::testing::run_program({"pdftotext", "-q", "-f", number, "-l", number, "-layout", pdf.string(),
                                         out.string()}),
            0);
  return read_text_file(out);
}

struct PopplerWord {
  std::string text;
  double x0, y0, x1, y1;  // points from the top-left of the crop box as shown
};

inline std::vector<PopplerWord> poppler_words(const fs::path& pdf, int page = 1) {
  const fs::path out = pdf.string() + ".html";
  const std::string number = std::to_string(page);
  EXPECT_EQ(velmo::testing::run_program(
                {"pdftotext", "-q", "-f", number, "-l", number, "-cropbox", "-bbox", pdf.string(), out.string()}),
            0);
  const std::string html = read_text_file(out);
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::vector<PopplerWord> words;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  return words;
}

// The file as qpdf rewrites it in its readable form: every object
// uncompressed, one per block.
inline std::string qdf_text(const fs::path& pdf) {
  const fs::path out = pdf.string() + ".qdf";
  EXPECT_EQ(velmo::testing::run_program({"qpdf", "--qdf", "--object-streams=disable", pdf.string(), out.string()}), 0);
  return read_text_file(out);
}

// mutool's view of one object path ("trailer/Root/Outlines").
inline std::string mutool_show(const fs::path& pdf, const std::string& path) {
  const fs::path out = pdf.string() + ".show";
  velmo::testing::run_program({"mutool", "show", "-o", out.string(), pdf.string(), path});
  return read_text_file(out);
}

}  // namespace velmo::doc::stamp_testing
