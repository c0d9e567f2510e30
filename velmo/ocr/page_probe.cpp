/*
 * Finds a page by its uid, loads it, grades its text layer and draws it as the BGRA picture that
 * OCR will read. The text is graded before drawing because the grade decides whether the page's
 * text objects are switched to invisible for the render. The walk over the page objects records
 * each text object with its mode, which lets that switch be undone afterwards. The loaded page is
 * thus changed and put back within one call, so nothing else may draw or read it meanwhile.
 */
#include "velmo/ocr/page_probe.h"

#include <algorithm>
#include <cmath>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/page_text.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/text/utf8.h"

namespace velmo::ocr {
namespace {

// PDF sizes are in points, 72 to the inch: a page 612 points wide becomes 2550 pixels.
constexpr double kOcrPixelsPerPoint = 300.0 / 72.0;
constexpr std::uint32_t kNarrowestPicture = 16;

// Tab to carriage return (0x09 to 0x0D) and 0x85 are left out because they are white space, not
// damage.
bool is_bad_char(char32_t c) {
  return c == 0xFFFD || c <= 0x08 || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F && c != 0x85);
}

// `index` is written only when the uid is found. The position in `doc.pages` doubles as the PDF
// page index, so that list must stay in the same order as the document's pages.
std::expected<pdfium::Page, std::string> load_page_with_uid(pdf::EngineDoc& doc, std::uint32_t uid, int& index) {
  auto entry = std::find_if(doc.pages.begin(), doc.pages.end(), [uid](const pdf::PageEntry& p) { return p.uid == uid; });
  if (entry == doc.pages.end()) return std::unexpected(std::string(pdf::kPageNotFound));
  index = static_cast<int>(entry - doc.pages.begin());
  return pdfium::load_page(doc.pdf, doc.handle(), index);
}

// PDFium's B, G, R, unused rows become B, G, R, 255 with no gap between rows.
BgraPicture bgra_of(const pdfium::Pdfium& pdf, FPDF_BITMAP bitmap, std::uint32_t width, std::uint32_t height) {
  BgraPicture out{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
  const auto* source = static_cast<const std::uint8_t*>(pdf->FPDFBitmap_GetBuffer(bitmap));
  // A row in the bitmap may be longer than width × 4 bytes, so each source row starts at a
  // multiple of the stride while the output rows are packed.
  const int stride = pdf->FPDFBitmap_GetStride(bitmap);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* s = source + static_cast<std::size_t>(stride) * y;
    std::uint8_t* d = out.pixels.data() + std::size_t{width} * 4 * y;
    for (std::uint32_t x = 0; x < width; ++x, s += 4, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      d[3] = 255;
    }
  }
  return out;
}

std::expected<BgraPicture, std::string> render_for_ocr(const pdfium::Pdfium& pdf, FPDF_PAGE page, std::uint32_t width,
                                                       std::uint32_t height) {
  auto bitmap = pdfium::create_bitmap(pdf, static_cast<int>(width), static_cast<int>(height), FPDFBitmap_BGRx);
  if (!bitmap) return std::unexpected(bitmap.error());
  // Rendering paints only what the page itself draws, so the white background has to be laid down
  // first.
  pdf->FPDFBitmap_FillRect(bitmap->get(), 0, 0, static_cast<int>(width), static_cast<int>(height), 0xFFFFFFFF);
  pdf->FPDF_RenderPageBitmap(bitmap->get(), page, 0, 0, static_cast<int>(width), static_cast<int>(height), 0, 0);
  // `bgra_of` reads through this pointer without testing it, so a missing buffer has to end here.
  if (!pdf->FPDFBitmap_GetBuffer(bitmap->get())) return std::unexpected(std::string("render failed"));
  return bgra_of(pdf, bitmap->get(), width, height);
}

}  // namespace

// Form objects are counted and then walked recursively into the same tally, so text nested inside
// them is also hidden and restored by `probe_loaded_page`. The render mode is stored now, while it
// is still the page's own.
void classify_page_object(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, PageObjectTally& tally) {
  switch (pdf->FPDFPageObj_GetType(object)) {
    case FPDF_PAGEOBJ_TEXT: tally.texts.emplace_back(object, pdf->FPDFTextObj_GetTextRenderMode(object)); break;
    case FPDF_PAGEOBJ_PATH: ++tally.paths; break;
    case FPDF_PAGEOBJ_IMAGE: ++tally.pictures; break;
    case FPDF_PAGEOBJ_FORM: {
      ++tally.forms;
      const int count = pdf->FPDFFormObj_CountObjects(object);
      for (int i = 0; i < count; ++i)
        if (FPDF_PAGEOBJECT inner = pdf->FPDFFormObj_GetObject(object, static_cast<unsigned long>(i)))
          classify_page_object(pdf, inner, tally);
      break;
    }
    default: break;
  }
}

// White space is skipped before either count, so `bad` can't exceed `non_white`. With 8 counted
// characters, 1 bad one gives 4 < 8 and the layer is sound; 2 give 8 < 8 and it is not.
TextLayerQuality text_layer_quality(std::string_view text) {
  TextLayerQuality quality;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = text::next_code_point_or_replacement(text, pos);
    if (text::is_unicode_white_space(c)) continue;
    ++quality.non_white;
    if (is_bad_char(c)) ++quality.bad;
  }
  return quality;
}

std::uint32_t ocr_picture_width(float w, float h, std::uint32_t max_side) {
  // The tiny floor keeps the division below defined for a page of zero size.
  const double longer = std::max({double{w}, double{h}, 1e-6});
  // With `max_side` 1000, a 612 × 792 page would need 3300 pixels down, so it gets 1000 / 792
  // pixels per point and a width of 773.
  const double per_point = max_side >= longer * kOcrPixelsPerPoint ? kOcrPixelsPerPoint : max_side / longer;
  const double width = std::round(per_point * w);
  return static_cast<std::uint32_t>(std::clamp(width, double{kNarrowestPicture}, 1e9));
}

std::uint32_t ocr_picture_height(std::uint32_t width, float w, float h, std::uint32_t max_side) {
  // Following the rounded width can overshoot by one pixel (a 24 × 36 in
  // sheet gives 2667 × 4000.5), which the engine would refuse.
  const double height = std::round(double{width} * h / std::max(double{w}, 1e-6));
  // A very narrow page can lose its proportions here: 1 × 1000 points with `max_side` 4000 is
  // widened from 4 to 16 pixels, asks for 16000 down and is held to 4000. The inner maximum keeps
  // the clamp's upper bound from falling below its lower one.
  return static_cast<std::uint32_t>(std::clamp(height, 1.0, double{std::max(max_side, 1u)}));
}

std::expected<OcrPagePicture, std::string> probe_loaded_page(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                             FPDF_PAGE page, std::size_t index, float w, float h,
                                                             std::uint32_t max_side) {
  // A page whose text cannot be read counts as having no text layer.
  const std::string text = pdf::page_plain_text(pdf, document, static_cast<std::uint64_t>(index)).value_or("");
  const TextLayerQuality quality = text_layer_quality(text);

  const std::uint32_t width = ocr_picture_width(w, h, max_side);
  const auto height = ocr_picture_height(width, w, h, max_side);

  PageObjectTally tally;
  const int count = pdf->FPDFPage_CountObjects(page);
  for (int i = 0; i < count; ++i)
    if (FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page, i)) classify_page_object(pdf, object, tally);

  const bool hide_text = quality.sound();
  if (hide_text)
    for (const auto& [object, mode] : tally.texts)
      pdf->FPDFTextObj_SetTextRenderMode(object, FPDF_TEXTRENDERMODE_INVISIBLE);
  auto picture = render_for_ocr(pdf, page, width, height);
  // The modes go back before the render result is looked at, so a failed render also leaves the
  // page as it was.
  if (hide_text)
    for (const auto& [object, mode] : tally.texts) pdf->FPDFTextObj_SetTextRenderMode(object, mode);
  if (!picture) return std::unexpected(picture.error());

  OcrPagePicture out;
  out.picture = std::move(*picture);
  out.text_chars = quality.non_white;
  // Taken from the final width, not from the 300 dpi factor, because rounding, `max_side` and the
  // 16 pixel minimum all change the real ratio. Callers divide pixel positions by it to get
  // points.
  out.scale = static_cast<float>(double{width} / std::max(double{w}, 1e-6));
  out.busy = tally.busy();
  return out;
}

std::expected<OcrPagePicture, std::string> probe_text_layer(pdf::EngineDoc& doc, std::uint32_t uid,
                                                            std::uint32_t max_side) {
  int index = 0;
  auto page = load_page_with_uid(doc, uid, index);
  if (!page) return std::unexpected(page.error());
  const pdf::PageEntry& entry = doc.pages[static_cast<std::size_t>(index)];
  return probe_loaded_page(doc.pdf, doc.handle(), page->get(), static_cast<std::size_t>(index), entry.w, entry.h,
                           max_side);
}

}  // namespace velmo::ocr
