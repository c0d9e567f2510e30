// Making pictures smaller through edit_pages on the real engine: what poppler
// lists of the saved file's pictures, the refusal that records nothing, and
// undo and redo through the document history.
#include <gtest/gtest.h>

#include <sstream>

#include "velmo/edit/jobs/clean_test_drawing.h"

namespace velmo::edit {
namespace {

using namespace testing;

// Builds an uncompressed image of 8-bit samples, stored row by row with the channels of a pixel
// side by side. The pattern varies with x, y and channel: x = 2, y = 1, channel 1 gives 10 + 3 +
// 70 = 83.
std::string picture_object(int width, int height, bool grey) {
  const int channels = grey ? 1 : 3;
  std::string pixels(static_cast<std::size_t>(width) * height * channels, '\0');
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        pixels[(static_cast<std::size_t>(y) * width + x) * channels + c] = static_cast<char>((x * 5 + y * 3 + c * 70) % 256);
  return stream_object(fmt::format("/Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /{} "
                                   "/BitsPerComponent 8",
                                   width, height, grey ? "DeviceGray" : "DeviceRGB"),
                       pixels);
}

// An A4 sheet with four pictures, each shown one inch square: 300 × 300 RGB
// upright, 63 × 64 RGB, 300 × 300 RGB turned a quarter, 200 × 200 grey.
std::string sheet_with_pictures() {
  // Each matrix maps the unit square of an image to 72 by 72 points, so the pixel width is also
  // the pixels per inch: 300, 63, 300 and 200. The third has its x axis pointing up and its y axis
  // pointing left, so it covers x 128 to 200 and y 400 to 472.
  const std::string content =
      "q 72 0 0 72 100 600 cm /Big Do Q "
      "q 72 0 0 72 300 600 cm /Narrow Do Q "
      "q 0 72 -72 0 200 400 cm /Turned Do Q "
      "q 72 0 0 72 300 400 cm /Grey Do Q";
  const std::size_t first = first_extra_object(1);
  PageSpec page{content, "/MediaBox [0 0 595.28 841.89]",
                fmt::format("/XObject << /Big {} 0 R /Narrow {} 0 R /Turned {} 0 R /Grey {} 0 R >>", first, first + 1,
                            first + 2, first + 3)};
  // The order of these objects must match the names above: /Big is `first`, /Narrow `first + 1`,
  // and so on.
  return pdf_with_pages({page}, "",
                        {picture_object(300, 300, false), picture_object(63, 64, false),
                         picture_object(300, 300, false), picture_object(200, 200, true)});
}

struct Listed {
  int width = 0, height = 0;
  std::string colour, encoding;
  friend bool operator==(const Listed&, const Listed&) = default;
};

// Lets GoogleTest print readable rows when two lists differ.
std::ostream& operator<<(std::ostream& out, const Listed& l) {
  return out << l.width << "x" << l.height << " " << l.colour << " " << l.encoding;
}

// The pictures of the file in drawing order, as `pdfimages -list` gives them.
std::vector<Listed> listed_pictures(const CleanDrawing& d) {
  std::istringstream lines(d.shell("pdfimages -list"));
  std::vector<Listed> out;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream row(line);
    int page = 0, number = 0;
    std::string type;
    Listed l;
    // The heading and the dashed rule do not begin with a number, so reading `page` fails and the
    // line is skipped.
    if (!(row >> page >> number >> type >> l.width >> l.height >> l.colour)) continue;
    std::string comp, bpc;
    row >> comp >> bpc >> l.encoding;
    out.push_back(l);
  }
  return out;
}

const std::vector<Listed> kAsMade = {
    {300, 300, "rgb", "image"}, {63, 64, "rgb", "image"}, {300, 300, "rgb", "image"}, {200, 200, "gray", "image"}};
// At 150 dpi over one inch the first picture goes from 300 to 150 pixels and the grey one from 200
// to 150, which is above 1.3 × 150 = 195. The small one is already coarser, and the turned one is
// listed as made.
const std::vector<Listed> kShrunkTo150 = {
    {150, 150, "rgb", "jpeg"}, {63, 64, "rgb", "image"}, {300, 300, "rgb", "image"}, {150, 150, "gray", "jpeg"}};

TEST(ShrinkImages, PicturesFinerThanAskedAreResampledAndTheRestStayAsTheyAre) {
  CleanDrawing d("shrink-150", sheet_with_pictures());
  ASSERT_EQ(listed_pictures(d), kAsMade);
  EXPECT_EQ(d.ok(R"({"kind":"shrinkImages","shrink":{"dpi":150,"quality":75}})"), "Make pictures smaller");
  d.save();
  EXPECT_EQ(listed_pictures(d), kShrunkTo150);
}

TEST(ShrinkImages, NothingAboveTheResolutionIsSaidAndRecordsNoStep) {
  CleanDrawing d("shrink-none", sheet_with_pictures());
  // 300 pixels an inch is within 1.3 times 240; the grey one is 200.
  EXPECT_EQ(d.refused(R"({"kind":"shrinkImages","shrink":{"dpi":240,"quality":75}})"),
            "No pictures are above that resolution.");
  // 35.9 lies just under the lower limit, so a check that rounded first would let it through.
  EXPECT_EQ(d.refused(R"({"kind":"shrinkImages","shrink":{"dpi":35.9,"quality":75}})"),
            "Choose a resolution between 36 and 1200 dpi.");
  d.save();
  EXPECT_EQ(listed_pictures(d), kAsMade);
}

TEST(ShrinkImages, UndoPutsThePicturesBackAndRedoShrinksThemAgain) {
  CleanDrawing d("shrink-undo", sheet_with_pictures());
  // The quality differs from the first test, but the listing has no column for it, so the same
  // expected table serves.
  d.ok(R"({"kind":"shrinkImages","shrink":{"dpi":150,"quality":60}})");
  EXPECT_EQ(d.travel(-1), "");
  d.save();
  EXPECT_EQ(listed_pictures(d), kAsMade);
  EXPECT_EQ(d.travel(+1), "Make pictures smaller");
  d.save();
  EXPECT_EQ(listed_pictures(d), kShrunkTo150);
}

}  // namespace
}  // namespace velmo::edit
