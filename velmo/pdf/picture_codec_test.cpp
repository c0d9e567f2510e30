#include "velmo/pdf/picture_codec.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sodium.h>
#include <tiffio.h>

#include "velmo/pdf/picture_scale.h"

namespace velmo::pdf {
namespace {

std::vector<std::uint8_t> solid(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t i = 0; i < w * h; ++i) out.insert(out.end(), rgba.begin(), rgba.end());
  return out;
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

std::string png_layer(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
  return base64(encode_picture(solid(w, h, rgba), w, h, "png").value());
}

TEST(PictureCodec, PngRoundTripKeepsEveryPixel) {
  std::vector<std::uint8_t> pixels = solid(3, 2, {10, 20, 30, 255});
  pixels[4] = 200;
  auto png = encode_picture(pixels, 3, 2, "png").value();
  auto back = decode_png_rgba({reinterpret_cast<const char*>(png.data()), png.size()}, kOverlayDecodeLimit).value();
  EXPECT_EQ(back.width, 3u);
  EXPECT_EQ(back.height, 2u);
  EXPECT_EQ(back.pixels, pixels);
}

// The colour type a PNG file declares: 0 grey, 2 RGB, 6 RGB with alpha.
int png_colour_type(const std::vector<std::uint8_t>& png) { return png.size() > 25 ? png[25] : -1; }

TEST(PictureCodec, PngKeepsAlphaAndColourOnlyWhereThePixelsNeedThem) {
  struct Case {
    const char* name;
    bool colourful;
    std::uint8_t alpha;  // of one pixel; all others are opaque
    int colour_type;
  } cases[] = {
      {"opaque colour", true, 255, 2},          {"opaque grey", false, 255, 0},
      {"colour, one clear pixel", true, 0, 6},  {"grey, one half-clear pixel", false, 128, 6},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> pixels(5 * 7 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
      const auto v = static_cast<std::uint8_t>(i * 37 % 251);
      pixels[i] = v;
      pixels[i + 1] = c.colourful ? static_cast<std::uint8_t>(v / 3) : v;
      pixels[i + 2] = c.colourful ? static_cast<std::uint8_t>(255 - v) : v;
      pixels[i + 3] = 255;
    }
    pixels[4 * 17 + 3] = c.alpha;
    auto png = encode_picture(pixels, 5, 7, "png").value();
    EXPECT_EQ(png_colour_type(png), c.colour_type) << c.name;
    auto back = decode_png_rgba({reinterpret_cast<const char*>(png.data()), png.size()}, kOverlayDecodeLimit).value();
    EXPECT_EQ(back.pixels, pixels) << c.name;
  }
}

TEST(PictureCodec, JpegIsBaselineWithoutSubsamplingAndReadsBack) {
  auto jpeg = encode_picture(solid(17, 9, {200, 40, 40, 255}), 17, 9, "jpg").value();
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
  EXPECT_EQ(info.image_width, 17u);
  EXPECT_EQ(info.image_height, 9u);
  EXPECT_EQ(info.num_components, 3);
  EXPECT_TRUE(info.saw_JFIF_marker);
  EXPECT_EQ(info.density_unit, 0);
  EXPECT_FALSE(info.progressive_mode);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(info.comp_info[c].h_samp_factor, 1);
  jpeg_start_decompress(&info);
  std::vector<unsigned char> row(17 * 3);
  JSAMPROW rows[1] = {row.data()};
  jpeg_read_scanlines(&info, rows, 1);
  EXPECT_NEAR(row[0], 200, 3);
  EXPECT_NEAR(row[1], 40, 3);
  jpeg_abort_decompress(&info);
  jpeg_destroy_decompress(&info);
}

TEST(PictureCodec, TiffIsUncompressedRgb) {
  auto tif = encode_picture(solid(5, 4, {1, 2, 3, 255}), 5, 4, "tif").value();
  std::string path = std::string(TEST_BUILD_DIR) + "/engine-codec.tif";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(tif.data(), 1, tif.size(), f);
  std::fclose(f);
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  std::uint32_t w = 0, h = 0;
  std::uint16_t spp = 0, compression = 0, photometric = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  EXPECT_EQ(w, 5u);
  EXPECT_EQ(h, 4u);
  EXPECT_EQ(spp, 3);
  EXPECT_EQ(compression, COMPRESSION_NONE);
  EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
  std::vector<std::uint8_t> row(15);
  TIFFReadScanline(tiff, row.data(), 3, 0);
  EXPECT_EQ(row[12], 1);
  EXPECT_EQ(row[14], 3);
  TIFFClose(tiff);
}

TEST(PictureCodec, RefusesFormatsAndShortBuffers) {
  EXPECT_EQ(encode_picture(solid(1, 1, {}), 1, 1, "webp").error(), "Velmo can't write webp pictures");
  EXPECT_EQ(encode_picture(solid(1, 1, {}), 1, 1, "PNG").error(), "Velmo can't write PNG pictures");
  EXPECT_EQ(encode_picture(solid(1, 1, {}), 2, 1, "png").error(), "picture size mismatch");
}

TEST(PictureCodec, BlendRules) {
  struct Case {
    std::array<std::uint8_t, 4> layer;
    bool multiply;
    std::array<std::uint8_t, 4> expected;
  } cases[] = {
      {{0, 0, 0, 0}, false, {100, 150, 200, 255}},        // alpha 0 leaves the picture
      {{255, 255, 255, 255}, true, {100, 150, 200, 255}},  // white multiplies to itself
      {{0, 0, 0, 255}, true, {0, 0, 0, 255}},              // black multiplies to black
      {{0, 0, 0, 128}, false, {50, 75, 100, 255}},         // (C·127 + 127) / 255
  };
  for (const auto& c : cases) {
    auto picture = solid(2, 2, {100, 150, 200, 255});
    ASSERT_TRUE(compose_overlays(picture, 2, 2, {{png_layer(2, 2, c.layer), c.multiply}}));
    EXPECT_EQ(std::vector<std::uint8_t>(picture.begin(), picture.begin() + 4),
              std::vector<std::uint8_t>(c.expected.begin(), c.expected.end()));
  }
}

TEST(PictureCodec, HalfSizeLayerIsStretchedAndBadLayersFail) {
  auto picture = solid(8, 8, {255, 255, 255, 255});
  ASSERT_TRUE(compose_overlays(picture, 8, 8, {{png_layer(4, 4, {0, 0, 0, 255}), false}}));
  for (std::size_t i = 0; i < picture.size(); i += 4) ASSERT_EQ(picture[i], 0) << i;

  EXPECT_EQ(compose_overlays(picture, 8, 8, {{"not base64!", false}}).error(), "the markup picture is damaged");
  auto not_png = compose_overlays(picture, 8, 8, {{base64({1, 2, 3, 4, 5, 6, 7, 8}), false}});
  ASSERT_FALSE(not_png);
  EXPECT_FALSE(not_png.error().empty());
}

TEST(PictureScale, BoundsAndClips) {
  struct Case {
    double pw, ph, scale;
    std::optional<ClipRect> clip;
    std::uint32_t w, h;
    std::int32_t x, y;
  } cases[] = {
      {612, 792, 100, std::nullopt, 5560, 7195, 0, 0},      // 40 MP bound
      {100, 5000, 100, std::nullopt, 280, 14000, 0, 0},     // longer-side bound
      {612, 792, 0, std::nullopt, 6, 8, 0, 0},              // scale 0 becomes 0.01
      {612, 792, 1, ClipRect{-50, 10, 100, 20}, 100, 20, 0, 10},
      {612, 792, 1, ClipRect{600, 780, 100, 100}, 12, 12, 600, 780},
      {612, 792, 2, ClipRect{10, 10, 0, 5}, 2, 10, 20, 20},  // zero width widened to 1 point
  };
  for (const auto& c : cases) {
    Region r = picture_region(c.pw, c.ph, c.scale, c.clip);
    EXPECT_EQ(r.w, c.w) << c.pw << "x" << c.ph << " @" << c.scale;
    EXPECT_EQ(r.h, c.h) << c.pw << "x" << c.ph << " @" << c.scale;
    EXPECT_EQ(r.x, c.x);
    EXPECT_EQ(r.y, c.y);
  }
  EXPECT_NEAR(picture_region(612, 792, 100, std::nullopt).scale, 9.0843, 1e-3);
}

}  // namespace
}  // namespace velmo::pdf
