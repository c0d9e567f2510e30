// Shared by the redaction tests: one-page files made in code, marks placed
// over words where poppler finds them, and the saved file read back with
// poppler, qpdf and PDFium, which know nothing of how it was made.
#pragma once

#include <regex>

#include "ostrane/edit/edit_model_test_support.h"

namespace ostrane::edit::testing {

using pdf::DocId;
using pdf::DocState;
using pdf::PageUid;
using velmo::pdf::testing::stream_object;

// One page: catalog 1, pages 2, Helvetica 3, the page 4, its content 5, then
// `more` from object 6 on.
struct OnePage {
  std::string content;
  std::string page_extra = "/MediaBox [0 0 595 842]";
  std::string resources_extra;
  std::string fonts = "/F1 3 0 R";
  std::vector<std::string> more;
  std::string catalog_extra;
  std::string trailer_extra;
};

inline std::string one_page_pdf(const OnePage& spec) {
  std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R " + spec.catalog_extra + " >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      fmt::format("<< /Type /Page /Parent 2 0 R {} /Resources << /Font << {} >> {} >> /Contents 5 0 R >>",
                  spec.page_extra, spec.fonts, spec.resources_extra),
      stream_object("", spec.content)};
  objects.insert(objects.end(), spec.more.begin(), spec.more.end());
  return velmo::pdf::testing::pdf_from_objects(objects, spec.trailer_extra);
}

// Where poppler puts a word of page 1, as shown (crop box origin at the top
// left): [x, y, w, h] in points, grown by half a point.
inline std::array<float, 4> word_box(const fs::path& file, const std::string& word, const std::string& password = "") {
  const auto [status, html] = run_command(fmt::format("pdftotext {} -cropbox -bbox -f 1 -l 1 '{}' -",
                                                      password.empty() ? "" : "-upw " + password, file.string()));
  EXPECT_EQ(status, 0);
  const std::regex pattern(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re" + word + "<");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(html, m, pattern)) << word << " not in " << html;
  if (m.empty()) return {};
  const float x0 = std::stof(m[1]), y0 = std::stof(m[2]), x1 = std::stof(m[3]), y1 = std::stof(m[4]);
  return {x0 - 0.5f, y0 - 0.5f, x1 - x0 + 1, y1 - y0 + 1};
}

inline std::string mark_edit(PageUid uid, const std::vector<std::array<float, 4>>& rects, const std::string& label = "null") {
  std::string list;
  for (const auto& r : rects) list += fmt::format("{}[{},{},{},{}]", list.empty() ? "" : ",", r[0], r[1], r[2], r[3]);
  return fmt::format(R"({{"kind":"addRedactions","items":[{{"uid":{},"rects":[{}],"label":{}}}]}})", uid, list, label);
}

inline constexpr std::string_view kApplyBlack = R"({"kind":"applyRedactions","color":[0,0,0],"clean":false})";
inline constexpr std::string_view kApplyClean = R"({"kind":"applyRedactions","color":[0,0,0],"clean":true})";

inline std::string page_text(const fs::path& file, const std::string& password = "") {
  return run_command(fmt::format("pdftotext {} -layout '{}' -", password.empty() ? "" : "-upw " + password,
                                 file.string()))
      .second;
}

inline std::string without_spaces(std::string text) {
  std::erase_if(text, [](unsigned char c) { return std::isspace(c); });
  return text;
}

// Every object and stream of the file, uncompressed, as qpdf writes it.
inline std::string qdf_text(const fs::path& file, const std::string& password = "") {
  const auto [status, text] = run_command(fmt::format("qpdf --qdf --object-streams=disable {} '{}' -",
                                                      password.empty() ? "" : "--password=" + password, file.string()));
  EXPECT_TRUE(status == 0 || status == 3 * 256) << status;
  return text;
}

// "Secret" in any case, as literal text or as the hexadecimal of its bytes.
inline bool holds_secret(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text.find("secret") != std::string::npos || text.find("536563726574") != std::string::npos;
}

struct PageObjects {
  std::vector<std::string> texts;
  std::vector<std::vector<float>> path_xs;  // each path's points' x on the page
  std::vector<std::array<unsigned, 3>> path_fills;
  int images = 0;
  int annots = 0;
};

inline PageObjects page_objects(const fs::path& file, const std::optional<std::string>& password = std::nullopt) {
  const auto& pdf = test_pdfium();
  auto doc = velmo::pdfium::load_document(pdf, read_file(file), password);
  EXPECT_TRUE(doc);
  PageObjects out;
  if (!doc) return out;
  auto page = velmo::pdfium::load_page(pdf, doc->get(), 0);
  EXPECT_TRUE(page);
  auto text_page = velmo::pdfium::adopt<velmo::pdfium::TextPage>(pdf, pdf->FPDFText_LoadPage(page->get()));
  out.annots = pdf->FPDFPage_GetAnnotCount(page->get());
  for (int i = 0, n = pdf->FPDFPage_CountObjects(page->get()); i < n; ++i) {
    FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page->get(), i);
    switch (pdf->FPDFPageObj_GetType(object)) {
      case FPDF_PAGEOBJ_TEXT: {
        std::u16string buffer(256, u'\0');
        const unsigned long size = pdf->FPDFTextObj_GetText(object, text_page.get(),
                                                            reinterpret_cast<FPDF_WCHAR*>(buffer.data()), 512);
        std::string text;
        for (std::size_t k = 0; k + 1 < size / 2; ++k) text += static_cast<char>(buffer[k]);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        out.texts.push_back(text);
        break;
      }
      case FPDF_PAGEOBJ_PATH: {
        FS_MATRIX m{};
        pdf->FPDFPageObj_GetMatrix(object, &m);
        std::vector<float> xs;
        for (int k = 0, n = pdf->FPDFPath_CountSegments(object); k < n; ++k) {
          float x = 0, y = 0;
          if (pdf->FPDFPathSegment_GetPoint(pdf->FPDFPath_GetPathSegment(object, k), &x, &y))
            xs.push_back(m.a * x + m.c * y + m.e);
        }
        unsigned red = 0, green = 0, blue = 0, alpha = 0;
        pdf->FPDFPageObj_GetFillColor(object, &red, &green, &blue, &alpha);
        out.path_xs.push_back(std::move(xs));
        out.path_fills.push_back({red, green, blue});
        break;
      }
      case FPDF_PAGEOBJ_IMAGE: ++out.images; break;
      default: break;
    }
  }
  return out;
}

// Applies the marks and saves to `out`: the redaction and the check of the
// written file both found nothing left. None when a step failed.
inline std::optional<DocState> apply_and_save_clean(LocalEngine& e, DocId doc, std::string_view apply, const fs::path& out) {
  const DocState applied = edit_ok(e, doc, apply);
  if (!applied.redaction) {
    ADD_FAILURE() << "no redaction report";
    return std::nullopt;
  }
  EXPECT_EQ(applied.redaction->traces, 0u);
  auto saved = e.save(doc, out);
  if (!saved || !saved->redaction || !saved->redaction->file) {
    ADD_FAILURE() << (saved ? "the save checked nothing" : saved.error());
    return std::nullopt;
  }
  EXPECT_EQ(saved->redaction->file->traces, 0u);
  EXPECT_FALSE(saved->redaction->file->error) << *saved->redaction->file->error;
  return *saved;
}

inline nlohmann::ordered_json marks_of(LocalEngine& e, DocId doc) {
  auto marks = e.call<pdf::Json>([&](pdf::Reply<pdf::Json> r) { return pdf::request::RedactionMarks{doc, std::move(r)}; });
  EXPECT_TRUE(marks) << (marks ? "" : marks.error());
  return marks ? *marks : nlohmann::ordered_json();
}

}  // namespace ostrane::edit::testing
