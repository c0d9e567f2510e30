// PDFium bound once per bench process, for benches that serve requests on
// their own thread.
#pragma once

#include <filesystem>
#include <stdexcept>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace velmo::bench {

inline const velmo::pdfium::Pdfium& bench_pdfium() {
  static auto* pdf = [] {
    auto loaded = velmo::pdfium::Pdfium::load(std::filesystem::path(BENCH_BUILD_DIR) / "pdfium");
    if (!loaded) throw std::runtime_error(loaded.error());
    return new velmo::pdfium::Pdfium(std::move(*loaded));
  }();
  return *pdf;
}

}  // namespace velmo::bench
