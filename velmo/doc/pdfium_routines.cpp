/*
 * Links the document's page records to PDFium: a page uid becomes a loaded page with its display
 * transform, points and rectangles move between page and display space, and pictures and a font
 * are made ready for placing. The transform holds an origin and two axis vectors; to_display
 * applies it, and to_page undoes it by way of to_page_vector. picture_object builds on that
 * inverse, and it decodes the picture before it creates anything in the document. Operations that
 * can explain a failure return the reason as a string.
 */
#include "velmo/doc/pdfium_routines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <sodium.h>

#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/doc/picture_texts.h"
#include "velmo/pdf/picture_object.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/utf8.h"

namespace velmo::doc {

namespace {

std::optional<std::vector<unsigned char>> decode_base64(std::string_view text) {
  // The division drops up to three characters and the added 3 bytes cover them: 8 characters get
  // room for 9 bytes, of which at most 6 are filled.
  std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stops at a foreign character, so
  // comparing that pointer with the end of the text is what rejects trailing junk.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

}  // namespace

bool set_annot_string(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key, std::string_view value) {
  // PDFium takes UTF-16 text, and the converted copy has to stay alive until the call below
  // returns.
  pdfium::WideString wide(value);
  return pdf->FPDFAnnot_SetStringValue(annot, key, wide.get()) != 0;
}

std::expected<int, std::string> page_index_of(const pdf::DocumentRecord& doc, std::uint32_t uid) {
  for (std::size_t i = 0; i < doc.pages.size(); ++i)
    if (doc.pages[i].uid == uid) return static_cast<int>(i);
  return std::unexpected(std::string(pdf::kPageNotFound));
}

// Passes on the error of the first step that fails. The page is loaded before the transform is
// asked for, because the transform is worked out from the loaded page.
std::expected<PageView, std::string> load_page_view(const pdf::DocumentRecord& doc, std::uint32_t uid) {
  auto index = page_index_of(doc, uid);
  if (!index) return std::unexpected(index.error());
  auto page = pdfium::load_page(doc.pdf, doc.handle(), *index);
  if (!page) return std::unexpected(page.error());
  auto view = pdf::page_view_transform(doc, page->get());
  if (!view) return std::unexpected(view.error());
  return PageView{std::move(*page), *index, *view};
}

Point to_display(const PageViewTransform& view, double x, double y) {
  return {view.origin[0] + x * view.x_axis[0] + y * view.y_axis[0],
          view.origin[1] + x * view.x_axis[1] + y * view.y_axis[1]};
}

// Solves the two axis equations by Cramer's rule. With axes (2, 0) and (0, -2) the determinant is
// -4, and the display vector (0, -10) becomes (0, 5) in page space.
Point to_page_vector(const PageViewTransform& view, double dx, double dy) {
  const double ux = view.x_axis[0], uy = view.x_axis[1], vx = view.y_axis[0], vy = view.y_axis[1];
  const double det = ux * vy - vx * uy;
  // Axes that are parallel or zero have no inverse, so the result is a zero vector instead of a
  // division by zero.
  if (det == 0) return {0, 0};
  return {(vy * dx - vx * dy) / det, (ux * dy - uy * dx) / det};
}

Point to_page(const PageViewTransform& view, double x, double y) {
  return to_page_vector(view, x - view.origin[0], y - view.origin[1]);
}

std::array<float, 4> display_rect(const PageViewTransform& view, float left, float bottom, float right, float top) {
  const std::array<Point, 4> corners{to_display(view, left, bottom), to_display(view, right, bottom),
                                     to_display(view, left, top), to_display(view, right, top)};
  double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  // On a rotated or flipped page any corner can be the leftmost or topmost, so all four are
  // compared.
  for (const Point& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {float(x0), float(y0), float(x1 - x0), float(y1 - y0)};
}

std::optional<FoundAnnot> find_annot_by_name(const pdfium::Pdfium& pdf, FPDF_PAGE page, std::string_view id) {
  const int count = pdf->FPDFPage_GetAnnotCount(page);
  for (int k = 0; k < count; ++k) {
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, k));
    if (!annot) continue;
    // The first match ends the search and its handle moves to the caller. The index is the
    // position at this moment and shifts if annotations before it are removed.
    if (annot_string(pdf, annot.get(), "NM") == id) return FoundAnnot{std::move(annot), k};
  }
  return std::nullopt;
}

std::expected<pdfium::PageObject, std::string> picture_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                              std::string_view picture, const PageViewTransform& view,
                                                              const std::array<float, 4>& rect) {
  return picture_object(pdf, document, picture, view, rect, PictureTexts{});
}

std::expected<pdfium::PageObject, std::string> picture_object(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                              std::string_view picture, const PageViewTransform& view,
                                                              const std::array<float, 4>& rect,
                                                              const PictureTexts& texts) {
  // Base64 has no comma, so whatever stands before the last one is header. Text without a comma is
  // taken whole.
  if (const auto comma = picture.rfind(','); comma != std::string_view::npos) picture.remove_prefix(comma + 1);
  auto bytes = decode_base64(picture);
  if (!bytes) return std::unexpected(std::string(texts.bad_data));
  auto decoded = decode_picture_bytes(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()),
                                      texts.decode_limit);
  if (!decoded) return std::unexpected(texts.unreadable + decoded.error());
  const auto [x, y, w, h] = rect;
  const Point across = to_page_vector(view, w, 0);
  // Display y grows downward, so the picture's upward edge is a negative display vector.
  const Point up = to_page_vector(view, 0, -h);
  const Point corner = to_page(view, x, y + h);
  // An image object fills the unit square, so the matrix carries its two edges and its lower left
  // corner. For the rectangle [10, 20, 100, 50] that corner is (10, 70) in display space.
  const FS_MATRIX matrix{float(across.x), float(across.y), float(up.x), float(up.y), float(corner.x), float(corner.y)};
  auto object = pdf::rgba_image_object(pdf, document, {decoded->rgba, decoded->width, decoded->height}, matrix);
  if (!object) return std::unexpected(std::string(texts.not_made));
  return std::move(*object);
}


std::expected<FPDF_FONT, std::string> load_text_font(pdf::DocumentRecord& doc, std::string_view text) {
  if (!fits_win_ansi(text)) return std::unexpected(std::string("Velmo can only place Latin text this way."));
  constexpr const char* kKey = "helvetica";
  // The text was checked first, so a cached font does not let unsupported characters through. The
  // caller borrows the handle; the cache keeps ownership.
  if (const auto cached = doc.fonts.find(kKey); cached != doc.fonts.end()) return cached->second.get();
  auto font = pdfium::adopt<pdfium::Font>(doc.pdf, doc.pdf->FPDFText_LoadStandardFont(doc.handle(), "Helvetica"));
  if (!font) return std::unexpected(std::string("could not load a font"));
  // Taken before the move below, which leaves the owner without its handle.
  FPDF_FONT handle = font.get();
  doc.fonts.insert_or_assign(kKey, std::move(font));
  return handle;
}

}  // namespace velmo::doc
