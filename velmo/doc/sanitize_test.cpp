// Removal of hidden information as a document operation: the clean step of
// applying redactions on a file without a password, and the action tests.
#include <gtest/gtest.h>

#include "velmo/doc/pages.h"
#include "velmo/doc/redact/redact_test_support.h"
#include "velmo/doc/sanitize.h"

namespace velmo::doc {
namespace {

using namespace redact::testing;

// Applies redactions with cleaning on a file that carries details, an outline, an attachment and a
// link, then searches the saved bytes. It shows that the clean step removes the first three along
// with the redacted word, while an ordinary web link survives.
TEST(HiddenInfo, CleaningARedactedFileRemovesDetailsBookmarksAndAttachmentsAndKeepsLinks) {
  // 4 page, 5 content, 6 mark, 7 link, 8 file spec, 9 embedded file, 10 outline root, 11 item, 12 info.
  const std::size_t first = first_extra_object(1);
  // References are computed from the first extra object, 6: the attachment's name entry points at
  // 6 + 2 = 8 and the outline at 6 + 4 = 10. The extra objects must therefore stay in the order
  // listed above.
  const std::string bytes = pdf_with_pages(
      {PageSpec{"BT /F1 24 Tf 72 600 Td (Alpha SECRET Omega) Tj ET", "/MediaBox [0 0 595 842] " + annots_entry(first, 2)}},
      fmt::format("/Names << /EmbeddedFiles << /Names [(notes.txt) {} 0 R] >> >> /Outlines {} 0 R", first + 2, first + 4),
      {redact::testing::redact_highlight({140, 595, 231, 622}),
       "<< /Type /Annot /Subtype /Link /Rect [72 500 200 530] /A << /S /URI /URI (https://example.com/kept) >> >>",
       fmt::format("<< /Type /Filespec /F (notes.txt) /UF (notes.txt) /EF << /F {} 0 R >> >>", first + 3),
       stream_object("/Type /EmbeddedFile", "ATTACHED notes"),
       fmt::format("<< /Type /Outlines /First {0} 0 R /Last {0} 0 R /Count 1 >>", first + 5),
       fmt::format("<< /Title (OUTLINEITEM) /Parent {} 0 R /Dest [4 0 R /Fit] >>", first + 4),
       "<< /Title (DETAILTITLE) /Author (Someone) >>"});
  // Splices an /Info entry into the trailer right after its /Root. The search runs from the end to
  // find the trailer's own entry, and 11 is the length of "/Root 1 0 R".
  const std::string with_info = bytes.substr(0, bytes.rfind("/Root 1 0 R")) + fmt::format("/Root 1 0 R /Info {} 0 R", first + 6) +
                                bytes.substr(bytes.rfind("/Root 1 0 R") + 11);
  const fs::path file = write_file("clean-redacted.pdf", with_info);
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  std::string saved;
  on_doc(doc, [&](pdf::EngineDoc& d) {
    ASSERT_FALSE(d.encrypted);
    auto applied = apply_doc_op(d, DocOp{op::ApplyRedactions{nullptr, {0, 0, 0}, true}});
    ASSERT_TRUE(applied) << applied.error();
    ASSERT_TRUE(d.save.redaction);
    EXPECT_TRUE(d.save.redaction->cleaned);
    EXPECT_TRUE(d.save.redaction->notes.empty());
    EXPECT_FALSE(d.save.removed_info);  // the redaction's own report covers it
    EXPECT_EQ(d.pdf->FPDFDoc_GetAttachmentCount(d.handle()), 0);
    // Saved while the document is still open; the text checks run on these bytes after it has been
    // closed.
    auto out = pdfium::save_document(d.pdf, d.handle());
    ASSERT_TRUE(out);
    saved = *out;
  });
  close_doc(engine(), doc);
  const fs::path out = write_file("clean-redacted-out.pdf", saved);
  // QDF form holds the streams uncompressed, so a plain search also sees text inside page content
  // and the embedded file.
  const std::string qdf = qdf_of(out);
  for (const char* gone : {"DETAILTITLE", "OUTLINEITEM", "ATTACHED notes", "SECRET"})
    EXPECT_EQ(qdf.find(gone), std::string::npos) << gone;
  EXPECT_NE(qdf.find("https://example.com/kept"), std::string::npos);
}

// Pins the list of action kinds from both sides, then checks how direct values and references are
// told apart.
TEST(HiddenInfo, UnsafeActionsAreTheSixKindsThatRunOrSendSomething) {
  QPDF qpdf;
  qpdf.emptyPDF();
  auto action = [&](const std::string& s) { return QPDFObjectHandle::parse("<< /S " + s + " >>"); };
  for (const char* unsafe : {"/GoToE", "/Launch", "/Rendition", "/JavaScript", "/ImportData", "/SubmitForm"})
    EXPECT_TRUE(is_unsafe_action(action(unsafe))) << unsafe;
  for (const char* safe : {"/URI", "/GoTo", "/GoToR", "/Named", "/ResetForm"}) EXPECT_FALSE(is_unsafe_action(action(safe))) << safe;
  // The type has to be a name inside a dictionary: a string with the same letters, or an array
  // holding the name, is no action.
  EXPECT_FALSE(is_unsafe_action(QPDFObjectHandle::parse("<< /S (JavaScript) >>")));
  EXPECT_FALSE(is_unsafe_action(QPDFObjectHandle::parse("[ /JavaScript ]")));

  // Made indirect so that each gets an identifier of its own; the holder below then stores
  // references to them, next to one direct action.
  QPDFObjectHandle launch = qpdf.makeIndirectObject(action("/Launch"));
  QPDFObjectHandle uri = qpdf.makeIndirectObject(action("/URI"));
  QPDFObjectHandle holder = QPDFObjectHandle::newDictionary();
  holder.replaceKey("/A", launch);
  holder.replaceKey("/Next", uri);
  holder.replaceKey("/Direct", action("/SubmitForm"));
  // Holds the launch action alone, so /A matches by identifier and /Next does not. /Direct counts
  // through its own content although the set does not name it.
  const std::set<QPDFObjGen> unsafe{launch.getObjGen()};
  EXPECT_TRUE(dict_has_unsafe_action(unsafe, holder, "/A"));
  EXPECT_FALSE(dict_has_unsafe_action(unsafe, holder, "/Next"));
  EXPECT_TRUE(dict_has_unsafe_action(unsafe, holder, "/Direct"));
  EXPECT_FALSE(dict_has_unsafe_action(unsafe, holder, "/Missing"));
  // A reference is judged only by the set it is given.
  EXPECT_FALSE(dict_has_unsafe_action({}, holder, "/A"));
  EXPECT_EQ(object_ref(launch), launch.getObjGen());
  // A direct value has no identifier, even when it is an unsafe action.
  EXPECT_FALSE(object_ref(action("/Launch")));
}

}  // namespace
}  // namespace velmo::doc
