// Small routines the editor's document operations share: finding and loading
// a page by its uid, its visible box, new revisions for changed pages, putting
// rewritten bytes in place of the document, and annotation text values.
// Engine thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ostrane/session/doc_session.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace ostrane::doc {

using pdf::DocSession;
using pdf::PageUid;
using Box = std::array<float, 4>;  // left, bottom, right, top in the page's PDF space

inline constexpr const char* kPageHasNoBox = "page has no box";
inline constexpr const char* kCleanedLostPages = "the cleaned document lost pages";

// The uid's position in the page list, or "page not found".
std::expected<std::size_t, std::string> page_position(const DocSession& session, PageUid uid);

// A page of the document, loaded, with the map from its PDF space to its
// displayed space (rotation applied, origin top left, y down).
struct LoadedPage {
  velmo::pdfium::Page page;
  velmo::pdf::PageViewTransform view;
  std::size_t position = 0;
  FPDF_PAGE get() const { return page.get(); }
};

std::expected<LoadedPage, std::string> load_page_by_uid(const DocSession& session, PageUid uid);

// The crop box, else the media box, else "page has no box".
std::expected<Box, std::string> page_box(const DocSession& session, PageUid uid);

// A new revision and the size read again for each listed page, so the front
// end draws it anew; uids not in the page list are passed over.
void touch_pages(DocSession& session, const std::vector<PageUid>& uids);
void touch_all_pages(DocSession& session);

// Loads `bytes` in place of the document, page list and uids kept, when the
// page count still matches ("the cleaned document lost pages" otherwise, the
// document unchanged). The font cache goes with the old document.
std::expected<void, std::string> reload_document_bytes(DocSession& session, std::string bytes);

// `document` in place of the session's, with its own form handle, an empty
// font cache and every page touched; the page list and its uids stay.
void put_document_in_place(DocSession& session, velmo::pdfium::Document document);

// "D:" and the UTC time as YYYYMMDDHHMMSS, then "Z".
std::string pdf_date_now();
std::string pdf_date(std::int64_t seconds_since_1970);

// An annotation's text entry as UTF-16, as PDFium takes it.
bool set_annot_text_value(const velmo::pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key,
                          std::string_view value);
// The entry's text; empty when absent.
std::string annot_text_value(const velmo::pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key);

}  // namespace ostrane::doc
