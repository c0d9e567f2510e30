/*
 * Checks how annotation descriptions are read from JSON and written back in the form kept in the
 * file. Accepted texts go through the `stored` helper, which reads and writes again, so one
 * comparison covers both directions; refused texts are checked by a fragment of the error message.
 * The last two tests pin down which fault is reported when there are several, and how numbers are
 * rounded and printed. The tests share no state.
 */
#include <gtest/gtest.h>

#include "ostrane/session/annot_spec.h"

namespace ostrane::annots {
namespace {

// A text that is refused fails the test here without stopping it and gives an empty string, so the
// caller's comparison fails as well and the remaining cases still run.
std::string stored(std::string_view text) {
  auto spec = de_annot_spec(text);
  // The message asks for `error()` only when there is no value, since reading the error of a
  // successful result is undefined.
  EXPECT_TRUE(spec) << text << ": " << (spec ? "" : spec.error());
  return spec ? ser_annot_spec(*spec) : std::string();
}

TEST(AnnotSpec, StoredFormFillsDefaultsInDeclarationOrder) {
  struct Case {
    const char* given;
    const char* stored;
  };
  // Absent optional members differ by kind: a shape's `fill` and a markup's `text` are written as
  // null, while a null `label` of a redact mark is left out. The line's stray `x` is dropped as
  // unknown, the callout's `tip` moves to the end, and the picture loses all but its kind.
  const Case cases[] = {
      {R"({"kind":"shape","ellipse":false,"rect":[1,2,3,4],"color":[255,0,0],"width":2,"opacity":0.5})",
       R"({"kind":"shape","ellipse":false,"rect":[1,2,3,4],"color":[255,0,0],"fill":null,"width":2,"opacity":0.5,)"
       R"("dash":"solid","rounded":false})"},
      // Members in any order, `kind` last, integers and 32-bit fractions.
      {R"({"contents":"hi \"you\"\n","color":[1,2,3],"y":0.1,"x":10,"kind":"note"})",
       R"({"kind":"note","x":10,"y":0.1,"color":[1,2,3],"contents":"hi \"you\"\n"})"},
      {R"({"kind":"markup","style":"squiggly","rects":[],"color":[0,0,0],"opacity":1})",
       R"({"kind":"markup","style":"squiggly","rects":[],"color":[0,0,0],"opacity":1,"text":null})"},
      {R"({"kind":"line","from":[0,0],"to":[5.5,-1],"arrow":true,"color":[9,9,9],"width":1,"opacity":1,"x":[]})",
       R"({"kind":"line","from":[0,0],"to":[5.5,-1],"arrow":true,"color":[9,9,9],"width":1,"opacity":1,)"
       R"("dash":"solid","both":false})"},
      {R"({"kind":"ink","strokes":[[],[[1,2],[3,4]]],"color":[1,1,1],"width":3,"opacity":0.25})",
       R"({"kind":"ink","strokes":[[],[[1,2],[3,4]]],"color":[1,1,1],"width":3,"opacity":0.25})"},
      {R"({"kind":"image","rect":[0,0,10,10],"png":"AAAA","label":"Signature","opacity":0.4})", R"({"kind":"image"})"},
      {R"({"kind":"text","x":1,"y":2,"text":"Zoë","size":12,"color":[0,0,255]})",
       R"({"kind":"text","x":1,"y":2,"text":"Zoë","size":12,"color":[0,0,255],"opacity":1})"},
      {R"({"kind":"callout","tip":[5,6],"x":1,"y":2,"text":"A","size":12,"color":[0,0,0]})",
       R"({"kind":"callout","x":1,"y":2,"text":"A","size":12,"color":[0,0,0],"opacity":1,"tip":[5,6]})"},
      {R"({"kind":"redact","rects":[[1,2,3,4]],"label":null})", R"({"kind":"redact","rects":[[1,2,3,4]]})"},
      {R"(  {"kind":"redact","rects":[],"label":" x "}  )", R"({"kind":"redact","rects":[],"label":" x "})"},
  };
  for (const Case& c : cases) EXPECT_EQ(stored(c.given), c.stored) << c.given;
}

TEST(AnnotSpec, RefusedRecordsNameTheirFault) {
  struct Case {
    const char* given;
    const char* named;  // a part the message must hold
  };
  // The shape with `dash` null is refused although a missing `dash` is filled in as solid: a
  // default stands in for an absent member, not for a null one. The last case has an empty
  // fragment, which is found in whatever message comes, so it checks only that text after the
  // object is refused.
  const Case cases[] = {
      {R"({"x":1})", "missing field `kind`"},
      {R"({"kind":"note","kind":"note","x":1,"y":1,"color":[1,1,1],"contents":""})", "duplicate field `kind`"},
      {R"({"kind":"note","x":1,"x":2,"y":1,"color":[1,1,1],"contents":""})", "duplicate field `x`"},
      {R"({"kind":"Note"})", "unknown variant `Note`, expected one of `markup`, `note`, `ink`, `shape`, `line`, "
                             "`image`, `text`, `callout`, `redact`"},
      {R"({"kind":"markup","style":"highlight","rects":[],"color":[1,1,1]})", "missing field `opacity`"},
      {R"({"kind":"markup","style":"Highlight","rects":[],"color":[1,1,1],"opacity":1})", "unknown variant `Highlight`"},
      {R"({"kind":"note","x":1,"y":1,"color":[1,1,1.5],"contents":""})", "1.5"},
      {R"({"kind":"note","x":1,"y":1,"color":[1,1,256],"contents":""})", "256"},
      {R"({"kind":"note","x":1,"y":1,"color":[1,1],"contents":""})", "invalid length 2"},
      {R"({"kind":"line","from":[0,0,0],"to":[1,1],"arrow":false,"color":[1,1,1],"width":1,"opacity":1})",
       "invalid length 3"},
      {R"({"kind":"shape","ellipse":false,"rect":[1,2,3],"color":[1,1,1],"width":1,"opacity":1})",
       "invalid length 3"},
      {R"({"kind":"shape","ellipse":false,"rect":[1,2,3,4],"color":[1,1,1],"width":1,"opacity":1,"dash":null})",
       "null"},
      {R"({"kind":"shape","ellipse":"yes","rect":[1,2,3,4],"color":[1,1,1],"width":1,"opacity":1})", "boolean"},
      {R"({"kind":"text","x":"1","y":2,"text":"A","size":12,"color":[0,0,0]})", "string \"1\""},
      {R"({"kind":"image"})", "missing field `rect`"},
      {R"({"kind":"note","x":1,"y":1,"color":[1,1,1],"contents":""} x)", ""},
  };
  for (const Case& c : cases) {
    auto spec = de_annot_spec(c.given);
    // Must stop the test, as `error()` below may be read only when there is no value; the cases
    // after an accepted one are then not run.
    ASSERT_FALSE(spec) << c.given;
    EXPECT_NE(spec.error().find(c.named), std::string::npos) << c.given << " -> " << spec.error();
  }
}

TEST(AnnotSpec, TheFirstFaultInTheTextIsTheOneNamed) {
  // `y` comes before `x` in the text: its fault is reported, not `x`'s.
  auto spec = de_annot_spec(R"({"kind":"note","y":"a","x":"b","color":[1,1,1],"contents":""})");
  ASSERT_FALSE(spec);
  EXPECT_NE(spec.error().find("\"a\""), std::string::npos) << spec.error();
}

// The value 16777217 is 2^24 + 1, which a 32-bit float cannot hold, so it is read as 16777216. In
// the same way 0.1 is held as the nearest float yet written as 0.1, not with the digits of its
// double value, and 1e-3 comes out as 0.001.
TEST(AnnotSpec, NumbersAreHeldAsFloatsAndWrittenShortest) {
  auto spec = de_annot_spec(R"({"kind":"text","x":0.1,"y":16777217,"text":"","size":1e-3,"color":[0,0,0]})");
  ASSERT_TRUE(spec) << spec.error();
  const auto& text = std::get<TextSpec>(*spec);
  EXPECT_EQ(text.x, 0.1f);
  EXPECT_EQ(text.y, 16777216.0f);
  EXPECT_EQ(ser_annot_spec(*spec),
            R"({"kind":"text","x":0.1,"y":16777216,"text":"","size":0.001,"color":[0,0,0],"opacity":1})");
}

}  // namespace
}  // namespace ostrane::annots
