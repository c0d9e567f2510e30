// The characters of one page with a view-space box for each, as the page's
// text selection and the document comparison read them.
#pragma once

#include <nlohmann/json.hpp>
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::text {

// The uids of a document's pages, in page order: page i has uid page_uids[i].
using PageUids = std::span<const std::uint32_t>;

inline constexpr const char* kPageNotFound = "page not found";

using ViewBox = std::array<float, 4>;  // x, y, w, h in view space

struct PageChars {
  std::u32string chars;        // one Unicode scalar per PDFium character
  std::vector<ViewBox> boxes;  // one per character; all zero when it has none
};

// The index of the first page with this uid, or "page not found".
std::expected<int, std::string> page_index_of(PageUids pages, std::uint32_t uid);

// Every character of the page with this uid. Boxes are rounded to two
// decimals; a character PDFium generated, or whose box it cannot give, has
// the box [0, 0, 0, 0].
std::expected<PageChars, std::string> read_page_text(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                     PageUids pages, std::uint32_t uid);

// {chars, boxes}
nlohmann::ordered_json page_chars_json(const PageChars& text);

}  // namespace ostrane::text
