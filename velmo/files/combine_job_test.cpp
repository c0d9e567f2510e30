// Combining PDFs and pictures with the real PDFium, the results read back by
// pdfinfo, pdfimages and qpdf.
#include <webp/encode.h>

#include <gtest/gtest.h>

#include "velmo/files/combine_job.h"
#include "velmo/files/files_test_support.h"

namespace velmo::files {
namespace {
using namespace testing;

// The inputs move into the closure, which then owns the file bytes for as long as it exists and
// doesn't depend on this function's parameter.
std::expected<std::string, std::string> combine(std::vector<CombineInput> inputs) {
  return on_engine<std::string>([inputs = std::move(inputs)](const pdfium::Pdfium& library) {
    return combine_job(library, inputs);
  });
}

// A failed job is reported here with its error text, but the caller goes on: gtest's ASSERT macros
// need a function that returns void. An empty file is then written, so the later checks read that
// and fail as well.
fs::path written(const std::string& name, const std::expected<std::string, std::string>& bytes) {
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
  return write_file(name, bytes ? *bytes : std::string());
}

std::string webp_file(int width, int height) {
  // Every byte is 90, alpha included, so the picture is one translucent grey. Rows are packed,
  // which is why the stride passed below is width * 4.
  std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4, 90);
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
  // The encoder allocates the output itself, so it is copied into the string before WebPFree
  // releases it.
  std::string file(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return file;
}

// A 24-bit bottom-up Windows bitmap of one colour.
std::string bmp_file(int width, int height) {
  // Bitmap rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets 16,
  // while the width of 8 used below needs 24 and gets 24.
  const int stride = (width * 3 + 3) / 4 * 4;
  std::string file(54 + std::size_t(stride) * height, '\0');
  // Bitmap fields are little-endian, so the bytes are written lowest first whatever the host's own
  // order.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(v >> (8 * i));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  // The pixels start after the 14-byte file header and the 40-byte information header, 54 bytes
  // in; the file size above and the fill loop below count from the same number.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  // A positive height is what marks the rows as bottom-up.
  put32(22, static_cast<std::uint32_t>(height));
  // One plane of 24 bits. Both are 16-bit fields whose high bytes stay zero from the fill of the
  // string.
  file[26] = 1;
  file[28] = 24;
  for (std::size_t i = 54; i < file.size(); ++i) file[i] = static_cast<char>(0x40);
  return file;
}

// The smallest GIF there is: one transparent pixel.
const std::string kTransparentDotGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF\x21\xF9\x04\x01\x00\x00\x00\x00"
    "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
    43);

TEST(CombineJob, PicturesBecomeA4FittedPagesInTheirOwnOrientation) {
  auto bytes = combine({{"/in/photo.png", picture_file(4000, 3000, "png")},
                        {"/in/portrait.jpg", picture_file(3000, 4000, "jpg")},
                        {"/in/wide.tif", picture_file(1200, 600, "tif")},
                        {"/in/small.webp", webp_file(100, 50)},
                        {"/in/tiny.bmp", bmp_file(8, 6)},
                        {"/in/dot.gif", kTransparentDotGif}});
  const fs::path out = written("pictures.pdf", bytes);
  // A large picture shrinks to fit A4 turned its way: 4000 x 3000 scales by min(842/4000,
  // 595/3000) = 0.19833, giving 793.333 x 595. A small one isn't enlarged but takes 0.75 points a
  // pixel, so 100 x 50 gives 75 x 37.5. The single pixel would be 0.75 wide and is raised to 1.
  EXPECT_EQ(page_sizes(out), (std::vector<std::string>{"793.333 x 595", "595 x 793.333", "842 x 421",
                                                        "75 x 37.5", "6 x 4.5", "1 x 1"}));
  // Each page holds its picture at the picture's own resolution.
  const std::string images = command_output("pdfimages -list " + quoted(out));
  // The spaces around the numbers match pdfimages' padded columns and keep 4000 from matching
  // inside a longer number.
  EXPECT_NE(images.find(" 4000  3000 "), std::string::npos) << images;
  EXPECT_NE(images.find(" 100    50 "), std::string::npos) << images;
  // Only the exit status is compared. qpdf also exits with a nonzero status for mere warnings, so
  // the file has to pass without any.
  EXPECT_EQ(command_output("qpdf --check " + quoted(out) + " >/dev/null 2>&1; echo $?"), "0\n");
}

TEST(CombineJob, PdfPagesFollowInOrderWithTheirLabelsContinued) {
  const std::string labelled =
      pdf_with_pages({{"BT /F1 20 Tf 72 700 Td (Front1) Tj ET"}, {"BT /F1 20 Tf 72 700 Td (Front2) Tj ET"},
                      {"BT /F1 20 Tf 72 700 Td (Front3) Tj ET"}},
                     "/PageLabels << /Nums [0 << /S /r >>] >>");
  // Only the first input has labels. The upper-case extension must still be taken for a PDF.
  auto bytes = combine({{"/in/front.pdf", labelled},
                        {"/in/SHEETS.PDF", numbered_pages(2, "/MediaBox [0 0 2384 1684]")},
                        {"/in/photo.png", picture_file(40, 30, "png")}});
  const fs::path out = written("labelled.pdf", bytes);
  EXPECT_EQ(page_sizes(out).size(), 6u);
  EXPECT_NE(page_text(out, 1).find("Front1"), std::string::npos);
  // Output page 5 is the second sheet, after the three front pages and the first sheet.
  EXPECT_NE(page_text(out, 5).find("Page2"), std::string::npos);
  // Index 3 is page 4, the first sheet. It keeps its large size because PDF pages, unlike
  // pictures, aren't fitted to A4.
  EXPECT_EQ(page_sizes(out)[3], "2384 x 1684");
  // i, ii, iii stay; pages 4 to 6 are numbered by their position.
  const std::string json = command_output("qpdf --json=1 --json-key=pagelabels " + quoted(out));
  // Each roman label is kept as literal prefix text, while the unlabelled pages count on from 4.
  for (const char* label : {"\"/P\": \"i\"", "\"/P\": \"ii\"", "\"/P\": \"iii\"", "\"/St\": 4"})
    EXPECT_NE(json.find(label), std::string::npos) << label << "\n" << json;
}

TEST(CombineJob, UnlabelledInputsGiveNoLabelTree) {
  auto bytes = combine({{"/in/a.pdf", numbered_pages(2)}, {"/in/a.pdf", numbered_pages(2)}});
  const fs::path out = written("plain.pdf", bytes);
  EXPECT_EQ(page_sizes(out).size(), 4u);  // the same file twice is combined twice
  EXPECT_EQ(command_output("qpdf --json=1 --json-key=pagelabels " + quoted(out)).find("/Nums"), std::string::npos);
}

TEST(CombineJob, RefusalsNameTheFile) {
  // This opens as a PDF but has no pages. Two of them leave nothing to write, which is the refusal
  // expected below.
  const std::string empty = pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  const struct {
    std::vector<CombineInput> inputs;
    std::string error;
  } cases[] = {
      {{{"/in/a.pdf", numbered_pages(1)}, {"/in/locked.pdf", with_password(numbered_pages(1), "secret")}},
       "/in/locked.pdf is password protected, so it can't be combined."},
      {{{"/in/broken.pdf", "%PDF-1.7 this is not a PDF"}}, "/in/broken.pdf isn't a readable PDF."},
      {{{"/in/empty.pdf", empty}, {"/in/empty2.pdf", empty}}, "Those files have no pages."},
      {{{"/in/notes.txt", "just words"}},
       "could not read /in/notes.txt: it is not a PNG, JPEG, TIFF, WebP, GIF or BMP picture"},
      {{{"/in/cut.png", picture_file(50, 50, "png").substr(0, 60)}}, "could not read /in/cut.png: not a readable PNG"},
      {{{"/in/drawing.pdf.bak", numbered_pages(1)}}, "could not read /in/drawing.pdf.bak: it is not a PNG"},
  };
  for (const auto& c : cases) {
    auto bytes = combine(c.inputs);
    // Reading error() from a result that holds a value is undefined, so the test stops here if a
    // case succeeds.
    ASSERT_FALSE(bytes) << c.error;
    // Only the start of the message is compared, so the table can leave off the tail, such as the
    // list of formats after "not a PNG".
    EXPECT_EQ(bytes.error().substr(0, c.error.size()), c.error);
  }
}

TEST(CombineJob, AnEmptyPdfAmongOthersAddsNothing) {
  const std::string empty = pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
  // The empty file comes first, so the pages after it must still be placed correctly: 0 + 3 = 3.
  const fs::path out = written("skip-empty.pdf", combine({{"/in/empty.pdf", empty}, {"/in/b.pdf", numbered_pages(3)}}));
  EXPECT_EQ(page_sizes(out).size(), 3u);
}

}  // namespace
}  // namespace velmo::files
