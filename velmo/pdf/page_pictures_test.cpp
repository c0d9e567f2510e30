/*
 * Runs the picture commands through a real engine and checks the results with libpng, libtiff and
 * the project's own decoder. The cases cover size limits, clipping, the choice of format, file
 * naming, and whether an exported sheet decodes to the very pixels that were rendered. Small PDFs
 * are generated for the purpose, and files() stands in for the application's file writer.
 */
#include <png.h>
#include <sodium.h>
#include <tiffio.h>

#include "velmo/pdf/engine_test_support.h"
#include "velmo/pdf/page_pictures.h"
#include "velmo/pdf/picture_codec.h"

namespace velmo::pdf {
namespace {
using namespace testing;

// Reads just the PNG header; bytes that are not a PNG give {0, 0}, which matches no expected size.
std::pair<std::uint32_t, std::uint32_t> png_size(const Bytes& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {0, 0};
  png_image_free(&image);
  return {image.width, image.height};
}

// JPEG data starts with the marker bytes FF D8.
bool is_jpeg(const Bytes& bytes) { return bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8; }

DocId letter_doc() {
  // Opened on first use and shared by the tests after that, so no test may close it.
  static DocId id = static_cast<DocId>(open_ok(write_file("letter.pdf", pdf_with_pages({{"0 g 0 0 306 396 re f"}}))));
  return id;
}

// The first function writes the bytes straight to the path; the second keeps a free name and
// otherwise adds " (2)", which is enough for the two exports made here.
FileWriter files() {
  return {[](const fs::path& path, std::string_view bytes) -> std::expected<void, std::string> {
            std::ofstream out(path, std::ios::binary);
            out << bytes;
            if (!out) return std::unexpected(std::string("write failed"));
            return {};
          },
          [](const fs::path& path) {
            if (!fs::exists(path)) return path;
            return path.parent_path() / (path.stem().string() + " (2)" + path.extension().string());
          }};
}

TEST(PagePicture, LetterAtScale100StaysWithinTheBounds) {
  auto png = page_picture(engine(), letter_doc(), 0, 100, std::nullopt, {}, "png");
  ASSERT_TRUE(png) << png.error();
  // Unlimited, scale 100 would ask for 61200 by 79200 pixels. The scale is brought down to about
  // 9.08 pixels per point, which keeps the sheet's proportions.
  EXPECT_EQ(png_size(*png), (std::pair<std::uint32_t, std::uint32_t>{5560, 7195}));
}

TEST(PagePicture, FormatsAndClips) {
  auto jpg = page_picture(engine(), letter_doc(), 0, 1, std::nullopt, {}, "jpg");
  ASSERT_TRUE(jpg);
  EXPECT_TRUE(is_jpeg(*jpg));
  // Names page_picture does not know, and "tif" which only the export writes, come back as PNG.
  for (const char* other : {"jpeg", "tif", ""}) {
    auto png = page_picture(engine(), letter_doc(), 0, 1, std::nullopt, {}, other);
    ASSERT_TRUE(png);
    EXPECT_EQ(png_size(*png), (std::pair<std::uint32_t, std::uint32_t>{612, 792})) << other;
  }
  auto clipped = page_picture(engine(), letter_doc(), 0, 2, ClipRect{-10, 700, 50, 500}, {}, "png");
  ASSERT_TRUE(clipped);
  // The clip is 50 points wide, so 100 pixels at scale 2, though it starts left of the page. Only
  // 92 of its 500 points of height lie on the page (792 - 700), which makes 184 pixels.
  EXPECT_EQ(png_size(*clipped), (std::pair<std::uint32_t, std::uint32_t>{100, 184}));
  EXPECT_EQ(page_picture(engine(), letter_doc(), 1, 1, std::nullopt, {}, "png").error(), "page not found");
  EXPECT_EQ(page_picture(engine(), 424242, 0, 1, std::nullopt, {}, "png").error(), "document is closed");
}

TEST(ExportPagePicture, WritesRealFilesBesideExistingOnes) {
  auto written = export_page_picture(engine(), files(), letter_doc(), 0, 0.5, {}, "tif",
                                     (test_dir() / "sheet.tif").string());
  ASSERT_TRUE(written) << written.error();
  TIFF* tiff = TIFFOpen(written->get<std::string>().c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  std::uint32_t w = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
  // Letter is 612 points wide, and 612 * 0.5 = 306.
  EXPECT_EQ(w, 306u);
  TIFFClose(tiff);
  // The first file is still there, so the same destination has to yield a new name instead of
  // overwriting it.
  auto second = export_page_picture(engine(), files(), letter_doc(), 0, 0.5, {}, "tif",
                                    (test_dir() / "sheet.tif").string());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->get<std::string>(), (test_dir() / "sheet (2).tif").string());

  fs::path never = test_dir() / "never.jpeg";
  EXPECT_EQ(export_page_picture(engine(), files(), letter_doc(), 0, 1, {}, "jpeg", never.string()).error(),
            "Velmo can't write jpeg pictures");
  // The document id is not open either; getting the format's error shows that the format is
  // checked first.
  EXPECT_EQ(export_page_picture(engine(), files(), 424242, 0, 1, {}, "gif", never.string()).error(),
            "Velmo can't write gif pictures");
  EXPECT_FALSE(fs::exists(never));
}

TEST(ExportPagePicture, OpaqueSheetIsRgbAndDecodesToTheRenderedPixels) {
  // A1 landscape with a crop box away from the origin, turned, a black and a
  // blue line and a grey fill, and a half-clear red markup layer multiplied on.
  const DocId doc = static_cast<DocId>(open_ok(write_file(
      "a1.pdf", pdf_with_pages({{"0.5 g 200 200 800 400 re f 0 G 3 w 100 100 m 2300 1600 l S 0 0 1 RG 40 1500 m 900 60 l S",
                                 "/MediaBox [0 0 2384 1684] /CropBox [20 30 2364 1664] /Rotate 90"}}))));
  const double scale = 0.2;
  // Rendered apart from the export, to build the pixels the file is expected to hold.
  auto rendered = request_page_picture(engine(), doc, 0, scale, std::nullopt).value();
  std::vector<std::uint8_t> layer(std::size_t{rendered.width} * rendered.height * 4);
  // Pixels 0, 3, 6 and so on are red at alpha 128; those between have alpha 0 and must leave the
  // sheet unchanged.
  for (std::size_t i = 0; i < layer.size(); i += 4) layer[i + 0] = 255, layer[i + 3] = (i / 4) % 3 ? 0 : 128;
  const std::string layer_png = [&] {
    auto png = encode_picture(layer, rendered.width, rendered.height, "png").value();
    // The length libsodium gives includes the closing null byte, which pop_back takes off again
    // below.
    std::string text(sodium_base64_encoded_len(png.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), png.data(), png.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
  }();
  const std::vector<Overlay> overlays{{layer_png, true}};
  // Blends the same layer onto the expected pixels that the export blends onto its own render.
  ASSERT_TRUE(compose_overlays(rendered.pixels, rendered.width, rendered.height, overlays));

  auto written = export_page_picture(engine(), files(), doc, 0, scale, overlays, "png",
                                     (test_dir() / "a1-sheet.png").string());
  ASSERT_TRUE(written) << written.error();
  const std::string file = [&] {
    std::ifstream in(written->get<std::string>(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  ASSERT_GT(file.size(), 25u);
  // Byte 25 is the PNG colour type: 8 bytes of signature, 8 of chunk length and name, 8 of width
  // and height, and 1 of bit depth come before it. Type 2 is RGB without alpha.
  EXPECT_EQ(file[25], 2) << "an opaque sheet is written as RGB";
  auto back = decode_png_rgba(file, kOverlayDecodeLimit).value();
  EXPECT_EQ(back.width, rendered.width);
  EXPECT_EQ(back.height, rendered.height);
  EXPECT_TRUE(back.pixels == rendered.pixels) << "the file's pixels differ from the rendered sheet's";
  close_doc(engine(), doc);
}

}  // namespace
}  // namespace velmo::pdf
