// Finding places for fields on flat forms, adding fields there and filling
// them through PDFium's form fill; the filled file read back by poppler.
#include "velmo/doc/fields.h"

#include "velmo/doc/stamp_test_support.h"
#include "velmo/doc/field_detect.h"

namespace velmo::doc {
namespace {

using namespace velmo::doc::stamp_testing;
using pdf::testing::open_ok;
using pdf::testing::pdf_from_objects;
using pdf::testing::pdf_with_pages;
using pdf::testing::write_file;

// A failed search is recorded with EXPECT, because ASSERT can't be used in a function that returns
// a value. The empty list returned then makes the caller's own size check stop the test instead of
// reading an error as a result.
std::vector<edit::FoundField> found_in(pdf::DocId doc) {
  auto found = on_doc<std::vector<edit::FoundField>>(doc, [](pdf::EngineDoc& d) { return find_fields_job(d); });
  EXPECT_TRUE(found) << (found ? "" : found.error());
  return found ? *found : std::vector<edit::FoundField>{};
}

// Reads the fields afresh on each call, so a list taken before a fill keeps the old values and has
// to be taken again afterwards. In the documents opened here the uid of a page starts out as its
// position from 1.
std::vector<FieldInfo> fields_of(pdf::DocId doc, std::uint32_t uid = 1) {
  auto listed = on_doc<std::vector<FieldInfo>>(doc, [uid](pdf::EngineDoc& d) { return list_fields_job(d, uid); });
  EXPECT_TRUE(listed) << (listed ? "" : listed.error());
  return listed ? *listed : std::vector<FieldInfo>{};
}

TEST(FindFields, BoxesAreCheckBoxesOrTextBoxesBySize) {
  struct Case {
    float w, h;
    std::size_t found;
    bool check, multiline;
  };
  // The sizes straddle the limits: 6 and 20 point squares are check boxes, while 5 is too small
  // and 21 is too large for a check box and still not taken as a text box. At a width of 100, a
  // height of 34 gives one line and 40 gives several.
  const std::vector<Case> cases = {
      {20, 20, 1, true, false},   {21, 21, 0, false, false}, {100, 40, 1, false, true},
      {100, 34, 1, false, false}, {6, 6, 1, true, false},    {5, 5, 0, false, false},
  };
  for (const Case& c : cases) {
    // Filled, not stroked: PDFium's bounds of a stroked box include the line.
    const std::string content = fmt::format("0.9 g 100 500 {} {} re f", c.w, c.h);
    const auto doc = open_ok(write_file(fmt::format("find-{}x{}.pdf", c.w, c.h),
                                        pdf_with_pages({{content, "/MediaBox [0 0 595.28 841.89]"}})));
    const auto found = found_in(doc);
    // The count is asserted first because the checks below read found[0]; the cases that expect
    // nothing end at the next line.
    ASSERT_EQ(found.size(), c.found) << c.w << " x " << c.h;
    if (found.empty()) continue;
    EXPECT_EQ(found[0].check, c.check);
    EXPECT_EQ(found[0].multiline, c.multiline);
    // The left edge moves in by 1 for a check box and 1.5 for a text box, while the top moves down
    // by 1 for both. The 20 x 20 box at (100, 500) gives left 101 and top 519; the 100 x 40 box
    // gives left 101.5 and top 539.
    const float inset = c.check ? 1.0f : 1.5f;
    EXPECT_NEAR(found[0].rect[0], 100 + inset, 0.01);
    EXPECT_NEAR(found[0].rect[3], 500 + c.h - 1, 0.01);
  }
}

TEST(FindFields, RulesAndUnderscoresUnderPrintedTextAndBandOrder) {
  // A rule with a text line 10 points above: a field 9 points tall; a run of
  // three underscores is a field, two are not; a turned page gives nothing.
  const std::string content =
      "1 w 50 700 m 250 700 l S "
      "BT /F1 10 Tf 60 710 Td (Name) Tj ET "
      "BT /F1 10 Tf 50 600 Td (___) Tj ET "
      "BT /F1 10 Tf 50 550 Td (__) Tj ET";
  const auto doc = open_ok(write_file("find-rules.pdf", pdf_with_pages({{content}, {content, "/MediaBox [0 0 612 792] /Rotate 90"}})));
  const auto found = found_in(doc);
  // Both pages hold the same content, so a count of two shows that the turned page added nothing
  // and that the pair of underscores was passed over.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].uid, 1u);
  EXPECT_NEAR(found[0].rect[1], 701, 0.6);
  EXPECT_NEAR(found[0].rect[3], 709, 0.6);  // one point under the printed line
  // The underscores stand at height 600, below the rule at 700, so their field comes second
  // although both start at x 50.
  EXPECT_NEAR(found[1].rect[0], 50, 0.5);
  EXPECT_LT(found[1].rect[3], found[0].rect[3]);
}

TEST(FindFields, SortByBandPutsHigherBandsFirstThenLeftToRight) {
  // The tops 15.1 and 15.2 fall in one band and are ordered by left edge, 10 before 80. The top
  // 14.9 is just 0.2 lower but lies in the band below, so that box comes last although its left
  // edge, 50, is smaller than 80.
  std::vector<Candidate> list = {{{50, 0, 60, 14.9f}}, {{80, 0, 90, 15.1f}}, {{10, 0, 20, 15.2f}}};
  sort_by_band(list);
  EXPECT_FLOAT_EQ(list[0].rect[0], 10);
  EXPECT_FLOAT_EQ(list[1].rect[0], 80);
  EXPECT_FLOAT_EQ(list[2].rect[0], 50);
}

// A form with five text fields already in its Fields array.
std::string form_with_five_fields() {
  // References go by position in this list, counted from 1: these four are objects 1 to 4, the
  // loop adds the widgets as 5 to 9, and the annotation list pushed last becomes 10. An object
  // inserted in between would break the numbers written in Fields, Annots and P. Annots is a
  // reference here rather than an array in the page itself, so adding fields must cope with that
  // form.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents 4 0 R /Annots 10 0 R >>",
      pdf::testing::stream_object("", "1 w 100 300 20 20 re S 100 200 200 40 re S"),
  };
  std::string annots;
  for (int i = 0; i < 5; ++i) {
    // The widgets carry no value and no DA of their own, so the text style comes from the form's.
    // They step down by 30 points: old0 spans 700 to 720, old4 580 to 600.
    objects.push_back(fmt::format("<< /Type /Annot /Subtype /Widget /FT /Tx /T (old{}) /Rect [50 {} 150 {}] /P 3 0 R >>",
                                  i, 700 - 30 * i, 720 - 30 * i));
    annots += fmt::format("{} 0 R ", 5 + i);
  }
  objects.push_back("[" + annots + "]");
  return pdf_from_objects(objects);
}

TEST(AddFields, NamesNewFieldsAfterTheExistingOnesAndFillsThem) {
  const auto doc = open_ok(write_file("add-fields.pdf", form_with_five_fields()));
  // These are the two boxes drawn on the page with the insets of the finder applied: the 20 x 20
  // box at (100, 300) becomes 101 to 119 across, and the 200 x 40 box at (100, 200) becomes 101.5
  // to 298.5.
  const std::vector<edit::FoundField> wanted = {{1, {101, 301, 119, 319}, true, false},
                                                {1, {101.5f, 201, 298.5f, 239}, false, true}};
  // The rewritten file as it goes to PDFium, before PDFium draws its own
  // appearances for the form that needs them.
  auto rewritten = on_doc<std::string>(doc, [&](pdf::EngineDoc& d) { return bytes_with_fields(d, wanted); });
  ASSERT_TRUE(rewritten) << rewritten.error();
  const std::string qdf = qdf_text(write_file("add-fields-rewritten.pdf", *rewritten));
  // The box is 119 - 101 = 18 points wide and the mark's size is 0.8 of that. Character 4 of
  // ZapfDingbats is the check mark.
  EXPECT_NE(qdf.find("q 0 g BT /ZaDb 14.40 Tf 3.60 3.96 Td (4) Tj ET Q"), std::string::npos) << "18 x 18: size 14.4";
  EXPECT_NE(qdf.find("/NeedAppearances true"), std::string::npos);
  // 4096 is bit 13 of the field flags, which marks a text field as multi-line.
  EXPECT_NE(qdf.find("/Ff 4096"), std::string::npos);
  // The number follows from the five fields already there, although they are called old0 to old4.
  EXPECT_NE(qdf.find("/T (qz_field_6)"), std::string::npos);

  // Building the bytes above left the open document alone, so this call starts from the same five
  // fields and gives out the names 6 and 7 again.
  auto added = on_doc<std::size_t>(doc, [&](pdf::EngineDoc& d) { return add_form_fields(d, wanted); });
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(*added, 2u);

  const auto listed = fields_of(doc);
  ASSERT_EQ(listed.size(), 7u);
  EXPECT_EQ(listed[5].name, "qz_field_6");
  EXPECT_EQ(listed[5].kind, "checkbox");
  EXPECT_EQ(listed[6].name, "qz_field_7");
  EXPECT_EQ(listed[6].kind, "text");
  EXPECT_TRUE(listed[6].multiline);

  // Filling: the text through PDFium's form fill, the box by a click.
  auto previous = on_doc<edit::FieldValue>(doc, [&](pdf::EngineDoc& d) {
    // The widget's own index is passed, not its place in the list. It may be taken from the
    // listing made before the fill, since filling adds or removes no widgets.
    return set_field(d, 1, listed[6].index, edit::FieldText{"APPROVED FOR CONSTRUCTION"});
  });
  ASSERT_TRUE(previous) << previous.error();
  // A field without a value answers with empty text, in the same kind as the value that was set,
  // so the answer can be handed back to set_field as the undo.
  EXPECT_EQ(*previous, edit::FieldValue(edit::FieldText{""}));
  auto was = on_doc<edit::FieldValue>(doc, [&](pdf::EngineDoc& d) {
    return set_field(d, 1, listed[5].index, edit::FieldChecked{true});
  });
  ASSERT_TRUE(was) << was.error();
  EXPECT_EQ(*was, edit::FieldValue(edit::FieldChecked{false}));
  const auto filled = fields_of(doc);
  EXPECT_EQ(filled[6].value, "APPROVED FOR CONSTRUCTION");
  EXPECT_TRUE(filled[5].checked);

  const auto file = save_open_doc(doc, "add-fields-filled.pdf");
  // poppler draws the filled field, wrapped in its multi-line box.
  const std::string text = poppler_text(file);
  // The phrase is looked for in two parts because the line may break between them in a box 197
  // points wide.
  EXPECT_NE(text.find("APPROVED FOR"), std::string::npos) << text;
  EXPECT_NE(text.find("CONSTRUCTION"), std::string::npos) << text;
  // Setting the state it already has changes nothing and gives the same state back.
  auto same = on_doc<edit::FieldValue>(doc, [&](pdf::EngineDoc& d) {
    return set_field(d, 1, listed[5].index, edit::FieldChecked{true});
  });
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, edit::FieldValue(edit::FieldChecked{true}));
}

TEST(AddFields, ADocumentWithoutFormGetsOneAndEmptyOrMissingPagesChangeNothing) {
  const auto doc = open_ok(write_file("add-fields-new-form.pdf", pdf_with_pages({{""}, {""}})));
  // An empty list is a success with a count of 0, not an error.
  auto none = on_doc<std::size_t>(doc, [](pdf::EngineDoc& d) { return add_form_fields(d, {}); });
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
  auto missing = on_doc<std::size_t>(doc, [](pdf::EngineDoc& d) {
    // The first place is valid and the second names an absent page. The whole call is refused, and
    // the empty listing of page 1 below shows that the valid place was not added either.
    return add_form_fields(d, {{1, {10, 10, 100, 30}, false, false}, {42, {10, 10, 100, 30}, false, false}});
  });
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "page not found");
  EXPECT_TRUE(fields_of(doc).empty());
  auto added = on_doc<std::size_t>(doc, [](pdf::EngineDoc& d) {
    return add_form_fields(d, {{2, {10, 10, 100, 30}, false, false}});
  });
  ASSERT_TRUE(added) << added.error();
  const auto listed = fields_of(doc, 2);
  ASSERT_EQ(listed.size(), 1u);
  // The refused call used up no number, so the first field that really gets added is number 1.
  EXPECT_EQ(listed[0].name, "qz_field_1");
  EXPECT_FALSE(listed[0].multiline);
  const std::string qdf = qdf_text(save_open_doc(doc, "add-fields-new-form-saved.pdf"));
  EXPECT_NE(qdf.find("/DA (/Helv 0 Tf 0 g)"), std::string::npos);
  // The check mark font is put into a new form's resources even though the one field added here is
  // a text field.
  EXPECT_NE(qdf.find("/BaseFont /ZapfDingbats"), std::string::npos);
}

TEST(SetFields, MissingFormOrFieldIsRefused) {
  const auto flat = open_ok(write_file("set-field-flat.pdf", pdf_with_pages({{""}})));
  // The flat file has no widget 0 either; the missing form is what gets reported.
  auto no_form = on_doc<edit::FieldValue>(flat, [](pdf::EngineDoc& d) { return set_field(d, 1, 0, edit::FieldText{"x"}); });
  ASSERT_FALSE(no_form);
  EXPECT_EQ(no_form.error(), "this PDF has no form");
  const auto form = open_ok(write_file("set-field-form.pdf", form_with_five_fields()));
  // The page has five widgets, indexed 0 to 4, so 9 lies past the end.
  auto no_field = on_doc<edit::FieldValue>(form, [](pdf::EngineDoc& d) { return set_field(d, 1, 9, edit::FieldText{"x"}); });
  ASSERT_FALSE(no_field);
  EXPECT_EQ(no_field.error(), "field not found");
  auto no_page = on_doc<edit::FieldValue>(form, [](pdf::EngineDoc& d) { return set_field(d, 7, 0, edit::FieldText{"x"}); });
  ASSERT_FALSE(no_page);
  EXPECT_EQ(no_page.error(), "page not found");
  auto unlisted = on_doc<std::vector<FieldInfo>>(form, [](pdf::EngineDoc& d) { return list_fields_job(d, 7); });
  ASSERT_FALSE(unlisted);
  EXPECT_EQ(unlisted.error(), "page not found");
}

}  // namespace
}  // namespace velmo::doc

namespace velmo::doc {
namespace {

using namespace velmo::doc::stamp_testing;
using pdf::testing::open_ok;
using pdf::testing::pdf_from_objects;
using pdf::testing::write_file;

TEST(SetFields, AListBoxTakesTheChosenOptionsAndIgnoresIndexesBeyondThem) {
  // The flag 2097152 is 2 to the power 21, bit 22, which lets a choice field take several options;
  // the combo bit is not set, so it is a list box. Object 4 is field and widget in one, and so
  // stands in both Fields and Annots.
  const auto doc = open_ok(write_file(
      "set-field-list.pdf",
      pdf_from_objects({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) >> >>",
                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 841.89 595.28] /Annots [4 0 R] >>",
                        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (Revision) /Rect [100 400 300 480] "
                        "/Opt [(A) (B) (C)] /P 3 0 R >>"})));
  // Despite its name this lists the fields anew at each call, so the checks after set_field see
  // the new state.
  const auto before = [&] {
    auto listed = on_doc<std::vector<FieldInfo>>(doc, [](pdf::EngineDoc& d) { return list_fields_job(d, 1); });
    EXPECT_TRUE(listed);
    return listed ? *listed : std::vector<FieldInfo>{};
  };
  ASSERT_EQ(before().size(), 1u);
  EXPECT_EQ(before()[0].kind, "list");
  EXPECT_EQ(before()[0].options, (std::vector<std::string>{"A", "B", "C"}));
  auto previous = on_doc<edit::FieldValue>(doc, [](pdf::EngineDoc& d) {
    // Option indexes count from 0: 2 selects C, while 7 lies beyond the three options and is
    // dropped without an error.
    return set_field(d, 1, 0, edit::FieldChoice{{2, 7}});
  });
  ASSERT_TRUE(previous) << previous.error();
  EXPECT_EQ(*previous, edit::FieldValue(edit::FieldChoice{}));
  EXPECT_EQ(before()[0].selected, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(before()[0].value, "C");
  // The inverse puts the earlier choice back.
  auto undone = on_doc<edit::FieldValue>(doc, [&](pdf::EngineDoc& d) { return set_field(d, 1, 0, *previous); });
  ASSERT_TRUE(undone) << undone.error();
  // The answer is the selection the field really held, {2}, and not the {2, 7} that was asked for.
  // Setting the empty choice cleared it.
  EXPECT_EQ(*undone, edit::FieldValue(edit::FieldChoice{{2}}));
  EXPECT_TRUE(before()[0].selected.empty());
}

}  // namespace
}  // namespace velmo::doc
