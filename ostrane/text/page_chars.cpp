/*
 * Reads the characters of a page with a view-space box for each and writes both as JSON.
 * read_page_text finds the page by its uid, loads it with its view transform, then loads its text,
 * and fills both lists in one loop, so entry i of one belongs to entry i of the other. A failed
 * step ends the read with that step's message.
 */
#include "ostrane/text/page_chars.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "velmo/base/json/write.h"
#include "ostrane/text/page_view.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/text/utf8.h"

namespace ostrane::text {
namespace {

// Surrogates and values above 0x10FFFF are not Unicode scalars and have no valid UTF-8 form.
// Replacing them, not skipping them, keeps the characters in step with the boxes.
char32_t scalar_or_replacement(unsigned int code) {
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return U'\uFFFD';
  return static_cast<char32_t>(code);
}

// Half away from zero, as std::round does.
float two_decimals(float v) { return static_cast<float>(std::round(double{v} * 100.0) / 100.0); }

ViewBox char_box(const velmo::pdfium::Pdfium& pdf, FPDF_TEXTPAGE text, int index,
                 const velmo::pdf::PageViewTransform& view) {
  FS_RECTF loose{};
  if (!pdf->FPDFText_GetLooseCharBox(text, index, &loose)) return {};
  if (pdf->FPDFText_IsGenerated(text, index) == 1) return {};
  const ViewBox box = view_box(view, loose.left, loose.bottom, loose.right, loose.top);
  return {two_decimals(box[0]), two_decimals(box[1]), two_decimals(box[2]), two_decimals(box[3])};
}

}  // namespace

std::expected<int, std::string> page_index_of(PageUids pages, std::uint32_t uid) {
  const auto found = std::find(pages.begin(), pages.end(), uid);
  if (found == pages.end()) return std::unexpected(std::string(kPageNotFound));
  return static_cast<int>(found - pages.begin());
}

std::expected<PageChars, std::string> read_page_text(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                     PageUids pages, std::uint32_t uid) {
  auto page = load_page_by_uid(pdf, document, pages, uid);
  if (!page) return std::unexpected(page.error());
  auto text = velmo::pdfium::load_text_page(pdf, page->page.get());
  if (!text) return std::unexpected(text.error());
  // FPDFText_CountChars answers -1 on an error, which reads here as a page without characters.
  const int count = std::max(0, pdf->FPDFText_CountChars(text->get()));
  PageChars out;
  out.chars.reserve(static_cast<std::size_t>(count));
  out.boxes.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    out.chars.push_back(scalar_or_replacement(pdf->FPDFText_GetUnicode(text->get(), i)));
    out.boxes.push_back(char_box(pdf, text->get(), i, page->view));
  }
  return out;
}

nlohmann::ordered_json page_chars_json(const PageChars& text) {
  std::string chars;
  // A character takes one to four bytes, so the string's byte length is not the number of boxes.
  for (char32_t c : text.chars) velmo::text::append_utf8(chars, c);
  nlohmann::ordered_json boxes = nlohmann::ordered_json::array();
  for (const ViewBox& box : text.boxes) {
    nlohmann::ordered_json rect = nlohmann::ordered_json::array();
    for (float v : box) rect.push_back(velmo::json::json_f32(v));
    boxes.push_back(std::move(rect));
  }
  nlohmann::ordered_json out;
  out["chars"] = std::move(chars);
  out["boxes"] = std::move(boxes);
  return out;
}

}  // namespace ostrane::text
