/*
 * The tests build small PDFs in memory and run them through the real PDFium, checking both the
 * structures and the JSON written from them. One covers the widgets of a real form, the other
 * finds places to fill in on pages that have only drawn lines.
 */
#include "ostrane/doc/form_fields.h"

#include <nlohmann/json.hpp>

#include "ostrane/text/reading_test_support.h"

namespace ostrane::doc {
namespace {
using namespace ostrane::testing;

// A one-page form: two comments, then a multi-line read-only text field, a
// check box whose value is its export value and a list box.
std::string form_pdf() {
  // Extra objects are numbered from here in the order they are given below, so ref(0) and ref(1)
  // are the comments, ref(2) to ref(4) the fields and ref(5) the appearance stream that both check
  // box states share. Adding an object in between shifts the later references.
  const std::size_t first = velmo::pdf::testing::first_extra_object(1);
  const auto ref = [&](std::size_t i) { return std::to_string(first + i) + " 0 R"; };
  const std::string annots = ref(0) + " " + ref(1) + " " + ref(2) + " " + ref(3) + " " + ref(4);
  return pdf_with_pages(
      {{"", "/MediaBox [0 0 595 842] /Annots [" + annots + "]"}},
      "/AcroForm << /Fields [" + ref(2) + " " + ref(3) + " " + ref(4) + "] >>",
      {"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>",
       "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] >>",
       "<< /Type /Annot /Subtype /Widget /FT /Tx /T (notes) /TU (Your notes) /Ff 4097 /V (hello) "
       "/Rect [100 700 300 760] /P 4 0 R >>",
       "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [100 600 112 612] /P 4 0 R "
       "/AP << /N << /Yes " + ref(5) + " /Off " + ref(5) + " >> >> >>",
       "<< /Type /Annot /Subtype /Widget /FT /Ch /T (pick) /Opt [(one) (two) (three)] /V [(two) (three)] "
       "/I [1 2] /Ff 2097152 /Rect [100 400 300 500] /P 4 0 R >>",
       stream_object("/Type /XObject /Subtype /Form /BBox [0 0 12 12]", "")});
}

// The field flags in the file are sums of bits: 4097 is 4096 (multi-line) plus 1 (read-only),
// which gives the three flags expected of the notes field, and 2097152 allows several selected
// options in the list box.
TEST(FormFields, WidgetsListWithKindsValuesAndFlags) {
  auto doc = velmo::pdfium::load_document(test_pdfium(), form_pdf());
  ASSERT_TRUE(doc);
  auto form = velmo::pdfium::FormFill::init(test_pdfium(), doc->get());
  ASSERT_TRUE(form) << form.error();
  const auto uids = uids_for(1);
  auto fields = list_page_fields(test_pdfium(), doc->get(), form->get(), uids, 101);
  ASSERT_TRUE(fields) << fields.error();
  ASSERT_EQ(fields->size(), 3u);
  const FieldInfo& notes = (*fields)[0];
  // The index is the place among all annotations, so the two comments in front count although they
  // are not listed.
  EXPECT_EQ(notes.index, 2u);
  EXPECT_EQ(notes.kind, "text");
  EXPECT_EQ(notes.label, "Your notes");
  EXPECT_EQ(notes.value, "hello");
  EXPECT_TRUE(notes.read_only);
  EXPECT_FALSE(notes.required);
  EXPECT_TRUE(notes.multiline);
  // The rectangle is x, y, width and height measured from the top of the page: the top edge at 760
  // on a page 842 high gives 82, and 700 to 760 gives the height 60.
  EXPECT_EQ(notes.rect, (std::array<float, 4>{100, 82, 200, 60}));
  const FieldInfo& agree = (*fields)[1];
  EXPECT_EQ(agree.kind, "checkbox");
  EXPECT_EQ(agree.export_value, "Yes");
  EXPECT_EQ(agree.value, "Yes");
  EXPECT_TRUE(agree.checked);
  const FieldInfo& pick = (*fields)[2];
  EXPECT_EQ(pick.kind, "list");
  EXPECT_EQ(pick.options, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(pick.selected, (std::vector<std::uint32_t>{1, 2}));
  const auto json = nlohmann::ordered_json::parse(written(field_list_json(*fields)));
  std::vector<std::string> keys;
  // Both the writer and this parse use ordered_json, so the keys come back in the order they were
  // written and the comparison fixes that order too.
  for (const auto& [key, _] : json[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"index", "name", "label", "kind", "rect", "value", "checked", "options",
                                            "selected", "readOnly", "required", "multiline", "export"}));
  auto stranger = list_page_fields(test_pdfium(), doc->get(), form->get(), uids, 7);
  ASSERT_FALSE(stranger);
  EXPECT_EQ(stranger.error(), "page not found");
  // Without a form any uid lists nothing.
  auto formless = list_page_fields(test_pdfium(), doc->get(), nullptr, uids, 7);
  ASSERT_TRUE(formless);
  EXPECT_TRUE(formless->empty());
}

// Both pages draw the same three boxes, but three finds with uid 101 mean that the page with
// /Rotate 90 gives none. The heights 40 and 30 lie on either side of the limit for multi-line.
TEST(FormFields, BoxesAndLinesOfAFlatFormAreFound) {
  const std::string boxes = "0 w 100 700 10 10 re S 100 600 200 40 re S 100 500 200 30 re S";
  const auto doc = load_pdf(pdf_with_pages({{boxes, "/MediaBox [0 0 595 842]"},
                                            {boxes, "/MediaBox [0 0 595 842] /Rotate 90"}}));
  const auto uids = uids_for(2);
  const auto found = detect_form_fields(test_pdfium(), doc.get(), uids);
  ASSERT_EQ(found.size(), 3u);
  for (const FoundField& f : found) EXPECT_EQ(f.uid, 101u);
  EXPECT_TRUE(found[0].check);
  // PDFium's bounds of a hairline box reach half a point past its path; the
  // field lies one point inside them.
  EXPECT_EQ(found[0].rect, (std::array<float, 4>{100.5f, 700.5f, 109.5f, 709.5f}));
  EXPECT_FALSE(found[1].check);
  EXPECT_TRUE(found[1].multiline);
  EXPECT_FALSE(found[2].multiline);
  EXPECT_EQ(written(found_fields_json({found[0]})), R"([{"uid":101,"rect":[100.5,700.5,109.5,709.5],"check":true,"multiline":false}])");
}

}  // namespace
}  // namespace ostrane::doc
