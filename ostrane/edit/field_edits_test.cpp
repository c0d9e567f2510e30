/*
 * Fills form fields in an open document through JSON edits, then reads their state back from the
 * session to see that the value arrived and that undo restores the old one. The steps build on one
 * another within a single document.
 */
#include <gtest/gtest.h>

#include "ostrane/doc/field_operations.h"
#include "ostrane/edit/edit_model_test_support.h"

namespace ostrane::edit {
namespace {

using namespace testing;

// One A4 page with a text field "name" holding "old" and a check box "agree", off.
std::string form_pdf() {
  // References such as `5 0 R` go by an object's place in this list, counted from 1, so a new
  // object belongs at the end.
  return pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] /DA (/Helv 0 Tf 0 g) "
      "/DR << /Font << /Helv 7 0 R >> >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [5 0 R 6 0 R] /Contents 4 0 R >>",
      stream_object("", ""),
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (old) /Rect [100 700 300 720] /P 3 0 R "
      "/DA (/Helv 12 Tf 0 g) /F 4 >>",
      "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Off /AS /Off /Rect [100 650 115 665] /P 3 0 R "
      "/F 4 /AP << /N << /Yes 8 0 R /Off 9 0 R >> >> /MK << /CA (4) >> /DA (/ZaDb 10 Tf 0 g) >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      stream_object("/BBox [0 0 15 15]", "0 g 2 2 11 11 re f"),
      stream_object("/BBox [0 0 15 15]", ""),
  });
}

// Fields are addressed by page uid and index: 0 is the text field, 1 the check box.
TEST(FieldEdits, FillingAFieldUndoesToItsOldValue) {
  LocalEngine local;
  const pdf::DocId doc = local.open_ok(write_file("form.pdf", form_pdf())).id;
  auto& session = local.session(doc);
  ASSERT_NE(session.form_handle(), nullptr);
  auto state = edit_ok(local, doc, R"({"kind":"setField","uid":1,"index":0,"value":{"kind":"text","value":"Ada"}})");
  EXPECT_EQ(state.undoLabel, "Fill field");
  auto now = doc::read_field_state(session, 1, 0, velmo::edit::FieldText{});
  ASSERT_TRUE(now) << now.error();
  EXPECT_EQ(std::get<velmo::edit::FieldText>(*now).text, "Ada");
  edit_ok(local, doc, R"({"kind":"undo"})");
  EXPECT_EQ(std::get<velmo::edit::FieldText>(*doc::read_field_state(session, 1, 0, velmo::edit::FieldText{})).text,
            "old");
  // Runs after the undo, on the other field; the label of the list form tells how many fields were
  // filled.
  state = edit_ok(local, doc, R"({"kind":"setFields","items":[[1,1,{"kind":"checked","value":true}]]})");
  EXPECT_EQ(state.undoLabel, "Fill 1 field");
  EXPECT_TRUE(std::get<velmo::edit::FieldChecked>(*doc::read_field_state(session, 1, 1, velmo::edit::FieldChecked{})).checked);
  // An empty list is well formed, so its refusal comes from applying the edit. Index 7 likewise
  // reads well but lies past the page's two fields.
  auto none = send_edit(local, doc, R"({"kind":"setFields","items":[]})");
  EXPECT_EQ(none.error(), "there are no matching empty fields");
  auto missing = send_edit(local, doc, R"({"kind":"setField","uid":1,"index":7,"value":{"kind":"text","value":"x"}})");
  EXPECT_EQ(missing.error(), "field not found");
}

}  // namespace
}  // namespace ostrane::edit
