/*
 * Checks the document readers and the attachment operations against small PDFs built in memory,
 * often comparing whole JSON texts so that field order and number format count too. The link tests
 * fix which targets are listed and how PDF rectangles become coordinates from the top of the page.
 * The attachment tests share with_attachments, whose duplicate name shows that lookups take the
 * first match. Files on disk go into scratch_dir().
 */
#include "ostrane/doc/doc_facts.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "ostrane/text/reading_test_support.h"
#include "velmo/base/file_io.h"

namespace ostrane::doc {
namespace {
using namespace ostrane::testing;

TEST(PageLinks, OnlyLinksIntoThisDocumentOrTheWebAreListed) {
  // The numbers of the extra objects depend on how many pages come before them, so the /Annots
  // references are computed; the 3 must match the pages built below.
  const std::size_t first = velmo::pdf::testing::first_extra_object(3);
  std::string refs;
  for (std::size_t i = 0; i < 5; ++i) refs += std::to_string(first + i) + " 0 R ";
  // Of the five annotations two survive: the web link and the link to object 8, the third page,
  // listed as index 2. Launching a program, going to another file and pointing at object 99, which
  // is no page here, are dropped.
  const auto doc = load_pdf(pdf_with_pages(
      {{"", "/MediaBox [0 0 595 842] /Annots [" + refs + "]"}, {""}, {""}}, "",
      {"<< /Type /Annot /Subtype /Link /Rect [10 10 50 30] /A << /S /URI /URI (https://example.com/a) >> >>",
       "<< /Type /Annot /Subtype /Link /Rect [10 40 50 60] /Dest [8 0 R /Fit] >>",
       "<< /Type /Annot /Subtype /Link /Rect [10 70 50 90] /A << /S /Launch /F (calc.exe) >> >>",
       "<< /Type /Annot /Subtype /Link /Rect [10 100 50 120] /A << /S /GoToR /F (other.pdf) /D [0 /Fit] >> >>",
       "<< /Type /Annot /Subtype /Link /Rect [10 130 50 150] /Dest [99 0 R /Fit] >>"}));
  const auto uids = uids_for(3);
  auto links = list_page_links(test_pdfium(), doc.get(), uids, 101);
  ASSERT_TRUE(links) << links.error();
  // PDF measures y from the bottom, the listing from the top: /Rect [10 10 50 30] on a page 842
  // points high gives y 842 - 30 = 812, width 40 and height 20.
  EXPECT_EQ(written(page_links_json(*links)),
            R"([{"rect":[10,812,40,20],"page":null,"uri":"https://example.com/a"},)"
            R"({"rect":[10,782,40,20],"page":2,"uri":null}])");
  // The lookup goes by uid: 101 stands for the first page here, and 1 belongs to no page, which is
  // an error rather than an empty list.
  EXPECT_FALSE(list_page_links(test_pdfium(), doc.get(), uids, 1));
}

// A destination may name its page by number; one beyond the document leads
// nowhere and is left out, however the link reaches it.
TEST(PageLinks, PageNumbersBeyondTheDocumentAreLeftOut) {
  const std::size_t first = velmo::pdf::testing::first_extra_object(2);
  std::string refs;
  for (std::size_t i = 0; i < 4; ++i) refs += std::to_string(first + i) + " 0 R ";
  // With two pages the valid numbers are 0 and 1, so 99 and 2 are dropped while 1 and 0 remain,
  // the latter behind a /GoTo action. The 2 tests the edge just past the last page.
  const auto doc = load_pdf(pdf_with_pages(
      {{"", "/MediaBox [0 0 595 842] /Annots [" + refs + "]"}, {""}}, "",
      {"<< /Type /Annot /Subtype /Link /Rect [10 10 50 30] /Dest [99 /Fit] >>",
       "<< /Type /Annot /Subtype /Link /Rect [10 40 50 60] /Dest [1 /Fit] >>",
       "<< /Type /Annot /Subtype /Link /Rect [10 70 50 90] /A << /S /GoTo /D [2 /Fit] >> >>",
       "<< /Type /Annot /Subtype /Link /Rect [10 100 50 120] /A << /S /GoTo /D [0 /Fit] >> >>"}));
  auto links = list_page_links(test_pdfium(), doc.get(), uids_for(2), 101);
  ASSERT_TRUE(links) << links.error();
  EXPECT_EQ(written(page_links_json(*links)),
            R"([{"rect":[10,782,40,20],"page":1,"uri":null},)"
            R"({"rect":[10,722,40,20],"page":0,"uri":null}])");
}

TEST(DocProperties, InfoVersionAndTheFileOnDisk) {
  std::string bytes = pdf_with_pages({{""}});
  // The new header has the same 8 characters as the old one, so the byte offsets recorded in the
  // file stay right.
  bytes.replace(0, 8, "%PDF-1.4");
  const auto path = scratch_dir() / "props.pdf";
  std::ofstream(path, std::ios::binary) << bytes;
  const auto doc = load_pdf(bytes);
  const auto props = read_doc_properties(test_pdfium(), doc.get(), {path, false, false, 1, {{595, 842}}});
  EXPECT_EQ(props.version, "1.4");
  EXPECT_EQ(props.file_size, bytes.size());
  EXPECT_EQ(written(doc_properties_json(props)),
            R"({"title":"","author":"","subject":"","keywords":"","creator":"","producer":"","created":"",)"
            R"("modified":"","version":"1.4","pages":1,"fileSize":)" + std::to_string(bytes.size()) +
                R"(,"encrypted":false,"pageSize":[595,842],"hasForm":false,"tagged":false})");
  // No path gives size 0 and no first page size gives 0 by 0, instead of an error.
  const auto untitled = read_doc_properties(test_pdfium(), doc.get(), {"", true, false, 0, std::nullopt});
  EXPECT_EQ(untitled.file_size, 0u);
  EXPECT_EQ(untitled.page_size, (std::array<float, 2>{0, 0}));
  std::string v2 = pdf_with_pages({{""}});
  v2.replace(0, 8, "%PDF-2.0");
  const auto doc2 = load_pdf(v2);
  EXPECT_EQ(read_doc_properties(test_pdfium(), doc2.get(), {}).version, "2.0");
}

std::string with_attachments() {
  const std::size_t first = velmo::pdf::testing::first_extra_object(1);
  const auto ref = [&](std::size_t i) { return std::to_string(first + i) + " 0 R"; };
  // The first three extra objects are file specifications, the next three their streams in the
  // same order: ref(0) leads to ref(3), ref(1) to ref(4) and ref(2) to ref(5).
  return pdf_with_pages(
      {{""}}, "/Names << /EmbeddedFiles << /Names [(a.txt) " + ref(0) + " (a.txt) " + ref(1) + " (../../x) " + ref(2) +
                  "] >> >>",
      {"<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F " + ref(3) + " >> >>",
       "<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F " + ref(4) + " >> >>",
       "<< /Type /Filespec /F (../../x) /UF (../../x) /EF << /F " + ref(5) + " >> >>",
       stream_object("/Type /EmbeddedFile", "first"), stream_object("/Type /EmbeddedFile", "second one"),
       stream_object("/Type /EmbeddedFile", "xx")});
}

TEST(Attachments, ListedInOrderAndSavedByExactName) {
  const auto doc = load_pdf(with_attachments());
  EXPECT_EQ(written(attachment_list_json(list_doc_attachments(test_pdfium(), doc.get()))),
            R"([{"name":"a.txt","size":5},{"name":"a.txt","size":10},{"name":"../../x","size":2}])");
  auto first = save_attachment_file(test_pdfium(), doc.get(), "a.txt");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "first");
  auto other_case = save_attachment_file(test_pdfium(), doc.get(), "A.txt");
  ASSERT_FALSE(other_case);
  EXPECT_EQ(other_case.error(), "attachment not found");
  // A name that looks like a path only names the file inside the PDF: the
  // bytes go where the user chose, never beside it.
  auto odd = save_attachment_file(test_pdfium(), doc.get(), "../../x");
  ASSERT_TRUE(odd);
  const auto dest = scratch_dir() / "chosen.bin";
  ASSERT_TRUE(write_attachment_bytes(dest, *odd));
  EXPECT_EQ(velmo::shell::read_whole_file(dest).value(), "xx");
  EXPECT_FALSE(std::filesystem::exists(scratch_dir().parent_path().parent_path() / "x"));
  // The temporary document lives until the listing has returned, and the list holds nothing for a
  // file without /EmbeddedFiles.
  EXPECT_TRUE(list_doc_attachments(test_pdfium(), load_pdf(pdf_with_pages({{""}})).get()).empty());
}

}  // namespace
}  // namespace ostrane::doc

#include "ostrane/doc/attachment_ops.h"

namespace ostrane::doc {
namespace {
using namespace ostrane::testing;

TEST(AttachmentOps, DetachGivesTheBytesThatAttachingAgainPutsBack) {
  const auto doc = load_pdf(with_attachments());
  auto removed = detach_named(test_pdfium(), doc.get(), "a.txt");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(*removed, "first");
  // The second file of that name stays, and is now the first.
  EXPECT_EQ(written(attachment_list_json(list_doc_attachments(test_pdfium(), doc.get()))),
            R"([{"name":"a.txt","size":10},{"name":"../../x","size":2}])");
  auto missing = detach_named(test_pdfium(), doc.get(), "none.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "attachment not found");
  // Attaching under an accented name also checks that a non-ASCII name survives being written and
  // looked up.
  ASSERT_TRUE(attach_bytes(test_pdfium(), doc.get(), "r\u00e9sum\u00e9.txt", *removed));
  auto back = save_attachment_file(test_pdfium(), doc.get(), "r\u00e9sum\u00e9.txt");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, "first");
  // Saved and read again, the new file is still there.
  auto saved = velmo::pdfium::save_document(test_pdfium(), doc.get());
  ASSERT_TRUE(saved);
  const auto reloaded = load_pdf(*saved);
  // Three files at first, one detached and one attached: 3 - 1 + 1 = 3.
  EXPECT_EQ(list_doc_attachments(test_pdfium(), reloaded.get()).size(), 3u);
}

}  // namespace
}  // namespace ostrane::doc
