// A page of an open document found by uid and loaded together with its view
// transform (PDFium's device mapping: origin at the top-left corner of the
// page as shown, rotation applied, y downward, in points).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>

#include "ostrane/text/page_chars.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace ostrane::text {

struct LoadedPage {
  velmo::pdfium::Page page;
  int index = 0;
  velmo::pdf::PageViewTransform view;
};

// "page not found" for a uid not in `pages`; PDFium's text when the page or
// its transform cannot be had.
std::expected<LoadedPage, std::string> load_page_by_uid(const velmo::pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                        PageUids pages, std::uint32_t uid);

// The view box [x, y, w, h] around a page-space rectangle given by two
// opposite corners in any order.
ViewBox view_box(const velmo::pdf::PageViewTransform& view, float left, float bottom, float right, float top);

}  // namespace ostrane::text
