// Small PDFium routines the stamp and field operations share: text keys of
// an annotation, pages loaded with their display transform,
// points between display and page space, and pictures turned into image
// objects.
#pragma once

#include "velmo/text/win_ansi.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"
#include "velmo/doc/reload.h"
#include "velmo/doc/annot_string.h"
#include "velmo/doc/picture_decode.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::doc {

using pdf::EngineDoc;
using pdf::PageViewTransform;

inline constexpr const char* kStampGone = "That signature or stamp isn't on this page any more.";

bool set_annot_string(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key, std::string_view value);

// The index of a page uid in the page list, or "page not found".
std::expected<int, std::string> page_index_of(const pdf::DocumentRecord& doc, std::uint32_t uid);

struct PageView {
  pdfium::Page page;
  int index = 0;
  PageViewTransform view;
};

// The page of a uid, loaded, with its display transform.
std::expected<PageView, std::string> load_page_view(const pdf::DocumentRecord& doc, std::uint32_t uid);

struct Point {
  double x = 0, y = 0;
};

// Page space to display space and back.
Point to_display(const PageViewTransform& view, double x, double y);
Point to_page(const PageViewTransform& view, double x, double y);
// A page-space vector (no offset) for a display vector.
Point to_page_vector(const PageViewTransform& view, double dx, double dy);

// The display rectangle [x, y, w, h] around a page rectangle given as any
// two opposite corners.
std::array<float, 4> display_rect(const PageViewTransform& view, float left, float bottom, float right, float top);

// The first annotation of a page whose NM is `id`, with its index.
struct FoundAnnot {
  pdfium::Annotation annot;
  int index = 0;
};
std::optional<FoundAnnot> find_annot_by_name(const pdfium::Pdfium& pdf, FPDF_PAGE page, std::string_view id);

// A Base64 picture (a data URL's header is dropped) as a new image object of
// `document` (the open one or a copy of it) that fills the display rectangle
// [x, y, w, h] upright as displayed.
std::expected<pdfium::PageObject, std::string> picture_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                              std::string_view picture, const PageViewTransform& view,
                                                              const std::array<float, 4>& rect);

// True when every character can be written by the standard PDF fonts.
using text::fits_win_ansi;

// Helvetica of the document, for Latin texts only; loaded once and kept in
// the document's font cache, which is emptied whenever the document is
// replaced.
std::expected<FPDF_FONT, std::string> load_text_font(pdf::DocumentRecord& doc, std::string_view text);

}  // namespace velmo::doc
