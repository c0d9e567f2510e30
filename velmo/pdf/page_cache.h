// The page the viewer renders again and again (zoom steps, detail windows,
// the pictures after a pan) stays loaded, so its content is parsed once per
// revision instead of once per picture. A dense sheet spends a fifth of a
// render in parsing.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "velmo/pdf/page_entry.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::pdf {

class PageCache {
 public:
  // The loaded page at `index`, reused while the page keeps its uid and
  // revision; any other page replaces the one kept.
  std::expected<FPDF_PAGE, std::string> get(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, std::uint64_t index,
                                            const PageEntry& entry);
  // Drops the page kept; needed before its document goes.
  void clear() { kept_.reset(); }

 private:
  struct Kept {
    std::uint64_t index;
    std::uint32_t uid;
    std::uint32_t rev;
    pdfium::Page page;
  };
  std::optional<Kept> kept_;
};

}  // namespace velmo::pdf
