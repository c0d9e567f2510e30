#include "velmo/doc/ocr_text_layer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "velmo/ocr/float_order.h"
#include "velmo/ocr/font_file.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/page_walkers.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/utf8.h"

namespace velmo::doc {
namespace {

constexpr float kSmallestWordSide = 0.5f;
constexpr double kBaselineDepth = 0.8;  // of the word's height, from its top
constexpr double kLeastNaturalWidth = 0.01;
constexpr double kNarrowest = 0.2, kWidest = 5.0;
// Of the taller word's height: text readers start a new word after a gap of
// a tenth of the font size (the word's height here) between the glyphs'
// advances, and the stretched side bearings of the letters either side take
// up to about a quarter more of a gap between their inked boxes.
constexpr float kWordGap = 0.4f;

// The two fonts of a text layer, each loaded at most once per call.
class LayerFonts {
 public:
  explicit LayerFonts(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document) : pdf_(pdf), document_(document) {}

  // Helvetica for WinAnsi text, else the Unicode font; null when the word
  // gets no font.
  std::expected<FPDF_FONT, std::string> for_word(std::string_view text) {
    if (fits_win_ansi(text)) return standard();
    return unicode();
  }

 private:
  std::expected<FPDF_FONT, std::string> standard() {
    if (!helvetica_) {
      helvetica_ = pdfium::adopt<pdfium::Font>(pdf_, pdf_->FPDFText_LoadStandardFont(document_, "Helvetica"));
      if (!*helvetica_) return std::unexpected(std::string("PDFium could not load Helvetica"));
    }
    return helvetica_->get();
  }

  FPDF_FONT unicode() {
    if (!unicode_) unicode_ = load_unicode_font();
    return unicode_->get();
  }

  pdfium::Font load_unicode_font() {
    for (const char* family : {"Arial", "Segoe UI"}) {
      auto file = ocr::font_file_for(family);
      if (!file) continue;
      std::ifstream in(*file, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (!in.good() && !in.eof()) continue;
      if (bytes.empty()) continue;
      // A file the licence keeps out gives no font at all, not the next one.
      if (!ocr::embedding_allowed(bytes)) return pdfium::Font(nullptr, pdfium::Font::deleter_type(pdf_.api()));
      return pdfium::adopt<pdfium::Font>(
          pdf_, pdf_->FPDFText_LoadFont(document_, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        static_cast<std::uint32_t>(bytes.size()), FPDF_FONT_TRUETYPE, 1));
    }
    return pdfium::Font(nullptr, pdfium::Font::deleter_type(pdf_.api()));
  }

  const pdfium::Pdfium& pdf_;
  FPDF_DOCUMENT document_;
  std::optional<pdfium::Font> helvetica_;
  std::optional<pdfium::Font> unicode_;
};

// View space to page space as a matrix.
pdf::Matrix view_to_page(const pdf::PageGeometry& g) {
  const pdf::ViewPoint o = pdf::from_view(g, 0, 0), x = pdf::from_view(g, 1, 0), y = pdf::from_view(g, 0, 1);
  return {x.x - o.x, x.y - o.y, y.x - o.x, y.y - o.y, o.x, o.y};
}

std::expected<void, std::string> add_page_words(pdf::EngineDoc& doc, LayerFonts& fonts, const edit::OcrPage& page) {
  const pdfium::Pdfium& pdf = doc.pdf;
  std::vector<FPDF_FONT> word_fonts;
  for (const edit::OcrWord& word : page.words) {
    auto font = fonts.for_word(word.text);
    if (!font) return std::unexpected(font.error());
    word_fonts.push_back(*font);
  }
  auto entry = std::find_if(doc.pages.begin(), doc.pages.end(), [&](const pdf::PageEntry& p) { return p.uid == page.uid; });
  if (entry == doc.pages.end()) return std::unexpected(std::string(pdf::kPageNotFound));
  // The viewer's kept page would otherwise go on showing the old content.
  doc.rendered_page.clear();
  auto loaded = pdfium::load_page(pdf, doc.handle(), static_cast<int>(entry - doc.pages.begin()));
  if (!loaded) return std::unexpected(loaded.error());
  const pdf::Matrix to_page = view_to_page(pdf::page_geometry(pdf, loaded->get()));

  remove_invisible_text(pdf, loaded->get());
  const std::vector<edit::OcrWord> words = words_kept_apart(page.words);
  for (std::size_t i = 0; i < words.size(); ++i)
    if (word_fonts[i] && wants_a_text_object(words[i]))
      (void)place_invisible_word(pdf, doc.handle(), loaded->get(), word_fonts[i], words[i], to_page);
  if (!pdf->FPDFPage_GenerateContent(loaded->get()))
    return std::unexpected(std::string("PDFium could not write the page's content"));
  loaded->reset();
  pdf::refresh_page_sizes(doc, {page.uid});
  return {};
}

// More than half of the shorter box's height lies in the other's rows.
bool on_one_line(const edit::OcrWord& a, const edit::OcrWord& b) {
  const float overlap = std::min(a.rect[1] + a.rect[3], b.rect[1] + b.rect[3]) - std::max(a.rect[1], b.rect[1]);
  return overlap > 0.5f * std::min(a.rect[3], b.rect[3]);
}

// The word that follows `i` on its line: the nearest start at or after its own.
std::optional<std::size_t> next_on_line(const std::vector<edit::OcrWord>& words, std::size_t i) {
  std::optional<std::size_t> next;
  const float x = words[i].rect[0];
  for (std::size_t j = 0; j < words.size(); ++j) {
    const float start = words[j].rect[0];
    const bool after = start > x || (start == x && j > i);
    if (j == i || !after || !on_one_line(words[i], words[j])) continue;
    if (!next || start < words[*next].rect[0]) next = j;
  }
  return next;
}

}  // namespace

std::vector<edit::OcrWord> words_kept_apart(std::vector<edit::OcrWord> words) {
  const std::vector<edit::OcrWord> seen = words;
  std::vector<float> ends(words.size()), starts(words.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    starts[i] = seen[i].rect[0];
    ends[i] = seen[i].rect[0] + seen[i].rect[2];
  }
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const auto j = next_on_line(seen, i);
    if (!j) continue;
    const auto& a = seen[i].rect;
    const auto& b = seen[*j].rect;
    const float missing = kWordGap * std::max(a[3], b[3]) - (b[0] - (a[0] + a[2]));
    if (!(missing > 0)) continue;
    ends[i] = std::min(ends[i], std::max(a[0] + a[2] - missing / 2, a[0] + a[2] / 2));
    starts[*j] = std::max(starts[*j], std::min(b[0] + missing / 2, b[0] + b[2] / 2));
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i].rect[0] = starts[i];
    words[i].rect[2] = std::max(ends[i] - starts[i], 0.0f);
  }
  return words;
}

void remove_invisible_text(const pdfium::Pdfium& pdf, FPDF_PAGE page) {
  for (int i = pdf->FPDFPage_CountObjects(page) - 1; i >= 0; --i) {
    FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page, i);
    if (!object || pdf->FPDFPageObj_GetType(object) != FPDF_PAGEOBJ_TEXT) continue;
    if (pdf->FPDFTextObj_GetTextRenderMode(object) != FPDF_TEXTRENDERMODE_INVISIBLE) continue;
    if (pdf->FPDFPage_RemoveObject(page, object)) pdf->FPDFPageObj_Destroy(object);
  }
}

bool place_invisible_word(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_FONT font,
                          const edit::OcrWord& word, const pdf::Matrix& to_page) {
  const auto [x, y, w, h] = word.rect;
  pdfium::PageObject object = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_CreateTextObj(document, font, h));
  if (!object) return false;
  const pdfium::WideString text(word.text);
  if (!pdf->FPDFText_SetText(object.get(), text.get())) return true;
  pdf->FPDFTextObj_SetTextRenderMode(object.get(), FPDF_TEXTRENDERMODE_INVISIBLE);
  pdf->FPDFPageObj_SetFillColor(object.get(), 0, 0, 0, 255);

  float left = 0, bottom = 0, right = 0, top = 0;
  const bool measured = pdf->FPDFPageObj_GetBounds(object.get(), &left, &bottom, &right, &top);
  const double natural = measured ? double{right} - left : 0;
  const double stretch = natural > kLeastNaturalWidth ? std::clamp(w / natural, kNarrowest, kWidest) : 1.0;
  const double origin_x = x - (measured ? left : 0) * stretch, origin_y = y + kBaselineDepth * h;
  // Text space to the displayed page: stretched along x, up on the page; then
  // on to page space, so the words follow the page's rotation.
  const pdf::Matrix displayed{stretch, 0, 0, -1, origin_x, origin_y};
  const pdf::Matrix m = pdf::followed_by(displayed, to_page);
  pdf->FPDFPageObj_Transform(object.get(), m.a, m.b, m.c, m.d, m.e, m.f);
  pdfium::insert_object(pdf, page, std::move(object));
  return true;
}

bool wants_a_text_object(const edit::OcrWord& word) {
  return word.rect[2] > kSmallestWordSide && word.rect[3] > kSmallestWordSide &&
         !text::trim_unicode_white_space(word.text).empty();
}

std::expected<void, std::string> write_ocr_text_layer(pdf::EngineDoc& doc, const std::vector<edit::OcrPage>& pages) {
  LayerFonts fonts(doc.pdf, doc.handle());
  for (const edit::OcrPage& page : pages) {
    if (page.words.empty()) continue;
    if (auto added = add_page_words(doc, fonts, page); !added) return added;
  }
  return {};
}

std::array<double, 4> display_rect_to_page(const std::array<float, 4>& rect, const pdf::PageGeometry& geometry) {
  const double x = rect[0], y = rect[1], w = rect[2], h = rect[3];
  const pdf::ViewPoint corners[] = {pdf::from_view(geometry, x, y), pdf::from_view(geometry, x + w, y),
                                    pdf::from_view(geometry, x, y + h), pdf::from_view(geometry, x + w, y + h)};
  std::array<double, 4> box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const pdf::ViewPoint& p : corners) {
    box[0] = std::min(box[0], p.x);
    box[1] = std::min(box[1], p.y);
    box[2] = std::max(box[2], p.x);
    box[3] = std::max(box[3], p.y);
  }
  return box;
}

std::vector<float> consecutive_gaps(const std::vector<float>& values) {
  std::vector<float> gaps;
  for (std::size_t i = 1; i < values.size(); ++i) gaps.push_back(values[i] - values[i - 1]);
  return gaps;
}

void sort_f32(std::vector<float>& values) { ocr::sort_by_f32_key(values); }

}  // namespace velmo::doc
