// Pages whose content PDFium cannot write back as it was (an inline image,
// a shading painted with sh, Type 3 text, a form with its own resources, a
// clip around text, state that runs across several streams and is left
// open), on a plain page, a turned page and a box away from the origin; and
// the checks that marks added to them kept that content: its streams' bytes,
// its pictures, its text and its ink, in a file qpdf and MuPDF accept.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "velmo/base/shell_test_util.h"
#include "velmo/pdf/pdf_from_objects.h"

namespace velmo::doc::kept_content {

namespace fs = std::filesystem;

struct KeptPage {
  std::string name;
  std::string box = "/MediaBox [0 0 612 792]";
  std::string resources = "/Font << /F1 3 0 R >>";
  std::vector<std::string> streams;
};

inline std::string inline_red_square(double x, double y) {
  std::string hex;
  for (int i = 0; i < 16 * 16; ++i) hex += "FF0000";
  return fmt::format("q 16 0 0 16 {} {} cm\nBI /W 16 /H 16 /CS /RGB /BPC 8 /F /AHx ID\n{}>\nEI\nQ\n", x, y, hex);
}

inline constexpr const char* kPlainBox = "/MediaBox [0 0 612 792]";
inline constexpr const char* kHelvetica = "/Font << /F1 3 0 R >>";

// Object 3 is Helvetica, 4 the Type 3 font, 5 the form; the pages follow.
inline std::vector<KeptPage> kept_pages() {
  return {
      {"inline image", kPlainBox, kHelvetica, {"BT /F1 24 Tf 72 700 Td (Test) Tj ET\n" + inline_red_square(200, 695)}},
      {"shading", kPlainBox,
       "/Font << /F1 3 0 R >> /Shading << /Sh1 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [300 0 500 0] "
       "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true true] >> >>",
       {"BT /F1 24 Tf 72 700 Td (Secret word) Tj ET\nq 300 600 200 100 re W n /Sh1 sh Q\n"}},
      {"type 3 text", kPlainBox, "/Font << /T3 4 0 R >>",
       {"BT /T3 24 Tf 72 700 Td (ABBA) Tj ET\nBT /T3 24 Tf 72 650 Td (BAAB) Tj ET\n"}},
      {"form", kPlainBox, "/Font << /F1 3 0 R >> /XObject << /Fm1 5 0 R >>", {"q 1 0 0 1 72 650 cm /Fm1 Do Q\n"}},
      {"clip", kPlainBox, kHelvetica, {"q 72 690 90 40 re W n BT /F1 24 Tf 72 700 Td (Clipped words) Tj ET Q\n"}},
      {"several streams", kPlainBox, kHelvetica,
       {"q 0 0 1 rg\n", "BT /F1 24 Tf 72 700 Td (Blue stream) Tj ET\nQ\n",
        "BT /F1 24 Tf 72 650 Td (Left open) Tj ET\nQ\nq 2 0 0 2 0 0 cm\n"}},
      {"turned", "/MediaBox [0 0 612 792] /Rotate 90", kHelvetica,
       {"BT /F1 24 Tf 72 700 Td (Turned) Tj ET\n" + inline_red_square(250, 695)}},
      {"box away from the origin", "/MediaBox [100 200 712 992] /CropBox [120 220 692 972]", kHelvetica,
       {"BT /F1 24 Tf 172 880 Td (Moved box) Tj ET\n" + inline_red_square(400, 875)}},
  };
}

inline std::string kept_content_pdf() {
  using pdf::testing::PdfObjectWriter;
  using pdf::testing::stream_object;
  const std::vector<KeptPage> pages = kept_pages();
  PdfObjectWriter writer;
  for (int i = 0; i < 5; ++i) writer.reserve();
  std::vector<int> page_numbers;
  for (const KeptPage& page : pages) {
    std::string contents;
    for (const std::string& stream : page.streams)
      contents += fmt::format("{} 0 R ", writer.add(stream_object("", stream)));
    page_numbers.push_back(writer.add(fmt::format(
        "<< /Type /Page /Parent 2 0 R {} /Resources << {} >> /Contents [{}] >>", page.box, page.resources, contents)));
  }
  const int glyph_a = writer.add(stream_object("", "1000 0 0 0 700 700 d1 0 0 700 700 re f"));
  const int glyph_b = writer.add(stream_object("", "1000 0 0 0 700 700 d1 0 0 m 700 0 l 350 700 l f"));
  std::string kids;
  for (int number : page_numbers) kids += fmt::format("{} 0 R ", number);
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, page_numbers.size()));
  writer.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  writer.object(4, fmt::format("<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
                               "/FontBBox [0 0 700 700] /Resources << >> /Encoding << /Type /Encoding "
                               "/Differences [65 /A /B] >> /FirstChar 65 /LastChar 66 /Widths [1000 1000] "
                               "/CharProcs << /A {} 0 R /B {} 0 R >> >>",
                               glyph_a, glyph_b));
  writer.object(5, stream_object("/Type /XObject /Subtype /Form /BBox [0 0 300 100] /Resources << /Font << /FF 3 0 R >> >>",
                                 "BT /FF 18 Tf 10 40 Td (Inside form) Tj ET"));
  return std::move(writer).finish(1);
}

inline std::string read_all(const fs::path& path) {
  std::stringstream read;
  read << std::ifstream(path, std::ios::binary).rdbuf();
  return read.str();
}

// The data of each content stream of each page, in /Contents order, as its
// filters give it (PDFium compresses the streams it saves).
inline std::vector<std::vector<std::string>> content_streams(const fs::path& file) {
  QPDF qpdf;
  qpdf.setSuppressWarnings(true);
  qpdf.processFile(file.c_str());
  std::vector<std::vector<std::string>> out;
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(qpdf).getAllPages()) {
    std::vector<std::string> streams;
    for (QPDFObjectHandle& stream : page.getPageContents()) {
      const auto data = stream.getStreamData(qpdf_dl_generalized);
      streams.emplace_back(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
    out.push_back(std::move(streams));
  }
  return out;
}

// A shell command's exit status and its standard error.
inline std::pair<int, std::string> errors_of(const std::string& command, const fs::path& scratch) {
  const fs::path err = scratch.string() + ".err";
  const int status = velmo::testing::run_program({"sh", "-c", command + " 2>'" + err.string() + "'"});
  return {status, read_all(err)};
}

// Pixels at 72 dpi far from the page's backdrop (its most common colour):
// the fixture's ink, which the pale backgrounds and light marks of the tests
// never reach. Edges blend with the backdrop by the share they cover, so the
// count hardly moves with the backdrop's colour.
inline std::size_t ink_pixels(const fs::path& file, int page) {
  const fs::path out = file.string() + fmt::format(".p{}", page);
  const std::string number = std::to_string(page);
  EXPECT_EQ(velmo::testing::run_program({"pdftoppm", "-q", "-r", "72", "-f", number, "-l", number, "-singlefile",
                                         file.string(), out.string()}),
            0);
  const std::string ppm = read_all(out.string() + ".ppm");
  std::istringstream header(ppm);
  std::string magic;
  int width = 0, height = 0, depth = 0;
  header >> magic >> width >> height >> depth;
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  std::map<std::uint32_t, std::size_t> colours;
  const auto colour_at = [&](std::size_t i) {
    return std::array<int, 3>{static_cast<unsigned char>(ppm[i]), static_cast<unsigned char>(ppm[i + 1]),
                              static_cast<unsigned char>(ppm[i + 2])};
  };
  for (std::size_t i = start; i + 2 < ppm.size(); i += 3) {
    const auto [r, g, b] = colour_at(i);
    ++colours[static_cast<std::uint32_t>(r << 16 | g << 8 | b)];
  }
  if (colours.empty()) return 0;
  const std::uint32_t backdrop = std::ranges::max_element(colours, {}, &decltype(colours)::value_type::second)->first;
  const int br = static_cast<int>(backdrop >> 16), bg = static_cast<int>(backdrop >> 8 & 255),
            bb = static_cast<int>(backdrop & 255);
  std::size_t ink = 0;
  for (std::size_t i = start; i + 2 < ppm.size(); i += 3) {
    const auto [r, g, b] = colour_at(i);
    if (std::abs(r - br) + std::abs(g - bg) + std::abs(b - bb) > 200) ++ink;
  }
  return ink;
}

inline std::vector<std::string> words_of(const fs::path& file, int page) {
  const fs::path out = file.string() + fmt::format(".w{}.txt", page);
  const std::string number = std::to_string(page);
  velmo::testing::run_program({"pdftotext", "-q", "-f", number, "-l", number, file.string(), out.string()});
  std::istringstream text(read_all(out));
  std::vector<std::string> words;
  for (std::string word; text >> word;) words.push_back(word);
  std::ranges::sort(words);
  return words;
}

inline int picture_count(const fs::path& file, int page) {
  const fs::path out = file.string() + fmt::format(".i{}", page);
  velmo::testing::run_program({"sh", "-c", fmt::format("pdfimages -list -f {0} -l {0} '{1}' > '{2}' 2>/dev/null", page,
                                                       file.string(), out.string())});
  const std::string list = read_all(out);
  return static_cast<int>(std::count(list.begin(), list.end(), '\n')) - 2;  // two heading lines
}

// qpdf finds nothing wrong and MuPDF draws every page without an error.
inline void expect_readers_accept(const fs::path& file, const std::string& what) {
  const auto [qpdf_status, qpdf_errors] = errors_of("qpdf --check '" + file.string() + "' >/dev/null", file);
  EXPECT_EQ(qpdf_status, 0) << what << ": " << qpdf_errors;
  const auto [mutool_status, mutool_errors] =
      errors_of("mutool draw -o /dev/null -F png '" + file.string() + "'", file.string() + ".mu");
  EXPECT_EQ(mutool_status, 0) << what;
  EXPECT_EQ(mutool_errors.find("error"), std::string::npos) << what << ": " << mutool_errors;
}

// Everything the original pages held is still there after one run of marks:
// each page's streams unchanged between one new stream before and one after,
// the same pictures (and those the marks added), words and ink.
inline void expect_content_kept(const fs::path& original, const fs::path& marked, const std::string& what,
                                int added_pictures = 0) {
  const auto before = content_streams(original), after = content_streams(marked);
  const std::vector<KeptPage> pages = kept_pages();
  ASSERT_EQ(after.size(), before.size()) << what;
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::string where = what + ", " + pages[i].name;
    const int n = static_cast<int>(i) + 1;
    EXPECT_EQ(after[i].size(), before[i].size() + 2) << where;
    if (after[i].size() == before[i].size() + 2)
      EXPECT_TRUE(std::equal(before[i].begin(), before[i].end(), after[i].begin() + 1)) << where;
    EXPECT_EQ(picture_count(marked, n), picture_count(original, n) + added_pictures) << where;
    const auto words_before = words_of(original, n), words_after = words_of(marked, n);
    EXPECT_TRUE(std::ranges::includes(words_after, words_before)) << where;
    const std::size_t ink = ink_pixels(original, n), ink_after = ink_pixels(marked, n);
    EXPECT_GT(ink, 100u) << where;
    // Edges of the ink blend with what lies under them: a pale background
    // tips a few of them over.
    EXPECT_NEAR(static_cast<double>(ink_after), static_cast<double>(ink), 0.03 * static_cast<double>(ink)) << where;
  }
  expect_readers_accept(marked, what);
}

}  // namespace velmo::doc::kept_content
