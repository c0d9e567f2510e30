/*
 * Checks the value readers on small objects parsed from PDF syntax, covering the accepted forms,
 * wrong types and values behind references. Each test builds its objects in an Objects instance,
 * whose empty PDF gives references something to point into. Expected results show where the
 * readers differ, above all in what they do with an element or entry of the wrong type.
 */
#include "velmo/markup/parse/object_readers.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

namespace velmo::markup {
namespace {

// Objects parsed in a small file of their own, so references can be made.
struct Objects {
  // Owns what the parsed handles refer to, so it must live as long as they are used.
  QPDF pdf;
  Objects() { pdf.emptyPDF(); }
  QPDFObjectHandle parse(const std::string& text) { return QPDFObjectHandle::parse(&pdf, text); }
  // An indirect object holding `text`; its reference.
  QPDFObjectHandle indirect(const std::string& text) { return pdf.makeIndirectObject(parse(text)); }
};

TEST(ObjectReaders, ResolveFollowsReferencesAndMissingObjectsAreNull) {
  Objects o;
  const QPDFObjectHandle target = o.indirect("<< /A 1 >>");
  EXPECT_TRUE(resolve_object(target).isDictionary());
  // Object 99 was never made, and the next line uses a handle that holds nothing at all; both have
  // to come back as null.
  EXPECT_TRUE(resolve_object(o.pdf.getObject(99, 0)).isNull());
  EXPECT_TRUE(resolve_object(QPDFObjectHandle()).isNull());
}

TEST(ObjectReaders, DictEntryDictTakesDictionariesOnly) {
  Objects o;
  const QPDFObjectHandle inner = o.indirect("<< /W 2 >>");
  // Holds an integer, a name and an empty dictionary, so only S and the R added next may be
  // returned.
  QPDFObjectHandle dict = o.parse("<< /BS 1 /N /Name /S << >> >>");
  dict.replaceKey("/R", inner);
  EXPECT_TRUE(dict_entry_dict(dict, "S"));
  EXPECT_EQ(dict_entry_dict(dict, "R")->getKey("/W").getIntValue(), 2);
  EXPECT_FALSE(dict_entry_dict(dict, "BS"));
  EXPECT_FALSE(dict_entry_dict(dict, "N"));
  EXPECT_FALSE(dict_entry_dict(dict, "Missing"));
}

TEST(ObjectReaders, Rect4AndNumberLists) {
  Objects o;
  // The fourth number sits behind a reference, which shows that elements are resolved one by one.
  const QPDFObjectHandle four = o.indirect("4");
  QPDFObjectHandle through_ref = o.parse("[1 2.5 3]");
  through_ref.appendItem(four);
  EXPECT_EQ(read_rect4(through_ref), (std::array<double, 4>{1, 2.5, 3, 4}));
  // Non-numbers are passed over by read_rect4 but spoil a number list.
  EXPECT_EQ(read_rect4(o.parse("[1 /X 2 3 4]")), (std::array<double, 4>{1, 2, 3, 4}));
  // Rect has four elements but only three numbers, and Five has one number too many, so neither
  // makes a rectangle.
  QPDFObjectHandle dict = o.parse("<< /Rect [1 2 3 /N] /Five [1 2 3 4 5] /E [] /V [1 (x) 2] >>");
  EXPECT_FALSE(read_rect4(dict.getKey("/Rect")));
  EXPECT_FALSE(read_annot_numbers(dict, "Rect"));
  EXPECT_FALSE(read_rect4(dict.getKey("/Five")));
  EXPECT_EQ(read_annot_numbers(dict, "Five")->size(), 5u);
  EXPECT_EQ(read_annot_numbers(dict, "E"), std::vector<double>{});
  EXPECT_FALSE(read_annot_numbers(dict, "V"));
  EXPECT_FALSE(read_annot_numbers(dict, "Missing"));
}

TEST(ObjectReaders, NamesAndTextStrings) {
  Objects o;
  // In D the octal escape 351 is byte 0xE9, é, and 200 is 0x80, the bullet. In Undef 177 and 255
  // are 0x7F and 0xAD, which have no character and disappear. Odd has three bytes after its mark,
  // and Lone is a low surrogate without its high one.
  const QPDFObjectHandle dict = o.parse(
      "<< /N /Caf#C3#A9 /Bad /A#FFB /U <FEFF00430061006600E9> /E <EFBBBF436166C3A9>"
      " /D (Caf\\351 \\200) /Odd <FEFF0043 00> /I 12 /Lone <FEFFDC00> /Undef (a\\177b\\255c) >>");
  EXPECT_EQ(read_annot_name(dict, "N"), "Café");
  EXPECT_EQ(read_annot_name(dict, "Bad"), "A\uFFFDB");
  EXPECT_EQ(read_annot_name(dict, "U"), "Café");
  EXPECT_EQ(read_annot_name(dict, "E"), "Café");
  EXPECT_EQ(read_annot_name(dict, "D"), "Café \u2022");
  EXPECT_EQ(read_annot_name(dict, "Undef"), "abc");
  EXPECT_FALSE(read_annot_name(dict, "Odd"));
  EXPECT_FALSE(read_annot_name(dict, "Lone"));
  EXPECT_FALSE(read_annot_name(dict, "I"));
  EXPECT_FALSE(read_annot_name(dict, "Missing"));
  // The length is given because the last byte is zero, which would end a plain C string early.
  EXPECT_EQ(decode_pdf_text(std::string_view("\xFE\xFF\xD8\x3D\xDE\x00", 6)), "\U0001F600");
}

TEST(ObjectReaders, MeasureScales) {
  struct Case {
    const char* measure;
    std::optional<double> mm_per_pt;
    const char* label;
  };
  // In the second case C gives 30.48 mm per point, which alone would be labelled 1:86.4, yet the
  // label is 1:48 because a readable R takes precedence. In the third, R gives 3048 / 25.4 = 120.
  // A blank R falls back to the factor: 0.001 m is 1 mm per point, or 1:2.8.
  const Case cases[] = {
      {"<< /Subtype /RL /R (1 mm = 100 mm) /X [<< /U (mm) /C 35.27777777777778 >>] >>",
       35.27777777777778, "1:100"},
      {"<< /R (1/4 in = 1 ft) /X [<< /U (ft) /C 0.1 >>] >>", 30.48, "1:48"},
      {"<< /R (1 in = 10 ft) /X [<< /U (in) /C 1 >>] >>", 25.4, "1:120"},
      {"<< /R (about one to fifty) /X [<< /U (mm) /C 2 >>] >>", 2, "about one to fifty"},
      {"<< /X [<< /U (mm) /C 35.2777777777 >>] >>", 35.2777777777, "1:100"},
      {"<< /X [<< /U (Millimetres.) /C 0.35277777777777775 >>] >>", 0.35277777777777775, "1:1"},
      {"<< /R (  ) /X [<< /U (m) /C 0.001 >>] >>", 1, "1:2.8"},
      {"<< /X [<< /U (\") /C 1 >>] >>", 25.4, "1:72"},
      {"<< /Subtype /GEO /X [<< /U (mm) /C 1 >>] >>", std::nullopt, ""},
      {"<< /X [<< /U (furlong) /C 1 >>] >>", std::nullopt, ""},
      {"<< /X [<< /U (mm) /C 0 >>] >>", std::nullopt, ""},
      {"<< /X [<< /U (mm) /C -1 >>] >>", std::nullopt, ""},
      {"<< /X [<< /U /mm /C 1 >>] >>", std::nullopt, ""},
      {"<< /X << /U (mm) /C 1 >> >>", std::nullopt, ""},
      {"<< /X [] >>", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    Objects o;
    const auto scale = read_measure_scale(o.parse(c.measure));
    // Stops on a mismatch, so past the next line both sides are known to hold a value.
    ASSERT_EQ(scale.has_value(), c.mm_per_pt.has_value()) << c.measure;
    if (!scale) continue;
    EXPECT_DOUBLE_EQ(scale->mmPerPt, *c.mm_per_pt) << c.measure;
    EXPECT_EQ(scale->label, c.label) << c.measure;
  }
}

TEST(ObjectReaders, MeasureNumberThroughReferenceIsRefused) {
  Objects o;
  QPDFObjectHandle format = o.parse("<< /U (mm) >>");
  format.replaceKey("/C", o.indirect("1"));
  QPDFObjectHandle measure = o.parse("<< /X [] >>");
  // The handle returned by getKey refers to the measure's own array, so the append changes the
  // measure itself.
  measure.getKey("/X").appendItem(format);
  EXPECT_FALSE(read_measure_scale(measure));
  // The number format itself may be indirect.
  format.replaceKey("/C", QPDFObjectHandle::newInteger(1));
  // A new measure, since the first one already holds the same format directly; here the format is
  // reached through a reference, while its C is now a direct number.
  QPDFObjectHandle through_ref = o.parse("<< /X [] >>");
  through_ref.getKey("/X").appendItem(o.pdf.makeIndirectObject(format));
  EXPECT_TRUE(read_measure_scale(through_ref));
}

}  // namespace
}  // namespace velmo::markup
