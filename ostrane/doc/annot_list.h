// The visible annotations of one page, as the comments panel, the selection
// frames and the redaction marks are drawn from them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ostrane/text/page_chars.h"

namespace ostrane::doc {

struct AnnotInfo {
  std::string id;  // NM, or "#" and the annotation's index on the page
  std::string kind;
  text::ViewBox rect{};
  std::optional<std::array<std::uint8_t, 4>> color;  // r, g, b, a
  float opacity = 1;
  std::string contents, author, modified;
  bool ours = false, movable = false, resizable = false;
  std::vector<text::ViewBox> quads;  // redaction marks only
  std::string label;                 // redaction marks only
  std::string spec, status, replies;
};

// The kind word of a PDFium subtype; none for those never listed (unknown,
// links, pop-ups and widgets).
std::optional<std::string> annot_kind(int subtype);

// Every visible annotation in array order: hidden ones, and those named in
// `hidden_ids` (deleted in this session), are left out.
std::expected<std::vector<AnnotInfo>, std::string> list_page_annots(const velmo::pdfium::Pdfium& pdf,
                                                                    FPDF_DOCUMENT document, text::PageUids pages,
                                                                    std::uint32_t uid,
                                                                    const std::set<std::string>& hidden_ids);

// The JSON text of the list, written straight into one string: a page can
// hold thousands. Empty quads, label, spec, status and replies are left out.
std::string annot_list_json(const std::vector<AnnotInfo>& annots);

}  // namespace ostrane::doc
