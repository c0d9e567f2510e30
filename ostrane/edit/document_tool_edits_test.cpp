/*
 * Runs the bookmark, page number and detail edits through the engine and lets qpdf or Poppler read
 * the saved files, so that the results do not rest on the engine's own reading. The first test
 * takes each edit through undo, redo and travel, comparing the file text at every stage. The
 * second marks a document as encrypted and expects all three edits to be refused without leaving a
 * step.
 */
#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "ostrane/edit/edit_model_test_support.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace ostrane::edit {
namespace {

using namespace testing;

// Title and author match the information dictionary's, so a tool that changed only one of the two
// places would show in the read-back.
const std::string kPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">"
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old title</rdf:li></rdf:Alt></dc:title>"
    "<dc:creator><rdf:Seq><rdf:li>Old Author</rdf:li></rdf:Seq></dc:creator>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

// Three pages, one bookmark to the second, roman numbers, an information
// dictionary and an XMP packet: every tool has something to replace.
std::string document_with_everything() {
  // Objects refer to each other by their place in this list, counted from 1: the catalog is 1 and
  // the page tree 2. Inserting one shifts every later reference.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /Metadata 9 0 R /Outlines 10 0 R "
      "/PageLabels << /Nums [0 << /S /r >>] >> >>",
      "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>"};
  // Each round adds a page and then its content, so pages are objects 3, 5 and 7 and contents 4, 6
  // and 8. The widths 503, 505 and 507 differ, which lets a test notice pages out of order.
  for (int page = 3; page <= 7; page += 2) {
    objects.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} 792] /Contents {} 0 R >>",
                                  500 + page, page + 1));
    objects.push_back(stream_object("", "0 0 1 rg 72 72 200 100 re f"));
  }
  objects.push_back(stream_object("/Type /Metadata /Subtype /XML", kPacket));
  objects.push_back("<< /Type /Outlines /First 11 0 R /Last 11 0 R /Count 1 >>");
  // Object 5 is the second page, hence "@2" in the read-back.
  objects.push_back("<< /Title (Old mark) /Parent 10 0 R /Dest [5 0 R /Fit] >>");
  return pdf_from_objects(objects, "/Info << /Title (Old title) /Author (Old Author) /Producer (Maker) >>");
}

// The JSON version is fixed because the labels case compares the output as exact text.
nlohmann::json qpdf_json(const fs::path& file, const std::string& key) {
  auto [status, out] = run_command(fmt::format("qpdf --json=1 --json-key={} '{}'", key, file.string()));
  EXPECT_EQ(status, 0) << out;
  return nlohmann::json::parse(out, nullptr, false)[key];
}

// qpdf's reading of the bookmarks: title, page from 1 (0 for none), and for
// an item with children whether it is open, then the children.
std::string outline_read_back(const nlohmann::json& items) {
  std::string out;
  for (const auto& item : items) {
    out += fmt::format("{}@{}", item["title"].get<std::string>(), item["destpageposfrom1"].get<int>());
    // An open item on page 3 with one child on page 1 gives "Chapitre é@3+[Inner@1;];". An item
    // without children carries no sign, as its open state is not read.
    if (!item["kids"].empty())
      out += (item["open"].get<bool>() ? "+[" : "-[") + outline_read_back(item["kids"]) + "]";
    out += ";";
  }
  return out;
}

std::string outline_of(const fs::path& file) { return outline_read_back(qpdf_json(file, "outlines")); }
// The dump is compact with sorted keys, so the expected text must list "/P" before "/S" before
// "/St".
std::string labels_of(const fs::path& file) { return qpdf_json(file, "pagelabels").dump(); }

// The newline in the search keeps a match to the start of a line, so the text must have one before
// its first line too. A missing line gives an empty string.
std::string line_starting(const std::string& text, const std::string& start) {
  const auto at = text.find("\n" + start);
  if (at == std::string::npos) return "";
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

// Poppler's reading of the information dictionary and of the XMP packet.
std::string details_of(const fs::path& file) {
  const std::string info = "\n" + run_command("pdfinfo '" + file.string() + "'").second;
  const std::string meta = run_command("pdfinfo -meta '" + file.string() + "'").second;
  const auto title = meta.find("x-default\">");
  // The 11 skips the searched text x-default"> itself, leaving what stands up to the closing tag.
  const std::string packet_title =
      title == std::string::npos ? "" : meta.substr(title + 11, meta.find("</rdf:li>", title) - title - 11);
  // The lines keep pdfinfo's padding after the colon, which is why the expected texts contain runs
  // of spaces.
  return line_starting(info, "Title:") + "|" + line_starting(info, "Author:") + "|" + packet_title;
}

struct ToolCase {
  std::string edit;
  std::string label;
  std::function<std::string(const fs::path&)> read_back;
  std::string before;
  std::string after;
};

TEST(DocumentToolEdits, EachToolIsOneSnapshotStepThatUndoAndRedoReplaceExactly) {
  // Pages in the edits count from 0, while qpdf's bookmark pages count from 1. The label ranges
  // are sent with the later one first and expected back in page order. The new title ends in two
  // blanks, which the packet is expected to keep and the pdfinfo line to lack.
  const ToolCase cases[] = {
      {R"({"kind":"setOutline","items":[)"
       R"({"id":11,"title":"Old mark","page":1,"open":false,"children":[]},)"
       R"({"title":"Chapitre \u00e9","page":2,"open":true,"children":[)"
       R"({"title":"Inner","page":0,"open":false,"children":[]}]}]})",
       "Edit bookmarks", outline_of, "Old mark@2;", "Old mark@2;Chapitre \u00e9@3+[Inner@1;];"},
      {R"({"kind":"setLabels","ranges":[{"start":2,"style":"D","prefix":"A-","first":5},)"
       R"({"start":0,"style":"R","prefix":"","first":1}]})",
       "Number pages", labels_of, R"([{"index":0,"label":{"/S":"/r","/St":1}}])",
       R"([{"index":0,"label":{"/S":"/R","/St":1}},{"index":2,"label":{"/P":"A-","/S":"/D","/St":5}}])"},
      {R"({"kind":"setInfo","info":{"title":"New title  ","author":"Zo\u00eb","subject":"","keywords":"k"}})",
       "Change document details", details_of,
       "Title:           Old title|Author:          Old Author|Old title",
       "Title:           New title|Author:          Zo\u00eb|New title  "},
  };
  LocalEngine local;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path file = write_file("tools.pdf", document_with_everything());
    const pdf::DocId doc = local.open_ok(file).id;
    const pdf::DocState opened = *local.state(doc);
    // Confirms that the outside tools see the starting values; the comparisons after undo and
    // travel rely on the same text.
    ASSERT_EQ(c.read_back(file), c.before);
    auto& session = local.session(doc);
    // A font loaded into the old document must not outlive it.
    session.fonts.emplace(
        "F", velmo::pdfium::adopt<velmo::pdfium::Font>(
                 session.pdf, session.pdf->FPDFText_LoadStandardFont(session.handle(), "Helvetica")));
    // Held only for comparison: the edit is expected to put another loaded document in the
    // session, not to alter this one.
    const FPDF_DOCUMENT old_handle = session.handle();

    const pdf::DocState edited = edit_ok(local, doc, c.edit);
    EXPECT_EQ(edited.steps, std::vector<std::string>{c.label});
    // Page uids must survive that replacement, as later edits name pages by them.
    EXPECT_EQ(uids_of(edited), uids_of(opened));
    for (std::size_t i = 0; i < opened.pages.size(); ++i) EXPECT_FLOAT_EQ(edited.pages[i].w, opened.pages[i].w);
    EXPECT_NE(session.handle(), old_handle);
    EXPECT_TRUE(session.fonts.empty());

    // Every stage is saved under its own name and read from that copy, so a stale file cannot
    // stand in for a later stage.
    auto saved_as = [&](const std::string& name) {
      const fs::path copy = files_dir() / name;
      EXPECT_TRUE(local.save(doc, copy, true, false));
      return c.read_back(copy);
    };
    EXPECT_EQ(saved_as("tool-edited.pdf"), c.after);
    // The undone step must wait on the redo side under the label it was recorded with.
    EXPECT_EQ(edit_ok(local, doc, R"({"kind":"undo"})").redoLabel, c.label);
    EXPECT_EQ(saved_as("tool-undone.pdf"), c.before);
    const pdf::DocState redone = edit_ok(local, doc, R"({"kind":"redo"})");
    EXPECT_EQ(uids_of(redone), uids_of(opened));
    EXPECT_EQ(saved_as("tool-redone.pdf"), c.after);
    // Only one step is there to undo, so asking for five also checks that travel stops quietly at
    // the end of the history.
    const pdf::DocState back = edit_ok(local, doc, R"({"kind":"travel","by":-5})");
    EXPECT_FALSE(back.canUndo);
    EXPECT_FALSE(back.dirty);
    EXPECT_EQ(saved_as("tool-travelled.pdf"), c.before);
    local.close(doc);
  }
}

TEST(DocumentToolEdits, AProtectedDocumentIsRefusedWithTheToolsOwnTextAndKeepsNoStep) {
  // Empty lists are well-formed requests, since reading an edit checks forms only; the refusal
  // must therefore come from applying it.
  const struct {
    std::string edit;
    std::string what;
  } cases[] = {
      {R"({"kind":"setOutline","items":[]})", "bookmarks"},
      {R"({"kind":"setLabels","ranges":[]})", "page numbering"},
      {R"({"kind":"setInfo","info":{"title":"T","author":"","subject":"","keywords":""}})", "details"},
  };
  LocalEngine local;
  const pdf::DocId doc = local.open_ok(write_file("protected-tools.pdf", pages_pdf(2))).id;
  auto& session = local.session(doc);
  // The tools judge by the document's own flag, as they would a file opened with its password.
  session.encrypted = true;
  for (const auto& c : cases) {
    auto refused = send_edit(local, doc, c.edit);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_EQ(refused.error(),
              "This PDF is password protected. Remove the password (Tools \u203a Protect) to change its " + c.what + ".");
  }
  // All three edits went to this one document, so a step left by any of them would show here.
  const pdf::DocState after = *local.state(doc);
  EXPECT_TRUE(after.steps.empty());
  EXPECT_EQ(after.pages.size(), 2u);
}

}  // namespace
}  // namespace ostrane::edit
