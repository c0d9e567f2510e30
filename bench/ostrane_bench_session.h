// What the editor's benchmarks share: PDFium bound once (bench_pdfium.h) for the benchmark's
// own thread, and an open document made from a file as the engine makes it.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bench_pdfium.h"
#include "ostrane/pdf/engine/open_document.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::bench {

using velmo::bench::bench_pdfium;

inline std::string read_bench_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::unique_ptr<pdf::DocSession> open_session(const std::filesystem::path& path) {
  auto document = velmo::pdfium::load_document(bench_pdfium(), read_bench_file(path));
  if (!document) throw std::runtime_error(document.error().text);
  auto session = pdf::new_doc_session(bench_pdfium(), 1, path, std::move(*document), std::nullopt, 0);
  if (!session) throw std::runtime_error(session.error());
  return std::move(*session);
}

}  // namespace ostrane::bench
