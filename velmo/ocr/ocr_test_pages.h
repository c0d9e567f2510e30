// Test pages for OCR: real scanned sheets (a page of text drawn by PDFium and
// put back as one picture, on a page turned any way) and poppler's word boxes
// to check positions against.
#pragma once

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/engine_test_support.h"
#include "velmo/pdf/page_walkers.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::ocr::testing {

namespace fs = std::filesystem;
using pdf::testing::engine;

// One word as pdftotext -bbox gives it: its box in points of the page as shown.
struct PopplerWord {
  std::string text;
  double x0, y0, x1, y1;
};

inline std::vector<PopplerWord> poppler_words(const fs::path& pdf_file) {
  const fs::path out = pdf_file.string() + ".bbox.html";
  const std::string command = "pdftotext -cropbox -bbox '" + pdf_file.string() + "' '" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream in(out);
  std::stringstream html;
  html << in.rdbuf();
  const std::string text = html.str();
  const std::regex word_re(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::vector<PopplerWord> words;
  for (std::sregex_iterator it(text.begin(), text.end(), word_re), end; it != end; ++it)
    words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  return words;
}

inline const PopplerWord* find_word(const std::vector<PopplerWord>& words, const std::string& text) {
  for (const auto& w : words)
    if (w.text == text) return &w;
  return nullptr;
}

// The map from a picture's unit square (u right, v up) onto the page so that
// the picture fills the page as shown, upright whatever the page's rotation.
inline pdf::Matrix picture_on_page(const pdf::PageGeometry& g, double shown_w, double shown_h) {
  const pdf::ViewPoint origin = pdf::from_view(g, 0, shown_h);  // u = 0, v = 0: bottom-left as shown
  const pdf::ViewPoint u = pdf::from_view(g, shown_w, shown_h);
  const pdf::ViewPoint v = pdf::from_view(g, 0, 0);
  return {u.x - origin.x, u.y - origin.y, v.x - origin.x, v.y - origin.y, origin.x, origin.y};
}

// A one-page PDF whose page shows `picture` (BGRx pixels of PDFium) over the
// whole page as shown: media box `box`, /Rotate `quarter_turns` × 90.
inline std::string scanned_page_pdf(const pdfium::Pdfium& pdf, FPDF_BITMAP picture, std::array<float, 4> box,
                                    int quarter_turns) {
  auto made = pdfium::create_document(pdf);
  EXPECT_TRUE(made);
  FPDF_DOCUMENT document = made->get();
  pdfium::Page page = pdfium::adopt<pdfium::Page>(pdf, pdf->FPDFPage_New(document, 0, box[2] - box[0], box[3] - box[1]));
  pdf->FPDFPage_SetMediaBox(page.get(), box[0], box[1], box[2], box[3]);
  pdf->FPDFPage_SetRotation(page.get(), quarter_turns);
  const pdf::PageGeometry g = pdf::page_geometry(pdf, page.get());
  const bool sideways = quarter_turns % 2 == 1;
  const double shown_w = sideways ? g.height() : g.width(), shown_h = sideways ? g.width() : g.height();
  pdfium::PageObject image = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_NewImageObj(document));
  FPDF_PAGE pages[] = {page.get()};
  EXPECT_TRUE(pdf->FPDFImageObj_SetBitmap(pages, 1, image.get(), picture));
  const pdf::Matrix m = picture_on_page(g, shown_w, shown_h);
  EXPECT_TRUE(pdf->FPDFImageObj_SetMatrix(image.get(), m.a, m.b, m.c, m.d, m.e, m.f));
  pdfium::insert_object(pdf, page.get(), std::move(image));
  EXPECT_TRUE(pdf->FPDFPage_GenerateContent(page.get()));
  page.reset();
  auto bytes = pdfium::save_document(pdf, document);
  EXPECT_TRUE(bytes);
  return bytes ? *bytes : std::string();
}

// The first page of an open document drawn at `per_point` pixels a point.
inline pdfium::Bitmap draw_first_page(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, double per_point) {
  pdfium::Page page = *pdfium::load_page(pdf, document, 0);
  const int w = static_cast<int>(pdf->FPDF_GetPageWidthF(page.get()) * per_point);
  const int h = static_cast<int>(pdf->FPDF_GetPageHeightF(page.get()) * per_point);
  pdfium::Bitmap bitmap = *pdfium::create_bitmap(pdf, w, h, FPDFBitmap_BGRx);
  pdf->FPDFBitmap_FillRect(bitmap.get(), 0, 0, w, h, 0xFFFFFFFF);
  pdf->FPDF_RenderPageBitmap(bitmap.get(), page.get(), 0, 0, w, h, 0, 0);
  return bitmap;
}

// Opens `text_pdf`, draws its first page at 300 dpi and writes it back as a
// scanned sheet turned by `quarter_turns`; the path of that file.
inline fs::path scan_of(const fs::path& text_pdf, const std::string& name, std::array<float, 4> box,
                        int quarter_turns) {
  const auto text_doc = static_cast<pdf::DocId>(pdf::testing::open_ok(text_pdf));
  auto bytes = engine().with_doc<std::string>(text_doc, [&](pdf::EngineDoc& d) -> pdf::EngineResult<std::string> {
    pdfium::Bitmap picture = draw_first_page(d.pdf, d.handle(), 300.0 / 72.0);
    return scanned_page_pdf(d.pdf, picture.get(), box, quarter_turns);
  });
  pdf::close_doc(engine(), text_doc);
  EXPECT_TRUE(bytes);
  return pdf::testing::write_file(name, bytes ? *bytes : "");
}

inline std::string saved_copy(pdf::DocId doc) {
  auto bytes = engine().with_doc<std::string>(doc, [](pdf::EngineDoc& d) { return pdfium::save_document(d.pdf, d.handle()); });
  EXPECT_TRUE(bytes);
  return bytes ? *bytes : std::string();
}

}  // namespace velmo::ocr::testing
