// The pages of content that redaction must keep as it was, for the tests of
// both programs: one word to mark beside an inline picture, a shading, a
// second line in a Type 3 font, a form with its own resources, a clipping
// path, a page of several content streams and lines whose word spaces and
// marked content other readers rely on. The saved file is judged by poppler
// alone: its words, its pictures and its pixels outside the mark.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "velmo/pdf/command_output.h"
#include "velmo/pdf/pdf_from_objects.h"

namespace velmo::doc::redact::testing {

inline constexpr float kCasePageHeight = 842;

struct KeptContentCase {
  std::string name;                  // the file's stem
  std::vector<std::string> streams;  // the page's content streams
  std::string resources;             // the page's, besides its fonts
  std::string fonts;                 // besides /F1 (Helvetica, object 3)
  std::vector<std::string> objects;  // numbered from 6 on
  std::string word;                  // the word marked
};

inline std::string case_stream(const std::string& dict, const std::string& data) {
  return fmt::format("<< {} /Length {} >>\nstream\n{}\nendstream", dict, data.size() + 1, data);
}

// 1 catalog, 2 pages, 3 Helvetica, 4 the page, 5 `annot` (the mark where the
// file carries it, else nothing), the case's objects, then its streams.
inline std::string case_pdf(const KeptContentCase& c, const std::string& annot = "null") {
  std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "", annot};
  objects.insert(objects.end(), c.objects.begin(), c.objects.end());
  std::string contents;
  for (const std::string& s : c.streams) {
    contents += fmt::format("{} 0 R ", objects.size() + 1);
    objects.push_back(case_stream("", s));
  }
  objects[3] = fmt::format(
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R {} >> {} >> "
      "/Contents [{}] {} >>",
      c.fonts, c.resources, contents,
      annot == "null" ? "" : "/Annots [5 0 R]");
  pdf::testing::PdfObjectWriter writer;
  for (const std::string& o : objects) writer.add(o);
  return std::move(writer).finish(1);
}

inline std::vector<KeptContentCase> kept_content_cases() {
  const std::string pixels = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9fa0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8e9eaebecedeeeff0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
  return {
      {"inline-image",
       {"BT /F1 24 Tf 72 700 Td (Test) Tj ET q 64 0 0 64 200 690 cm BI /W 16 /H 16 /CS /G /BPC 8 /F /AHx ID " +
        pixels + "> EI Q"},
       "", "", {}, "Test"},
      {"shading",
       {"q 300 600 200 150 re W n /Sh1 sh Q BT /F1 24 Tf 72 700 Td (Secret word) Tj ET"},
       "/Shading << /Sh1 6 0 R >>", "",
       {"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [300 0 500 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"},
       "Secret"},
      {"type3",
       {"BT /T3 20 Tf 72 700 Td (AB) Tj ET BT /T3 20 Tf 72 650 Td (BA) Tj ET"},
       "", "/T3 6 0 R",
       {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /A 7 0 R /B 8 0 R >> /Encoding << /Type /Encoding /Differences [65 /A /B] >> "
        "/FirstChar 65 /LastChar 66 /Widths [1000 1000] /Resources << >> >>",
        case_stream("", "1000 0 0 0 900 900 d1 0 0 900 900 re f"),
        case_stream("", "1000 0 0 0 900 900 d1 0 0 450 900 re f")},
       "AB"},
      {"form",
       {"BT /F1 24 Tf 72 700 Td (Secret word) Tj ET q 1 0 0 1 72 500 cm /Fm1 Do Q"},
       "/XObject << /Fm1 6 0 R >>", "",
       {case_stream("/Type /XObject /Subtype /Form /BBox [0 0 300 50] /Resources << /Font << /F9 7 0 R >> >>",
                    "0 0.5 0 rg BT /F9 20 Tf 0 10 Td (Inside form) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"},
       "Secret"},
      {"clip",
       {"q 60 690 300 40 re W n 0.9 0.9 1 rg 0 0 595 842 re f 0 g BT /F1 24 Tf 72 700 Td (Secret word) Tj ET Q "
        "0 0 1 rg 60 600 100 50 re f"},
       "", "", {}, "Secret"},
      {"streams",
       {"q 0 0 1 rg BT /F1 24 Tf 72 700 Td", "(Secret word) Tj ET", "Q BT /F1 24 Tf 72 600 Td (Other line) Tj ET"},
       "", "", {}, "Secret"},
      {"spacing",
       {"BT /F1 24 Tf 72 700 Td (Secret) Tj ET BT /F1 12 Tf 72 600 Td 2 Tw [(Words)-333(that)-333(should)-333(have)"
        "-333(spaces)-333(between)-333(them.)] TJ ET /Span << /ActualText (Confirmation) >> BDC BT /F1 12 Tf "
        "72 500 Td (Con\\256rmation) Tj ET EMC"},
       "", "", {}, "Secret"},
  };
}

// Where poppler puts the word on the page, in page space (y up), grown by
// half a point.
struct WordBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline std::optional<WordBox> poppler_word_box(const std::filesystem::path& file, const std::string& word) {
  const std::string html = pdf::testing::command_output("pdftotext -bbox -f 1 -l 1 '" + file.string() + "' -");
  const std::regex pattern(R"re(xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">)re" + word + "<");
  std::smatch m;
  if (!std::regex_search(html, m, pattern)) return std::nullopt;
  return WordBox{std::stof(m[1]) - 0.5f, kCasePageHeight - std::stof(m[4]) - 0.5f, std::stof(m[3]) + 0.5f,
                 kCasePageHeight - std::stof(m[2]) + 0.5f};
}

// poppler's words of page 1 in reading order.
inline std::vector<std::string> poppler_words(const std::filesystem::path& file) {
  const std::string text = pdf::testing::command_output("pdftotext -f 1 -l 1 '" + file.string() + "' -");
  std::vector<std::string> words;
  std::string word;
  for (char c : text + " ") {
    if (c == ' ' || c == '\n' || c == '\f' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

inline std::vector<std::string> without_word(std::vector<std::string> words, const std::string& word) {
  std::erase(words, word);
  return words;
}

// The pictures poppler lists on page 1.
inline int poppler_pictures(const std::filesystem::path& file) {
  const std::string list = pdf::testing::command_output("pdfimages -list -f 1 -l 1 '" + file.string() + "' | tail -n +3");
  return static_cast<int>(std::count(list.begin(), list.end(), '\n'));
}

struct Pixmap {
  int width = 0, height = 0;
  std::string rgb;
  const unsigned char* at(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<std::size_t>(y) * width + x) * 3;
  }
};

// Page 1 drawn by poppler at 72 dpi.
inline Pixmap poppler_pixels(const std::filesystem::path& file) {
  const std::string ppm = pdf::testing::command_output("pdftoppm -r 72 -f 1 -l 1 '" + file.string() + "'");
  Pixmap p;
  int max = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &max, &used) != 3) return {};
  p.rgb = ppm.substr(static_cast<std::size_t>(used) + 1);
  if (p.rgb.size() < static_cast<std::size_t>(p.width) * p.height * 3) return {};
  return p;
}

// Pixels outside the box (grown by two pixels) that differ by more than a
// little; -1 when the pages cannot be drawn alike.
inline long ink_changed_outside(const Pixmap& a, const Pixmap& b, const WordBox& box) {
  if (a.width == 0 || a.width != b.width || a.height != b.height) return -1;
  const int x0 = static_cast<int>(box.x0) - 2, x1 = static_cast<int>(box.x1) + 3;
  const int y0 = static_cast<int>(kCasePageHeight - box.y1) - 2, y1 = static_cast<int>(kCasePageHeight - box.y0) + 3;
  long changed = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (x >= x0 && x < x1 && y >= y0 && y < y1) continue;
      for (int c = 0; c < 3; ++c)
        if (std::abs(int{a.at(x, y)[c]} - int{b.at(x, y)[c]}) > 40) {
          ++changed;
          break;
        }
    }
  return changed;
}

}  // namespace velmo::doc::redact::testing
