/*
 * Checks which JSON the readers for regions, render kinds and overlays accept, and that malformed
 * input is refused rather than repaired.
 */
#include "velmo/pdf/region.h"

#include <gtest/gtest.h>

#include "velmo/pdf/picture_codec.h"

namespace velmo::pdf {
namespace {

TEST(RegionReader, ObjectsArraysAndRefusals) {
  // The keys are out of order and one is unknown, so fields must be matched by name.
  auto region = json::read_text<Region>(R"({"h":4,"w":3,"y":-2,"x":1,"scale":1.5,"other":true})");
  ASSERT_TRUE(region) << region.error();
  EXPECT_EQ(region->x, 1);
  EXPECT_EQ(region->y, -2);
  EXPECT_EQ(region->w, 3u);
  EXPECT_EQ(region->h, 4u);
  EXPECT_EQ(region->scale, 1.5f);
  EXPECT_TRUE(json::read_text<Region>("[2, 0, 0, 10, 10]"));
  // In order: a fraction, a negative size, a missing key, a repeated key, a short array, a value
  // one above the int32 maximum, and null.
  for (const char* bad : {R"({"scale":1,"x":1.5,"y":0,"w":1,"h":1})", R"({"scale":1,"x":0,"y":0,"w":-1,"h":1})",
                          R"({"scale":1,"x":0,"y":0,"w":1})", R"({"scale":1,"x":0,"x":0,"y":0,"w":1,"h":1})",
                          "[1, 0, 0, 1]", R"({"scale":1,"x":2147483648,"y":0,"w":1,"h":1})", "null"})
    EXPECT_FALSE(json::read_text<Region>(bad)) << bad;
}

TEST(RegionReader, RenderKindsAreExact) {
  EXPECT_EQ(json::read_text<RenderKind>(R"("thumb")").value(), RenderKind::Thumb);
  for (const char* bad : {R"("Main")", R"("zoom")", "1", R"({"main":null})"})
    EXPECT_FALSE(json::read_text<RenderKind>(bad)) << bad;
  // The message lists the accepted names in order, so changing the name table changes this text.
  EXPECT_EQ(json::read_text<RenderKind>(R"("zoom")").error(),
            "unknown variant `zoom`, expected one of `main`, `detail`, `thumb`");
}

TEST(OverlayReader, ObjectOrPair) {
  auto object = json::read_text<Overlay>(R"({"png":"AAAA"})");
  ASSERT_TRUE(object);
  // An overlay without `multiply` gets false, whereas `png` is required and may not be repeated.
  EXPECT_FALSE(object->multiply);
  auto pair = json::read_text<Overlay>(R"(["AAAA", true])");
  ASSERT_TRUE(pair);
  EXPECT_TRUE(pair->multiply);
  EXPECT_FALSE(json::read_text<Overlay>(R"({"multiply":true})"));
  EXPECT_FALSE(json::read_text<Overlay>(R"({"png":"A","png":"B"})"));
}

}  // namespace
}  // namespace velmo::pdf
