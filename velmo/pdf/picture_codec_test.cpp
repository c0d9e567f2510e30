/*
 * Checks the picture encoders, overlay blending and the region calculation against fixed expected
 * values. Small synthetic pictures go through encode_picture and are read back by decode_png_rgba,
 * libjpeg, libtiff or a Python script, so most encoder checks do not depend on the code under test
 * to read its own output. Overlay tests build their layers with png_layer, which itself uses the
 * PNG encoder, so a fault there shows up in the blending tests too. Some tests write files into
 * TEST_BUILD_DIR, and the sheet test also needs python3 on the path.
 */
#include "velmo/pdf/picture_codec.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sodium.h>
#include <tiffio.h>

#include "velmo/pdf/command_output.h"
#include "velmo/pdf/picture_scale.h"

namespace velmo::pdf {
namespace {

// Rows carry no padding, so w * h copies of the pixel make a complete picture. An `rgba` of {}
// gives transparent black.
std::vector<std::uint8_t> solid(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t i = 0; i < w * h; ++i) out.insert(out.end(), rgba.begin(), rgba.end());
  return out;
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  // The length libsodium reports includes a terminating zero: 8 bytes encode to 12 characters,
  // reported as 13. The zero is written into the string and then popped, as the decoder would take
  // it for a stray character.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

// Encodes with the default leanest layout, so an opaque black layer travels as a grey PNG and a
// half-clear one as RGBA. The blending tests thereby also cover the decoder's expansion to RGBA.
std::string png_layer(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
  return base64(encode_picture(solid(w, h, rgba), w, h, "png").value());
}

TEST(PictureCodec, PngRoundTripKeepsEveryPixel) {
  std::vector<std::uint8_t> pixels = solid(3, 2, {10, 20, 30, 255});
  // Changes the red of the second pixel in the top row, so that swapped pixels or rows would show.
  // All pixels stay opaque and coloured, which takes the RGB path, and the comparison below also
  // proves that alpha comes back as 255.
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
      // Gives each of the 35 pixels a different value, since 251 is prime: i = 4 gives 148, i = 8
      // gives 296 % 251 = 45. In the colour cases 148 becomes (148, 49, 107).
      const auto v = static_cast<std::uint8_t>(i * 37 % 251);
      pixels[i] = v;
      pixels[i + 1] = c.colourful ? static_cast<std::uint8_t>(v / 3) : v;
      pixels[i + 2] = c.colourful ? static_cast<std::uint8_t>(255 - v) : v;
      pixels[i + 3] = 255;
    }
    // Pixel 17 is the middle of the 5 x 7 picture (row 3, column 2), so the layout scan has to get
    // past 17 opaque pixels before it meets this alpha.
    pixels[4 * 17 + 3] = c.alpha;
    auto png = encode_picture(pixels, 5, 7, "png").value();
    EXPECT_EQ(png_colour_type(png), c.colour_type) << c.name;
    auto back = decode_png_rgba({reinterpret_cast<const char*>(png.data()), png.size()}, kOverlayDecodeLimit).value();
    // In the clear-pixel case this also requires the colour under alpha 0 to survive, here (6, 2,
    // 249).
    EXPECT_EQ(back.pixels, pixels) << c.name;
  }
}

// A sheet in small: paper white, thin grid lines with soft edges, a few
// specks of lettering and, in colour, a red cloud.
std::vector<std::uint8_t> sheet_pixels(std::uint32_t w, std::uint32_t h, bool colour) {
  std::vector<std::uint8_t> pixels = solid(w, h, {255, 255, 255, 255});
  auto paint = [&](std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 3> rgb) {
    std::uint8_t* p = &pixels[(std::size_t{y} * w + x) * 4];
    // Keeps the darker value per channel, so the order of the paint calls doesn't matter: where a
    // line crosses a soft edge of 170, the 40 stays.
    for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], rgb[c]);
  };
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // Dark lines every 37 columns and 29 rows, with a lighter line right after each as its soft
      // edge: x = 37 is 40 and x = 38 is 170.
      if (x % 37 == 0 || y % 29 == 0) paint(x, y, {40, 40, 40});
      if (x % 37 == 1 || y % 29 == 1) paint(x, y, {170, 170, 170});
      // Scatters black dots in the top 9 rows of each 29-row band only, so there are busy rows and
      // calm ones for the row filters.
      if ((x * 7 + y * 13) % 101 == 0 && y % 29 < 9) paint(x, y, {0, 0, 0});
      // A ring of radius 60 around (250, 120), about two pixels thick: at dx = 59 the difference
      // is 119 and is painted, at dx = 61 it is 121 and is not. It needs a picture wider than 310
      // and taller than 180 to fit whole.
      const int dx = static_cast<int>(x) - 250, dy = static_cast<int>(y) - 120;
      if (colour && std::abs(dx * dx + dy * dy - 60 * 60) < 120) paint(x, y, {210, 30, 30});
    }
  return pixels;
}

// Reads a PNG without libpng: its chunks, zlib's inflate and the five row
// filters in Python. Prints the colour type, bit depth, interlace method,
// width, height and the SHA-256 of the pixels as 8-bit RGBA.
constexpr const char* kPngPixels = R"py(
import hashlib, struct, sys, zlib
d = open(sys.argv[1], 'rb').read()
assert d[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, ihdr = 8, b'', None
while pos < len(d):
    n, kind = struct.unpack('>I4s', d[pos:pos + 8])
    body = d[pos + 8:pos + 8 + n]
    pos += 12 + n
    if kind == b'IHDR':
        ihdr = struct.unpack('>IIBBBBB', body)
    elif kind == b'IDAT':
        idat += body
w, h, depth, ctype, _, _, interlace = ihdr
bpp = {0: 1, 2: 3, 6: 4}[ctype]
raw = zlib.decompress(idat)
stride = w * bpp
prev = bytearray(stride)
out = bytearray()
for y in range(h):
    at = y * (stride + 1)
    f, row = raw[at], bytearray(raw[at + 1:at + 1 + stride])
    for i in range(stride):
        a = row[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if f == 1: row[i] = (row[i] + a) & 255
        elif f == 2: row[i] = (row[i] + b) & 255
        elif f == 3: row[i] = (row[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    out += row
    prev = row
rgba = bytearray()
for i in range(w * h):
    px = out[i * bpp:(i + 1) * bpp]
    rgba += bytes([px[0]] * 3 + [255]) if bpp == 1 else bytes(px) + b'\xff' if bpp == 3 else bytes(px)
print(ctype, depth, interlace, w, h, hashlib.sha256(rgba).hexdigest())
)py";

// Two lowercase digits per byte, the same form as Python's hexdigest(), because the two are
// compared as text.
std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), bytes.data(), bytes.size());
  std::string hex;
  for (unsigned char b : digest) hex += fmt::format("{:02x}", b);
  return hex;
}

// Returns the script's one line of output without its newline. A Python failure is recorded as a
// test failure along with the output, but the function still returns.
std::string independent_read(const std::vector<std::uint8_t>& png, const std::string& name) {
  const std::string path = std::string(TEST_BUILD_DIR) + "/" + name;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  std::string script = kPngPixels;
  std::string quoted;
  // The script goes to the shell in single quotes, where a quote can't be escaped. Each one
  // becomes '\'', which closes the string, adds a literal quote and opens it again.
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  auto [status, out] = testing::run_output("python3 -c '" + quoted + "' '" + path + "'");
  EXPECT_EQ(status, 0) << out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The rows are filtered and compressed for size; any decoder reads back the
// very pixels, in the colour type each case asks for.
TEST(PictureCodec, SheetPngsReadBackPixelForPixelElsewhere) {
  struct Case {
    const char* name;
    bool colour;
    PngPixels kept;
    int colour_type;
  } cases[] = {
      {"colour kept as RGBA", true, PngPixels::rgba, 6},
      {"grey kept as RGBA", false, PngPixels::rgba, 6},
      {"colour, leanest", true, PngPixels::leanest, 2},
      {"grey, leanest", false, PngPixels::leanest, 0},
  };
  // Large enough to hold the whole red ring, whose pixels are what makes the colour sheet need RGB
  // rather than grey.
  constexpr std::uint32_t w = 400, h = 300;
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> pixels = sheet_pixels(w, h, c.colour);
    auto png = encode_picture(pixels, w, h, "png", c.kept);
    ASSERT_TRUE(png) << png.error();
    // The 8 and 0 are the bit depth and "not interlaced". The hash is taken over the original RGBA
    // bytes, so for grey and RGB files it matches only if the missing channels expand to exactly
    // what was dropped.
    EXPECT_EQ(independent_read(*png, "codec-sheet.png"), fmt::format("{} 8 0 {} {} {}", c.colour_type, w, h, sha256_hex(pixels)))
        << c.name;
  }
}

TEST(PictureCodec, JpegIsBaselineWithoutSubsamplingAndReadsBack) {
  // Neither 17 nor 9 is a multiple of the 8-pixel JPEG block, so the size checks below also show
  // that the block padding stays out of the stated dimensions.
  auto jpeg = encode_picture(solid(17, 9, {200, 40, 40, 255}), 17, 9, "jpg").value();
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  // The error manager has to be set before the decompressor is created. The standard one ends the
  // process on a fatal error, so a broken JPEG would stop the whole test run rather than fail this
  // test.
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
  // Equal factors of 1 mean that the chroma channels keep full horizontal resolution.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(info.comp_info[c].h_samp_factor, 1);
  jpeg_start_decompress(&info);
  std::vector<unsigned char> row(17 * 3);
  JSAMPROW rows[1] = {row.data()};
  jpeg_read_scanlines(&info, rows, 1);
  // JPEG is lossy even for a flat colour, hence the tolerance.
  EXPECT_NEAR(row[0], 200, 3);
  EXPECT_NEAR(row[1], 40, 3);
  // Only one of the nine rows was read, and libjpeg treats finishing early as an error, so the
  // decompression is aborted instead.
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
  // TIFFGetField is variadic and writes through the pointers unchecked, so these tags need 16-bit
  // variables while the two dimensions need 32-bit ones.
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
  // Reads the last row, whose last pixel starts at byte 4 * 3 = 12. Its red and blue show that the
  // final rows reached the file and that the channel order held.
  TIFFReadScanline(tiff, row.data(), 3, 0);
  EXPECT_EQ(row[12], 1);
  EXPECT_EQ(row[14], 3);
  TIFFClose(tiff);
}

TEST(PictureCodec, RefusesFormatsAndShortBuffers) {
  // One pixel is 4 bytes, enough for 1 x 1, so the first two calls pass the size check and fail on
  // the format, which is case-sensitive. The third needs 8 bytes and fails on size.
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
    // A new picture for each case, since compose_overlays changes it in place. The layer has the
    // same size, so no resizing affects the expected values.
    auto picture = solid(2, 2, {100, 150, 200, 255});
    ASSERT_TRUE(compose_overlays(picture, 2, 2, {{png_layer(2, 2, c.layer), c.multiply}}));
    EXPECT_EQ(std::vector<std::uint8_t>(picture.begin(), picture.begin() + 4),
              std::vector<std::uint8_t>(c.expected.begin(), c.expected.end()));
  }
}

TEST(PictureCodec, HalfSizeLayerIsStretchedAndBadLayersFail) {
  auto picture = solid(8, 8, {255, 255, 255, 255});
  // The layer is one flat colour, so stretching 4 x 4 to 8 x 8 must give the same black
  // everywhere. A border pixel mixed with anything from outside the layer would show up in the
  // loop below.
  ASSERT_TRUE(compose_overlays(picture, 8, 8, {{png_layer(4, 4, {0, 0, 0, 255}), false}}));
  for (std::size_t i = 0; i < picture.size(); i += 4) ASSERT_EQ(picture[i], 0) << i;

  EXPECT_EQ(compose_overlays(picture, 8, 8, {{"not base64!", false}}).error(), "the markup picture is damaged");
  // Valid Base64 that decodes to 8 bytes without a PNG signature, so it passes the first stage and
  // fails in the second. Part of that message comes from libpng, so only its presence is checked.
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
  // The size checks see only rounded pixels; this one pins the reduced scale itself.
  EXPECT_NEAR(picture_region(612, 792, 100, std::nullopt).scale, 9.0843, 1e-3);
}

}  // namespace
}  // namespace velmo::pdf
