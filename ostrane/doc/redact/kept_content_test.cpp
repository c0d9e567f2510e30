// The editor's redaction keeps what lies outside its marks: the table of
// pages the drawing app is tested with, marked through the editor's own
// edits over the word where poppler finds it, applied, saved and read back
// by poppler alone.
#include "ostrane/doc/redact/redaction_test_support.h"
#include "velmo/doc/redact/kept_content_cases.h"

namespace ostrane::edit::testing {
namespace {

namespace vt = velmo::doc::redact::testing;

std::string page_text_of(LocalEngine& e, DocId doc, PageUid uid) {
  auto text = e.call<pdf::Json>([&](pdf::Reply<pdf::Json> r) { return pdf::request::PageText{doc, uid, std::move(r)}; });
  EXPECT_TRUE(text) << (text ? "" : text.error());
  return text ? text->dump() : "";
}

TEST(KeptContent, AOneWordRedactionChangesNothingOutsideItsMark) {
  LocalEngine e;
  for (const vt::KeptContentCase& c : vt::kept_content_cases()) {
    SCOPED_TRACE(c.name);
    const fs::path plain = write_file("kept-" + c.name + ".pdf", vt::case_pdf(c));
    const auto box = vt::poppler_word_box(plain, c.word);
    ASSERT_TRUE(box) << c.word;
    const DocState doc = e.open_ok(plain);
    const PageUid uid = doc.pages[0].uid;
    edit_ok(e, doc.id, mark_edit(uid, {word_box(plain, c.word)}));
    const DocState applied = edit_ok(e, doc.id, kApplyBlack);
    ASSERT_TRUE(applied.redaction);
    EXPECT_EQ(applied.redaction->marks, 1u);
    EXPECT_TRUE(applied.redaction->bluntPages.empty());
    EXPECT_TRUE(applied.redaction->rasterPages.empty());
    if (c.name == "type3") EXPECT_NE(page_text_of(e, doc.id, uid).find("BA"), std::string::npos);
    const fs::path saved = files_dir() / ("kept-" + c.name + "-redacted.pdf");
    auto written = e.save(doc.id, saved);
    ASSERT_TRUE(written) << written.error();
    ASSERT_TRUE(written->redaction && written->redaction->file);
    EXPECT_EQ(written->redaction->file->traces, 0u);

    EXPECT_EQ(vt::poppler_words(saved), vt::without_word(vt::poppler_words(plain), c.word));
    EXPECT_EQ(vt::ink_changed_outside(vt::poppler_pixels(plain), vt::poppler_pixels(saved), *box), 0);
    EXPECT_EQ(vt::poppler_pictures(saved), vt::poppler_pictures(plain));
    const std::string qdf = qdf_text(saved);
    for (const std::string& stream : c.streams)
      if (stream.find(c.word) == std::string::npos) EXPECT_NE(qdf.find(stream), std::string::npos) << stream;
  }
}

}  // namespace
}  // namespace ostrane::edit::testing
