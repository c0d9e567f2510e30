/*
 * Tests that add form fields to a page, from the JSON edit to the saved file. Small PDFs are built
 * as lists of objects, opened in a LocalEngine, changed with addFields and setFields edits, and
 * saved. The results are then mostly read back with qpdf and pdftotext, so programs other than the
 * editor judge the file; both must be installed for the tests to run.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ostrane/doc/form_fields.h"
#include "ostrane/edit/edit_model_test_support.h"

namespace ostrane::edit {
namespace {

using namespace testing;

// A Letter page whose own entries are `page_extra`, with a form of three
// fields on it (one, two.three — a field with a kid — and "Prénom" in
// PDFDocEncoding) and `more` objects from number 10 on.
std::string three_field_form(const std::string& page_extra, std::vector<std::string> more = {}) {
  // The references count on each string's place in this list: catalog 1, pages 2, page 3, content
  // 4, fields 5 to 8, font 9. An object put in between would shift all the later numbers, so
  // additions go at the end through `more`, whose first is 10.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 8 0 R] /DA (/Helv 0 Tf 0 g) "
      "/DR << /Font << /Helv 9 0 R >> >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R " + page_extra + " >>",
      stream_object("", "BT /F1 12 Tf 72 500 Td ET"),
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (one) /Rect [72 700 272 720] /P 3 0 R /F 4 >>",
      "<< /FT /Tx /T (two) /Kids [7 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /T (three) /Rect [72 660 272 680] /P 3 0 R /F 4 >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Pr\xe9nom) /Rect [72 620 272 640] /P 3 0 R /F 4 >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  for (auto& o : more) objects.push_back(std::move(o));
  return pdf_from_objects(objects);
}

// Page uids for list_page_fields; the edits below name the same page as 1.
const std::vector<std::uint32_t> kOnePage{1};
// Lists 7 and not 6: object 6 is a field without a rectangle, and its kid 7 is the widget that
// shows it.
constexpr const char* kWidgets = "/Annots [5 0 R 7 0 R 8 0 R]";

// qpdf's JSON of the file with `options` choosing what it holds.
nlohmann::json qpdf_json(const fs::path& file, const std::string& options) {
  // qpdf ends with 3 when it only had warnings, and its output is still usable then. Parsing is
  // told not to throw, so bad output gives a discarded value.
  auto [status, out] = run_command("qpdf --json=1 " + options + " '" + file.string() + "'");
  EXPECT_TRUE(status == 0 || status == 3) << out;
  return nlohmann::json::parse(out, nullptr, false);
}

// One object of the file as qpdf reads it, by its "n 0 R" reference.
nlohmann::json qpdf_object(const fs::path& file, const std::string& ref) {
  // qpdf wants the bare number on its command line but keys its answer by the full reference: "10
  // 0 R" is asked for as 10 and looked up as "10 0 R".
  return qpdf_json(file, "--json-key=objects --json-object=" + ref.substr(0, ref.find(' ')))["objects"][ref];
}

// qpdf's form fields: full name -> value, as qpdf lists them.
std::map<std::string, std::string> fields_of(const fs::path& file) {
  // Names come joined from parent to kid, such as "two.three". A value that is no string, such as
  // null, is kept as its JSON text, so it can't be mistaken for an empty string.
  std::map<std::string, std::string> out;
  const nlohmann::json form = qpdf_json(file, "--json-key=acroform");
  for (const auto& field : form["acroform"]["fields"])
    out[field["fullname"].get<std::string>()] = field["value"].is_string() ? field["value"].get<std::string>()
                                                                           : field["value"].dump();
  return out;
}

// The entries of the first page's Annots array, following one reference;
// 0 when it is no array.
std::size_t annots_on_first_page(const fs::path& file) {
  const std::string page = qpdf_json(file, "--json-key=pages")["pages"][0]["object"];
  // A page without Annots gives null here, which is no array and so counts as 0.
  nlohmann::json annots = qpdf_object(file, page).value("/Annots", nlohmann::json());
  // In this JSON a reference is a plain string such as "10 0 R", so a string here means the array
  // is in another object.
  if (annots.is_string()) annots = qpdf_object(file, annots.get<std::string>());
  return annots.is_array() ? annots.size() : 0;
}

// A text field 200 wide and 20 high, then a check box 12 by 12, both on page `uid`. The doubled
// braces are fmt's way to write single ones, and {0} puts the same uid in both entries.
std::string add_two_fields(pdf::PageUid uid) {
  return fmt::format(R"({{"kind":"addFields","fields":[)"
                     R"({{"uid":{0},"rect":[300,500,500,520],"check":false,"multiline":false}},)"
                     R"({{"uid":{0},"rect":[300,450,312,462],"check":true,"multiline":false}}]}})",
                     uid);
}

// The form has three fields, so the new ones become 4 and 5. The edits fill old and new fields
// together, and the values are checked in the saved file, in its drawn text and in the editor
// after reopening.
TEST(AddedFields, NewFieldsAreNumberedAfterTheFormsOwnAndFilledValuesSurviveSavingAndReopening) {
  LocalEngine local;
  const pdf::DocId doc = local.open_ok(write_file("three.pdf", three_field_form(kWidgets))).id;
  const pdf::DocState added = edit_ok(local, doc, add_two_fields(1));
  EXPECT_EQ(added.undoLabel, "Make form fillable");
  auto& session = local.session(doc);
  // The order of this list matters: the setFields items below name a field by its page and its
  // index here, so index 2 is "Prénom" and 3 is the new text field.
  auto listed = doc::list_page_fields(session.pdf, session.handle(), session.form_handle(),
                                      kOnePage, 1);
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> names;
  for (const auto& f : *listed) names.push_back(f.name);
  // The one byte \xe9 of the source must come back as the letter é, which shows that the name was
  // decoded and not passed on raw.
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two.three", "Pr\u00e9nom", "qz_field_4", "qz_field_5"}));

  // The form's own fields, whatever their names, and the new ones fill alike.
  const pdf::DocState filled = edit_ok(
      local, doc,
      R"({"kind":"setFields","items":[[1,2,{"kind":"text","value":"Zo\u00eb"}],[1,3,{"kind":"text","value":"Ada"}],)"
      R"([1,4,{"kind":"checked","value":true}]]})");
  EXPECT_EQ(filled.undoLabel, "Fill 3 fields");
  // Index 1 comes before index 0 on purpose of the check: "first" must still end up in "one", so
  // values go by index and not by their order in the edit.
  const pdf::DocState two = edit_ok(
      local, doc,
      R"({"kind":"setFields","items":[[1,1,{"kind":"text","value":"inner"}],[1,0,{"kind":"text","value":"first"}]]})");
  EXPECT_EQ(two.undoLabel, "Fill 2 fields");
  const fs::path file = files_dir() / "three-filled.pdf";
  ASSERT_TRUE(local.save(doc, file, true, false));
  local.close(doc);

  const auto fields = fields_of(file);
  EXPECT_EQ(fields.at("one"), "first");
  EXPECT_EQ(fields.at("two.three"), "inner");
  EXPECT_EQ(fields.at("Pr\u00e9nom"), "Zo\u00eb");
  EXPECT_EQ(fields.at("qz_field_4"), "Ada");
  // A ticked box is stored as a PDF name, hence the slash.
  EXPECT_EQ(fields.at("qz_field_5"), "/Yes");
  // Poppler draws the typed values (its own Helvetica has no ë to draw).
  const std::string text = run_command("pdftotext '" + file.string() + "' - 2>/dev/null").second;
  for (const char* value : {"first", "inner", "Ada"}) EXPECT_NE(text.find(value), std::string::npos) << text;

  // And the editor reads them back the same after reopening.
  const pdf::DocId reopened = local.open_ok(file).id;
  auto& again = local.session(reopened);
  auto relisted = doc::list_page_fields(again.pdf, again.handle(), again.form_handle(), kOnePage, 1);
  ASSERT_TRUE(relisted) << relisted.error();
  // An ASSERT, since the lines below index up to 4 and must not run on a shorter list.
  ASSERT_EQ(relisted->size(), 5u);
  EXPECT_EQ((*relisted)[3].value, "Ada");
  EXPECT_TRUE((*relisted)[4].checked);
}

// Where Annots is an array, directly or by reference, the two new widgets join the three already
// there, making 5. Where it is missing or a plain number, a new array holds just the 2. A
// reference to a dictionary still leads to no array after the edit, which annots_on_first_page
// counts as 0.
TEST(AddedFields, EachShapeOfThePagesAnnotsIsExtendedOrLeftAsTheFormatAllows) {
  const struct {
    std::string name;
    std::string page_extra;
    std::vector<std::string> more;
    std::size_t annots_after;
  } cases[] = {
      {"array in the page", kWidgets, {}, 5},
      {"reference to an array", "/Annots 10 0 R", {"[5 0 R 7 0 R 8 0 R]"}, 5},
      {"missing", "", {}, 2},
      {"something else", "/Annots 12", {}, 2},
      {"reference to something else", "/Annots 10 0 R", {"<< /Not /AnArray >>"}, 0},
  };
  LocalEngine local;
  for (const auto& c : cases) {
    // Names the case in a failure message, as all five run through the same lines.
    SCOPED_TRACE(c.name);
    const pdf::DocId doc = local.open_ok(write_file("annots.pdf", three_field_form(c.page_extra, c.more))).id;
    edit_ok(local, doc, add_two_fields(1));
    const fs::path file = files_dir() / "annots-added.pdf";
    ASSERT_TRUE(local.save(doc, file, true, false));
    local.close(doc);
    EXPECT_EQ(annots_on_first_page(file), c.annots_after);
    // The form lists the new fields in every case.
    const auto fields = fields_of(file);
    EXPECT_TRUE(fields.contains("qz_field_4") || c.annots_after == 0);
  }
}

// Extending the form must reach through each reference and leave the entries it finds there: the
// default look, SigFlags, ProcSet and both font names.
TEST(AddedFields, AFormInOtherObjectsIsExtendedInPlaceAndKeepsItsEntries) {
  // AcroForm, DR, Font and Fields each held in an object of their own.
  const std::string bytes = pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
      stream_object("", ""),
      "<< /Fields 6 0 R /DA (/Helv 9 Tf 1 0 0 rg) /DR 7 0 R /SigFlags 0 >>",
      "[]",
      "<< /Font 8 0 R /ProcSet [/PDF] >>",
      "<< /Helv 9 0 R /Other 9 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
  });
  LocalEngine local;
  const pdf::DocId doc = local.open_ok(write_file("indirect-form.pdf", bytes)).id;
  edit_ok(local, doc, add_two_fields(1));
  const fs::path file = files_dir() / "indirect-form-added.pdf";
  ASSERT_TRUE(local.save(doc, file, true, false));
  // The qdf form has its streams unpacked and no object streams, so plain text searches can find
  // the dictionaries.
  const std::string form = run_command("qpdf --qdf --object-streams=disable '" + file.string() + "' -").second;
  EXPECT_NE(form.find("/DA (/Helv 9 Tf 1 0 0 rg)"), std::string::npos);
  EXPECT_NE(form.find("/SigFlags 0"), std::string::npos);
  EXPECT_NE(form.find("/ProcSet"), std::string::npos);
  EXPECT_NE(form.find("/Other"), std::string::npos);
  EXPECT_NE(form.find("/BaseFont /Courier"), std::string::npos);  // the form's own Helv stays
  // The source has no ZaDb, so this entry came with the new fields and stands beside the form's
  // own fonts.
  EXPECT_NE(form.find("/ZaDb"), std::string::npos);
  // Fields began as an empty array, so the two new fields are the only ones and their numbers
  // start at 1.
  EXPECT_EQ(fields_of(file).size(), 2u);
  EXPECT_TRUE(fields_of(file).contains("qz_field_1"));
}

TEST(AddedFields, AProtectedDocumentAndAnUnknownPageAreRefusedWithNothingChanged) {
  LocalEngine local;
  const pdf::DocId doc = local.open_ok(write_file("refuse-fields.pdf", three_field_form(kWidgets))).id;
  // The document has one page, so uid 99 matches nothing.
  auto unknown = send_edit(local, doc, add_two_fields(99));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "page not found");
  // The flag is set by hand on a file that isn't encrypted, so the refusal rests on the session's
  // flag alone. It is cleared again before saving.
  local.session(doc).encrypted = true;
  auto refused = send_edit(local, doc, add_two_fields(1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "This PDF is password protected. Remove the password (Tools \u203a Protect) to add fields.");
  const pdf::DocState after = *local.state(doc);
  // Neither refused edit left a step in the history, and the three fields counted in the saved
  // file show that the document is unchanged too.
  EXPECT_TRUE(after.steps.empty());
  const fs::path file = files_dir() / "refuse-fields-saved.pdf";
  local.session(doc).encrypted = false;
  ASSERT_TRUE(local.save(doc, file, true, false));
  EXPECT_EQ(fields_of(file).size(), 3u);
}

}  // namespace
}  // namespace ostrane::edit
