// A square or circle of another program that names no interior colour is
// read with the colour its own appearance fills with; one that fills nothing,
// fills in a space we cannot name, or carries the app's private dictionary
// keeps the fill its entries give.
#include "velmo/markup/parse/appearance_fill.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include "velmo/markup/parse/annot_reading.h"

namespace velmo::markup {
namespace {

const PageFrame letter{0, 0, 612, 792, 0};

// The annotation `dict` with a normal appearance of `content` (under the
// state /On when the dictionary names a state), read as a markup.
std::optional<Markup> read_with_appearance(const std::string& dict, const std::string& content) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFObjectHandle form = QPDFObjectHandle::newStream(&pdf, content);
  form.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] >>"));
  QPDFObjectHandle annot = QPDFObjectHandle::parse(&pdf, dict);
  QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
  if (annot.getKey("/AS").isName()) {
    QPDFObjectHandle states = QPDFObjectHandle::newDictionary();
    states.replaceKey("/On", pdf.makeIndirectObject(form));
    ap.replaceKey("/N", states);
  } else {
    ap.replaceKey("/N", pdf.makeIndirectObject(form));
  }
  annot.replaceKey("/AP", ap);
  const std::string subtype = annot.getKey("/Subtype").getName().substr(1);
  return read_annot_style(annot, subtype, AnnotPage{letter, std::nullopt, {}});
}

TEST(AppearanceFill, ASquareOrCircleWithoutInteriorColourTakesTheColourItsAppearanceFillsWith) {
  struct Case {
    const char* name;
    const char* dict;
    const char* content;
    std::optional<Rgb> fill;
  };
  const Case cases[] = {
      {"rgb fill then stroke", "<< /Subtype /Square /Rect [0 0 100 100] /C [0 0 1] >>",
       "0 0 1 RG 1 0.5 0 rg 2 w 1 1 98 98 re B", Rgb{255, 128, 0}},
      {"gray fill of a circle", "<< /Subtype /Circle /Rect [0 0 100 100] >>",
       "0.5 g 50 0 m 100 50 l 50 100 l 0 50 l h f", Rgb{128, 128, 128}},
      {"cmyk fill", "<< /Subtype /Square /Rect [0 0 100 100] >>", "0 1 1 0 k 0 0 100 100 re f*", Rgb{255, 0, 0}},
      {"fill in a named device space", "<< /Subtype /Square /Rect [0 0 100 100] >>",
       "/DeviceRGB cs 0 1 0 sc 0 0 100 100 re f", Rgb{0, 255, 0}},
      {"no colour set: black", "<< /Subtype /Square /Rect [0 0 100 100] >>", "0 0 100 100 re f", Rgb{0, 0, 0}},
      {"a colour put back by Q", "<< /Subtype /Square /Rect [0 0 100 100] >>",
       "0 0 1 rg q 1 0 0 rg Q 0 0 100 100 re f", Rgb{0, 0, 255}},
      {"the state the annotation shows", "<< /Subtype /Square /Rect [0 0 100 100] /AS /On >>",
       "1 1 0 rg 0 0 100 100 re f", Rgb{255, 255, 0}},
      {"outline only", "<< /Subtype /Square /Rect [0 0 100 100] /C [1 0 0] >>", "1 0 0 RG 1 1 98 98 re S",
       std::nullopt},
      {"a space we cannot name", "<< /Subtype /Square /Rect [0 0 100 100] >>",
       "/CS0 cs 0.3 sc 0 0 100 100 re f", std::nullopt},
      {"unreadable content", "<< /Subtype /Square /Rect [0 0 100 100] >>", "1 0 0 rg ( 0 0 100 100 re f",
       std::nullopt},
      {"the interior colour wins", "<< /Subtype /Square /Rect [0 0 100 100] /IC [0 0 1] >>",
       "1 0 0 rg 0 0 100 100 re f", Rgb{0, 0, 255}},
      {"the app's own markup", "<< /Subtype /Square /Rect [0 0 100 100] /Velmo << /Kind /rect >> >>",
       "1 0 0 rg 0 0 100 100 re f", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = read_with_appearance(c.dict, c.content);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->style.fill, c.fill);
  }
}

TEST(AppearanceFill, TheFillIsShownAtTheMarkupsOpacity) {
  auto m = read_with_appearance("<< /Subtype /Square /Rect [0 0 100 100] /CA 0.6 >>", "1 0 0 rg 0 0 100 100 re f");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->style.fill, (Rgb{255, 0, 0}));
  EXPECT_DOUBLE_EQ(m->style.fillOpacity, 0.6);
}

}  // namespace
}  // namespace velmo::markup
