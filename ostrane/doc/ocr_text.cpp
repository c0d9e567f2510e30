// The invisible text layer: every recognised word becomes a text object in
// render mode 3 over its box as displayed, so the page can be searched and
// its text selected while it looks exactly as before.
#include "ostrane/doc/recognised_text.h"
#include "ostrane/session/page_helpers.h"
#include "velmo/doc/ocr_text_layer.h"
#include "velmo/doc/pdfium_routines.h"

namespace ostrane::doc {
namespace {

namespace pdfium = velmo::pdfium;
// All fonts are found before the page is loaded, so a word whose font cannot be loaded fails while
// the old text layer is still in place.
std::expected<void, std::string> write_page_layer(pdf::DocSession& session, const velmo::edit::OcrPage& page) {
  std::vector<FPDF_FONT> fonts;
  for (const velmo::edit::OcrWord& word : page.words) {
    auto font = load_text_font(session, word.text);
    if (!font) return std::unexpected(font.error());
    fonts.push_back(*font);
  }
  auto loaded = load_page_by_uid(session, page.uid);
  if (!loaded) return std::unexpected(loaded.error());
  const pdfium::Pdfium& pdf = session.pdf;
  const velmo::pdf::Matrix to_page = view_to_page(loaded->view);

  velmo::doc::remove_invisible_text(pdf, loaded->get());
  // fonts[i] was chosen for page.words[i], so this list has to keep the same words in the same
  // order.
  const std::vector<velmo::edit::OcrWord> words = velmo::doc::words_kept_apart(page.words);
  for (std::size_t i = 0; i < words.size(); ++i) {
    // A skipped word still uses up its index, which keeps the later words matched to their fonts.
    if (!velmo::doc::wants_a_text_object(words[i])) continue;
    if (!velmo::doc::place_invisible_word(pdf, session.handle(), loaded->get(), fonts[i], words[i], to_page))
      return std::unexpected(std::string(kCouldNotCreateText));
  }
  // PDFium holds object changes in memory until the content is generated, so this runs once, after
  // the last word.
  if (!pdf->FPDFPage_GenerateContent(loaded->get()))
    return std::unexpected(std::string("PDFium could not write the page's content"));
  loaded->page.reset();
  touch_pages(session, {page.uid});
  return {};
}

}  // namespace

// Three points fix an affine map: the origin gives the shift, and the steps to (1,0) and (0,1)
// give the rest. If (0,0) goes to (0,800), (1,0) to (1,800) and (0,1) to (0,799), the matrix is
// {1, 0, 0, -1, 0, 800}.
velmo::pdf::Matrix view_to_page(const velmo::pdf::PageViewTransform& view) {
  const auto o = velmo::doc::to_page(view, 0, 0), x = velmo::doc::to_page(view, 1, 0),
             y = velmo::doc::to_page(view, 0, 1);
  return {x.x - o.x, x.y - o.y, y.x - o.x, y.y - o.y, o.x, o.y};
}

OpResult add_ocr_text(pdf::DocSession& session, const pdf::op::AddOcrText& ocr) {
  for (const velmo::edit::OcrPage& page : ocr.pages) {
    // A page without words is passed over, so invisible text it already has stays.
    if (page.words.empty()) continue;
    if (auto written = write_page_layer(session, page); !written) return std::unexpected(written.error());
  }
  return pdf::no_op();
}

}  // namespace ostrane::doc
