/*
 * Writes a short text into a page's content stream, centred in a box and upright as the page is
 * displayed. draw_redaction_label takes the box into view space with the page's view transform,
 * chooses size and colour there, and maps the finished text object back with the inverse of the
 * same transform. The font comes from a TextFontCache, which owns it and lends out the handle. A
 * label that cannot be made to fit counts as success with nothing drawn; an error means that the
 * font, page, transform or text object could not be had.
 */
#include "velmo/doc/redact/redaction_label.h"

#include <algorithm>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/utf8.h"

namespace velmo::doc::redact {

namespace {

// Serves twice: as the floor of the first size, and as the cutoff below which a shrunken label is
// left out.
constexpr float kMinLabelSize = 3;
constexpr float kMaxLabelSize = 11;

struct Bounds {
  float left = 0, bottom = 0, right = 0, top = 0;
  float width() const { return right - left; }
};

// A text object of the label at `size`, with its bounds; none when PDFium
// refuses.
pdfium::PageObject make_label(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_FONT font, float size,
                              std::string_view label, Bounds& bounds) {
  auto object = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_CreateTextObj(document, font, size));
  if (!object) return {};
  const pdfium::WideString wide(label);
  pdf->FPDFText_SetText(object.get(), wide.get());
  // Without bounds the text counts as zero wide and is centred by its own origin.
  if (!pdf->FPDFPageObj_GetBounds(object.get(), &bounds.left, &bounds.bottom, &bounds.right, &bounds.top)) bounds = {};
  return object;
}

}  // namespace


std::expected<FPDF_FONT, std::string> TextFontCache::load_text_font(FPDF_DOCUMENT document, std::string_view text) {
  // Tested before the cache lookup, because a cached font would otherwise be returned for text it
  // cannot draw.
  if (!fits_win_ansi(text)) return std::unexpected(std::string(kLatinOnly));
  if (auto it = fonts_.find("helvetica"); it != fonts_.end()) return it->second.get();
  auto font = pdfium::adopt<pdfium::Font>(*pdf_, (*pdf_)->FPDFText_LoadStandardFont(document, "Helvetica"));
  if (!font) return std::unexpected(std::string("could not load a font"));
  // Read before the move empties `font`. The caller borrows this handle and must not use it after
  // the cache is gone.
  FPDF_FONT handle = font.get();
  fonts_.emplace("helvetica", std::move(font));
  return handle;
}

// A height of 10 gives 5.5; 40 gives 22, cut to 11; 4 gives 2.2, raised to 3.
float label_font_size(float box_height) { return std::clamp(0.55f * box_height, kMinLabelSize, kMaxLabelSize); }

// Red is the lowest byte, blue the third. The weighted brightness decides: pure red gives about 76
// and so white text, while a grey of 128 reaches the threshold and gets black.
unsigned label_grey(std::uint32_t colour) {
  const float r = static_cast<float>(colour & 0xFF), g = static_cast<float>((colour >> 8) & 0xFF),
              b = static_cast<float>((colour >> 16) & 0xFF);
  return 0.299f * r + 0.587f * g + 0.114f * b >= 128 ? 0 : 255;
}

std::expected<void, std::string> draw_redaction_label(pdf::DocumentRecord& doc, TextFontCache& fonts, std::uint32_t uid,
                                                      const std::array<float, 4>& box, std::string_view label,
                                                      std::uint32_t colour) {
  const pdfium::Pdfium& pdf = doc.pdf;
  auto font = fonts.load_text_font(doc.handle(), label);
  if (!font) return std::unexpected(font.error());
  // The entry's position in doc.pages, not its uid, is the page index PDFium needs.
  auto entry = std::find_if(doc.pages.begin(), doc.pages.end(), [&](const pdf::PageEntry& p) { return p.uid == uid; });
  if (entry == doc.pages.end()) return std::unexpected(std::string(pdf::kPageNotFound));
  auto page = pdfium::load_page(pdf, doc.handle(), static_cast<int>(entry - doc.pages.begin()));
  if (!page) return std::unexpected(page.error());
  auto t = pdf::page_view_transform(doc, page->get());
  if (!t) return std::unexpected(t.error());

  const float x0 = std::min(box[0], box[2]), x1 = std::max(box[0], box[2]);
  const float y0 = std::min(box[1], box[3]), y1 = std::max(box[1], box[3]);
  float left = 0, top = 0, right = 0, bottom = 0;
  bool first = true;
  // A rotated page swaps or mirrors the corners, so the displayed box is the extent of all four.
  // At a quarter turn a 100 by 20 box becomes 20 wide and 100 high. View y grows downwards, so top
  // is the smaller value.
  for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
    const float vx = t->origin[0] + x * t->x_axis[0] + y * t->y_axis[0];
    const float vy = t->origin[1] + x * t->x_axis[1] + y * t->y_axis[1];
    left = first ? vx : std::min(left, vx);
    right = first ? vx : std::max(right, vx);
    top = first ? vy : std::min(top, vy);
    bottom = first ? vy : std::max(bottom, vy);
    first = false;
  }
  const float W = right - left, H = bottom - top;
  const unsigned grey = label_grey(colour);
  const float room = W - 3;

  float size = label_font_size(H);
  Bounds bounds;
  pdfium::PageObject text = make_label(pdf, doc.handle(), *font, size, label, bounds);
  if (!text) return std::unexpected(std::string("PDFium could not create the label"));
  // Width grows in step with size: at size 11, a text 120 wide with room for 60 is tried again at
  // 5.5. The 0.01 keeps a zero width from dividing by zero, and the new object is measured again
  // before it is accepted.
  if (bounds.width() > room) {
    text.reset();
    size = size * room / std::max(bounds.width(), 0.01f);
    if (size < kMinLabelSize) return {};
    text = make_label(pdf, doc.handle(), *font, size, label, bounds);
    if (!text) return std::unexpected(std::string("PDFium could not create the label"));
    if (bounds.width() > room) return {};
  }

  // P: displayed point to page space.
  const double a = t->x_axis[0], b = t->x_axis[1], c = t->y_axis[0], d = t->y_axis[1];
  const double e = t->origin[0], f = t->origin[1];
  // P solves the 2 by 2 system of the view transform by its determinant, after taking off the
  // origin.
  const double det = a * d - b * c;
  auto P = [&](double X, double Y) {
    return std::pair{(d * (X - e) - c * (Y - f)) / det, (-b * (X - e) + a * (Y - f)) / det};
  };
  // Differences of mapped points drop the origin and leave only directions: one unit right on
  // screen, and one unit up, which is -1 in view y.
  const auto [p0x, p0y] = P(0, 0);
  const auto [pxx, pxy] = P(1, 0);
  const auto [pyx, pyy] = P(0, -1);
  pdf->FPDFPageObj_Transform(text.get(), pxx - p0x, pxy - p0y, pyx - p0x, pyy - p0y, 0, 0);
  // The bounds were measured before any transform, with y upwards, hence minus in x and plus in y.
  // The turn has to come first and the move second, or the offset would be turned as well.
  const auto [ex, ey] = P(left + W / 2 - (bounds.left + bounds.right) / 2, top + H / 2 + (bounds.bottom + bounds.top) / 2);
  pdf->FPDFPageObj_Transform(text.get(), 1, 0, 0, 1, ex, ey);
  pdf->FPDFPageObj_SetFillColor(text.get(), grey, grey, grey, 255);
  pdfium::insert_object(pdf, page->get(), std::move(text));
  // Inserting changes only the loaded page; this writes it into the content stream, so it must run
  // before the page is closed.
  pdf->FPDFPage_GenerateContent(page->get());
  page->reset();
  pdf::refresh_page_sizes(doc, {uid});
  return {};
}

}  // namespace velmo::doc::redact
