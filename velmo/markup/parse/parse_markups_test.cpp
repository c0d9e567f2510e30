/*
 * Checks what parse_markups returns for PDF files built in memory: page frames, markups with their
 * replies and states, viewports and scales, the file's structure and the reasons that block
 * writing. Fixtures put a document together from strings, or qpdf rewrites one with encryption or
 * object streams; the bytes then go through parse, and the test looks at the result or the error
 * text. Tests share no state, as each builds its own files. Many expected values are object
 * numbers or indexes into Annots, so the order in which annotations and objects are listed is part
 * of a test's data.
 */
#include "velmo/markup/parse/parse_markups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "tests/fixtures/pdf_objects_file.h"
#include "velmo/markup/parse/file_structure.h"

namespace velmo::markup {
namespace {

using fixtures::TestPage;

// Takes the page count before the password, the reverse of parse_markups, so that most tests can
// leave out both and those with a password also give a count.
std::expected<ParsedMarkups, std::string> parse(const std::string& file,
                                                std::optional<std::size_t> pages = std::nullopt,
                                                std::optional<std::string> password = std::nullopt) {
  const auto bytes = fixtures::as_bytes(file);
  return parse_markups(bytes, password, pages);
}

// Passing entries replaces the default MediaBox instead of adding to it, so a caller that wants a
// box must repeat it. The object numbers are lost on return; tests that compare them call
// make_document themselves.
std::string one_page(std::vector<std::string> annots, std::string entries = "/MediaBox [0 0 612 792]") {
  auto doc = fixtures::make_document({TestPage{std::move(entries), std::move(annots)}});
  return doc.file.build(doc.catalog);
}

// The first input stops after the four letters of the marker, the second has enough bytes but no
// marker; both must end in the same error.
TEST(ParseMarkups, NotAPdf) {
  EXPECT_EQ(parse("%PDF").error(), "not a PDF");
  EXPECT_EQ(parse("hello, this is text and no header").error(), "not a PDF");
}

TEST(ParseMarkups, HeaderOffsetAndStructure) {
  auto doc = fixtures::make_document({TestPage{}, TestPage{}});
  // The junk is 12 bytes with its newline, which is the header offset expected below. Info and ID
  // are checked only for being present, so what they refer to doesn't matter here.
  const std::string file = doc.file.build(doc.catalog, "/Info 2 0 R /ID [<01> <02>]", "junk before\n");
  auto parsed = parse(file, 2);
  ASSERT_TRUE(parsed) << parsed.error();
  const FileStructure& s = *parsed->structure;
  EXPECT_EQ(s.headerOffset, 12u);
  // Takes the last startxref, and 10 is the length of that word plus its newline; stoull then
  // stops at the end of the digits.
  const auto startxref = file.rfind("startxref\n") + 10;
  EXPECT_EQ(s.xrefOffset, std::stoull(file.substr(startxref)));
  // xrefOffset counts from the header, not from the first byte of the file, so the 12 bytes of
  // junk must be added to find the table.
  EXPECT_EQ(file.substr(12 + s.xrefOffset, 4), "xref");
  EXPECT_FALSE(s.xrefStream);
  EXPECT_FALSE(parsed->writeBlock);
  EXPECT_FALSE(s.encryption);
  EXPECT_TRUE(s.info);
  EXPECT_TRUE(s.id);
  ASSERT_TRUE(s.catalog);
  EXPECT_EQ(s.catalog->first, (ObjectId{1, 0}));
  EXPECT_EQ(s.maxObject, 4u);
  ASSERT_EQ(s.pages.size(), 2u);
  EXPECT_EQ(s.pages[1].object, (ObjectId{4, 0}));
  ASSERT_TRUE(parsed->fileBytes);
  EXPECT_EQ(parsed->fileBytes->size(), file.size());
}

TEST(ParseMarkups, PageFrames) {
  struct Case {
    const char* entries;
    PageFrame frame;
  };
  // A frame is left, bottom, right, top and quarter turns. Swapped corners are put in order, an
  // empty MediaBox becomes 612 x 792, and a CropBox wholly outside the MediaBox is ignored.
  // Rotation wraps at 360: 630 - 360 = 270 gives 3 turns, as does -90. An angle that isn't a
  // multiple of 90, or isn't a number, counts as 0.
  const Case cases[] = {
      {"/MediaBox [0 0 595 842]", {0, 0, 595, 842, 0}},
      {"/MediaBox [100 50 1784 2434]", {100, 50, 1784, 2434, 0}},
      {"/MediaBox [2592 1728 0 0] /Rotate 90", {0, 0, 2592, 1728, 1}},
      {"/MediaBox [0 0 0 0]", {0, 0, 612, 792, 0}},
      {"/MediaBox [0 0 612 792] /CropBox [36 36 576 756] /Rotate 180", {36, 36, 576, 756, 2}},
      {"/MediaBox [0 0 612 792] /CropBox [700 800 900 900]", {0, 0, 612, 792, 0}},
      {"/MediaBox [0 0 612 792] /Rotate -90", {0, 0, 612, 792, 3}},
      {"/MediaBox [0 0 612 792] /Rotate 45", {0, 0, 612, 792, 0}},
      {"/MediaBox [0 0 612 792] /Rotate 630", {0, 0, 612, 792, 3}},
      {"/MediaBox [0 0 612 792] /Rotate (x)", {0, 0, 612, 792, 0}},
  };
  for (const Case& c : cases) {
    auto doc = fixtures::make_document({TestPage{c.entries, {}}});
    auto parsed = parse(doc.file.build(doc.catalog));
    ASSERT_TRUE(parsed) << c.entries << ": " << parsed.error();
    EXPECT_EQ(parsed->frames.at(0), c.frame) << c.entries;
  }
  // Boxes and rotation inherited from the page tree.
  auto doc = fixtures::make_document({TestPage{"", {}}}, "/MediaBox [0 0 1191 842] /Rotate 90");
  // The page has no entries of its own, so both box and turn must come from the parent node.
  EXPECT_EQ(parse(doc.file.build(doc.catalog))->frames.at(0), (PageFrame{0, 0, 1191, 842, 1}));
}

TEST(ParseMarkups, EveryKindInPageAndAnnotsOrder) {
  auto doc = fixtures::make_document({
      TestPage{"/MediaBox [0 0 612 792]",
               {"<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] >>",
                "<< /Type /Annot /Subtype /Link /Rect [1 1 2 2] >>",
                "<< /Type /Annot /Subtype /Line /L [1 2 3 4] /LE [/None /OpenArrow] >>",
                "<< /Type /Annot /Subtype /Ink /InkList [[1 2 3 4]] >>"}},
      TestPage{"/MediaBox [0 0 2384 1684]",
               {"<< /Type /Annot /Subtype /Highlight /QuadPoints [1 2 3 4 5 6 7 8] >>",
                "<< /Type /Annot /Subtype /FreeText /Rect [10 10 90 50] /Contents (Hi) >>"}},
  });
  auto parsed = parse(doc.file.build(doc.catalog), 2);
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& m = parsed->markups;
  ASSERT_EQ(m.size(), 5u);
  // A Line becomes an arrow here because its LE entry has an arrowhead at one end. The Link has no
  // entry in this list, as it isn't a markup.
  const MarkupKind kinds[] = {MarkupKind::rect, MarkupKind::arrow, MarkupKind::pen,
                              MarkupKind::highlight, MarkupKind::text};
  for (std::size_t i = 0; i < m.size(); ++i) {
    EXPECT_EQ(m[i].kind, kinds[i]);
    // Ids run on across pages: the highlight, first on the second page, gets 4.
    EXPECT_EQ(m[i].id, i + 1);
    EXPECT_EQ(m[i].page, i < 3 ? 0u : 1u);
    EXPECT_TRUE(m[i].editable);
    ASSERT_TRUE(m[i].origin);
    EXPECT_FALSE(m[i].origin->detached);
    ASSERT_TRUE(m[i].origin->dictionary);
  }
  EXPECT_EQ(m[0].origin->annotObject, (ObjectId{static_cast<std::uint32_t>(doc.annot_objects[0][0]), 0}));
  EXPECT_EQ(m[4].text, "Hi");
  // These are positions in Annots, not in markups. The Link at 1 is left to the page, so the first
  // page gives 0, 2, 3 although its markups are numbered 1, 2, 3.
  EXPECT_EQ(parsed->hidden[0], (std::vector<std::uint64_t>{0, 2, 3}));
  EXPECT_EQ(parsed->hidden[1], (std::vector<std::uint64_t>{0, 1}));
}

// Of nine annotations only the stamp, the second highlight and the caret become markups. /F 2, /F
// 32, a ZkSpec entry, no Subtype, Popup and Widget each keep one out, while /F 4 doesn't.
// {annot:N} stands for a reference to the page's annotation at index N, counted from 0.
TEST(ParseMarkups, SelectionOfAnnotations) {
  auto parsed = parse(one_page({
      "<< /Subtype /Stamp /Rect [10 700 110 750] /T (QA) >>",
      "<< /Subtype /Highlight /F 2 /QuadPoints [1 2 3 4 5 6 7 8] >>",
      "<< /Subtype /Highlight /F 4 /QuadPoints [1 2 3 4 5 6 7 8] /Popup {annot:3} >>",
      "<< /Subtype /Popup /Rect [0 0 1 1] /Parent {annot:2} >>",
      "<< /Subtype /Square /Rect [1 1 9 9] /ZkSpec ({\"kind\":\"image\"}) >>",
      "<< /Subtype /Square /Rect [1 1 9 9] /F 32 >>",
      "<< /Rect [1 1 9 9] >>",
      "<< /Subtype /Caret /Rect [1 1 9 9] /Subj ( ) >>",
      "<< /Subtype /Widget /Rect [1 1 9 9] >>",
  }));
  ASSERT_TRUE(parsed) << parsed.error();
  const auto& m = parsed->markups;
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].kind, MarkupKind::other);
  EXPECT_EQ(m[0].subject, "Stamp");
  EXPECT_EQ(m[0].subtype, "Stamp");
  EXPECT_FALSE(m[0].editable);
  EXPECT_EQ(m[0].author, "QA");
  // Geometry is measured down from the top of the page: the rectangle's upper edge is at 750 on a
  // page 792 high, so y = 792 - 750 = 42, and the width is 110 - 10 = 100.
  const Rect r = std::get<GeomRect>(m[0].geom).r;
  EXPECT_DOUBLE_EQ(r.y, 42);
  EXPECT_DOUBLE_EQ(r.w, 100);
  EXPECT_EQ(m[1].kind, MarkupKind::highlight);
  EXPECT_TRUE(m[1].origin->popupObject);
  // A blank Subj isn't used as the subject. The subtype still tells what the annotation was.
  EXPECT_EQ(m[2].subject, "Markup");
  EXPECT_EQ(m[2].subtype, "Caret");
  // The highlight and its pop-up; the stamp and the caret stay drawn by the page.
  EXPECT_EQ(parsed->hidden[0], (std::vector<std::uint64_t>{2, 3}));
}

// A stored number is kept the first time it is seen. The 0 and the second 5 are replaced in
// reading order by 6 and 7, above the highest kept number instead of in the gaps at 1 and 3, and
// the later 2 stays as it is.
TEST(ParseMarkups, DisplayNumbers) {
  auto parsed = parse(one_page({
      "<< /Subtype /Square /Rect [1 1 9 9] /Velmo << /No 5 >> >>",
      "<< /Subtype /Square /Rect [1 1 9 9] /Velmo << /No 0 >> >>",
      "<< /Subtype /Square /Rect [1 1 9 9] /Velmo << /No 5 >> >>",
      "<< /Subtype /Square /Rect [1 1 9 9] /Velmo << /No 2 >> >>",
  }));
  ASSERT_TRUE(parsed);
  std::vector<std::uint32_t> numbers;
  for (const Markup& m : parsed->markups) numbers.push_back(m.no);
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{5, 6, 7, 2}));
}

TEST(ParseMarkups, RepliesAndReviewStates) {
  // The two review states swap places in Annots between the rounds, so a reader that took the last
  // one listed instead of the latest by date would fail one of them.
  for (bool march_first : {false, true}) {
    const std::string january =
        "<< /Subtype /Text /IRT {annot:0} /StateModel (Review) /State (Accepted) /M (D:20240101) >>";
    const std::string march =
        "<< /Subtype /Text /IRT {annot:0} /StateModel (Review) /State (Completed) /M (D:20240301) >>";
    auto doc = fixtures::make_document({TestPage{
        "/MediaBox [0 0 612 792]",
        {"<< /Subtype /Square /Rect [1 1 9 9] /NM (parent) >>",
         "<< /Subtype /Text /IRT {annot:0} /T (Bo) /Contents (second) /M (D:20240205) /NM (r2) >>",
         "<< /Subtype /Text /IRT {annot:0} /T (Al) /Contents (first) /CreationDate (D:20240105) >>",
         march_first ? march : january, march_first ? january : march,
         "<< /Subtype /Text /IRT {annot:0} /StateModel (Marked) /State (Marked) >>",
         "<< /Subtype /Text /IRT {annot:1} /Contents (reply to a reply) >>",
         "<< /Subtype /Square /Rect [1 1 9 9] /Velmo << /Status (Rejected) >> >>",
         "<< /Subtype /Text /IRT {annot:7} /StateModel (Review) /State (Completed) >>"}}});
    auto parsed = parse(doc.file.build(doc.catalog));
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->markups.size(), 2u);
    const Markup& m = parsed->markups[0];
    const auto& ids = doc.annot_objects[0];
    // Turns an index into the page's Annots into the object number the fixture gave that
    // annotation.
    const auto id = [&](int k) { return ObjectId{static_cast<std::uint32_t>(ids[k]), 0}; };
    // The reply at index 6 answers another reply, not the square, and isn't counted among these
    // two.
    ASSERT_EQ(m.replies.size(), 2u);
    // Replies are sorted by date, not by place in the file: 5 January comes before 5 February.
    // This one has no M entry, so its date comes from CreationDate.
    EXPECT_EQ(m.replies[0].text, "first");
    EXPECT_EQ(m.replies[0].nm, "");
    // A date without a time of day is read as midnight.
    EXPECT_EQ(m.replies[0].date, "2024-01-05T00:00:00");
    EXPECT_EQ(m.replies[0].object, id(2));
    EXPECT_EQ(m.replies[1].author, "Bo");
    // The March state, Completed, is the latest and is shown as Resolved; January's Accepted
    // loses.
    EXPECT_EQ(m.status, "Resolved");
    const int march_at = march_first ? 3 : 4, january_at = march_first ? 4 : 3;
    EXPECT_EQ(m.origin->stateObject, id(march_at));
    EXPECT_NE(std::ranges::find(m.origin->otherObjects, id(january_at)), m.origin->otherObjects.end());
    EXPECT_NE(std::ranges::find(m.origin->otherObjects, id(5)), m.origin->otherObjects.end());
    // Together with the two finds above, this pins the list to the older review state and the
    // Marked one. The winning state is in stateObject instead, and the reply to a reply isn't here
    // either.
    EXPECT_EQ(m.origin->otherObjects.size(), 2u);
    // The private status stays.
    EXPECT_EQ(parsed->markups[1].status, "Rejected");
    // Everything is hidden, also the reply to a reply that no markup lists, so the page doesn't
    // draw it beside the app's own markups.
    EXPECT_EQ(parsed->hidden[0], (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  }
}

// The last TestPage argument writes the annotations straight into Annots, so they have no object
// numbers and {annot:0} can't be used. The reply names object 1, the catalog, as its parent, and
// so belongs to no markup.
TEST(ParseMarkups, InlineReplyIsHiddenButNotAReply) {
  auto doc = fixtures::make_document({TestPage{
      "/MediaBox [0 0 612 792]",
      {"<< /Subtype /Square /Rect [1 1 9 9] >>", "<< /Subtype /Text /IRT 1 0 R /Contents (x) >>"},
      true}});
  auto parsed = parse(doc.file.build(doc.catalog));
  ASSERT_TRUE(parsed);
  ASSERT_EQ(parsed->markups.size(), 1u);
  EXPECT_FALSE(parsed->markups[0].origin->annotObject);
  EXPECT_TRUE(parsed->markups[0].replies.empty());
  EXPECT_EQ(parsed->hidden[0], (std::vector<std::uint64_t>{0, 1}));
}

TEST(ParseMarkups, ViewportsAndSheetScale) {
  // A point is 1/72 inch, or 0.3528 mm, so 35.28 mm for each point of paper is 1:100.
  const std::string measure = "/Measure << /Subtype /RL /R (1 mm = 100 mm) /X [<< /U (mm) /C 35.28 >>] >>";
  // The box is tiny on purpose: the app's own viewport sets the sheet scale whatever part of the
  // page it covers.
  const std::string own = "<< /Type /Viewport /Name (Velmo sheet scale) /BBox [0 0 10 10] " + measure + " >>";
  // The box covers 554.4 / 792 = 70% of the page. The expected 1:120 follows the R text, as 10 ft
  // is 120 in; the C factor alone, 1 in for each point, would give 1:72.
  const std::string big = "<< /Name (plan) /BBox [0 0 612 554.4] /Measure << /R (1 in = 10 ft) /X [<< /U (in) /C 1 >>] >> >>";
  const std::string half = "<< /Name (detail) /BBox [0 0 306 792] " + measure + " >>";
  const std::string no_box = "<< /Name (broken) " + measure + " >>";
  struct Case {
    std::string vp;
    std::optional<std::string> scale;
    std::vector<std::string> listed;
  };
  // In the first case the scale must come from the app's own viewport, since the third shows that
  // one covering half the page doesn't set it. A viewport without a BBox isn't listed, and a VP
  // that isn't an array gives neither scale nor viewports, but no error.
  const Case cases[] = {
      {"[" + own + " " + half + "]", "1:100", {"detail"}},
      {"[" + big + "]", "1:120", {"plan"}},
      {"[" + half + " " + no_box + "]", std::nullopt, {"detail"}},
      {"5", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    auto parsed = parse(one_page({}, "/MediaBox [0 0 612 792] /VP " + c.vp));
    ASSERT_TRUE(parsed) << c.vp;
    ASSERT_EQ(parsed->scales[0].has_value(), c.scale.has_value()) << c.vp;
    if (c.scale) EXPECT_EQ(parsed->scales[0]->label, *c.scale);
    std::vector<std::string> names;
    for (const Viewport& v : parsed->viewports[0]) names.push_back(v.name);
    EXPECT_EQ(names, c.listed) << c.vp;
  }
}

TEST(ParseMarkups, PageTreeMismatchAndMissingCatalog) {
  auto doc = fixtures::make_document(std::vector<TestPage>(12));
  EXPECT_EQ(parse(doc.file.build(doc.catalog), 13).error(), "page tree mismatch (12 vs 13)");
  std::string no_root = doc.file.build(doc.catalog);
  // Overwrites the 11 characters with as many spaces, so no byte offset in the file changes and
  // the missing Root is the only difference.
  no_root.replace(no_root.find("/Root 1 0 R"), 11, "           ");
  EXPECT_EQ(parse(no_root).error(), "the PDF has no catalog");
}

// Rewrites a plain file with revision 6 encryption, which opens with the password "user" or
// "owner".
std::string encrypted(const std::string& plain, bool allow_annotations) {
  QPDF pdf;
  pdf.processMemoryFile("plain", plain.data(), plain.size());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setStaticID(true);
  // Only the permission to annotate varies; the others stay granted, so a write block in the test
  // can come only from that one.
  writer.setR6EncryptionParameters("user", "owner", true, true, true, allow_annotations, true,
                                   true, qpdf_r3p_full, true);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  // The length is given because encrypted data can contain zero bytes, which would cut the string
  // short.
  return {reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()};
}

TEST(ParseMarkups, EncryptedFiles) {
  // The author is UTF-16 with a byte order mark, and reads as Zoë only if the string is decrypted
  // before it is decoded.
  const std::string plain = one_page({"<< /Subtype /Square /Rect [1 1 9 9] /T <FEFF005A006F00EB> >>"});
  for (bool allow : {true, false}) {
    const std::string file = encrypted(plain, allow);
    auto parsed = parse(file, 1, "user");
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_TRUE(parsed->structure->encryption);
    EXPECT_EQ(parsed->structure->encryption->R, 6);
    EXPECT_FALSE(parsed->structure->encryption->key.empty());
    ASSERT_EQ(parsed->markups.size(), 1u);
    EXPECT_EQ(parsed->markups[0].author, "Zoë");
    if (allow) {
      // The message is evaluated only when the check fails, which is just when writeBlock holds a
      // value.
      EXPECT_FALSE(parsed->writeBlock) << parsed->writeBlock->reason;
    } else {
      ASSERT_TRUE(parsed->writeBlock);
      EXPECT_EQ(parsed->writeBlock->reason,
                "This PDF's security settings don't allow markups to be added or changed.");
    }
  }
  // A wrong password is reported as an unreadable structure. Only the prefix is compared, so the
  // detail after it may change.
  EXPECT_TRUE(parse(encrypted(plain, true), 1, "wrong").error().starts_with(
      "could not read the PDF structure: "));
}

TEST(ParseMarkups, CrossReferenceStream) {
  const std::string plain = one_page({"<< /Subtype /Square /Rect [1 1 9 9] >>"});
  QPDF pdf;
  pdf.processMemoryFile("plain", plain.data(), plain.size());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // Packing objects into object streams forces qpdf to write a cross-reference stream, since a
  // classic table can't point into them.
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  const std::string file(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  auto parsed = parse(file, 1);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_TRUE(parsed->structure->xrefStream);
  const auto startxref = file.rfind("startxref\n") + 10;
  EXPECT_EQ(parsed->structure->xrefOffset, std::stoull(file.substr(startxref)));
  EXPECT_FALSE(parsed->writeBlock);
  // The annotation sits in an object stream, which the reader does load.
  EXPECT_EQ(parsed->markups.size(), 1u);
  // A lower bound, because qpdf numbers the objects afresh and adds its own; catalog, page tree,
  // page and annotation alone make four.
  EXPECT_GE(parsed->structure->maxObject, 4u);
}

TEST(ParseMarkups, AnUnknownSecurityHandlerBlocksWritingButReads) {
  auto doc = fixtures::make_document(
      {TestPage{"/MediaBox [0 0 612 792]", {"<< /Subtype /Square /Rect [1 1 9 9] /T (abc) >>"}}});
  // The dictionary names a security handler that isn't a standard one, while the file's strings
  // are left plain. Reading must carry on, with writing blocked and no encryption record filled
  // in.
  const int encrypt = doc.file.add("<< /Filter /FancyDRM /V 9 /R 9 /EncryptMetadata false >>");
  const std::string file = doc.file.build(doc.catalog, "/Encrypt " + std::to_string(encrypt) + " 0 R /ID [<01> <01>]");
  auto parsed = parse(file, 1);
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_TRUE(parsed->writeBlock);
  EXPECT_EQ(parsed->writeBlock->reason, "This PDF is encrypted in a way Velmo can't write to yet.");
  EXPECT_FALSE(parsed->structure->encryption);
  EXPECT_EQ(parsed->markups.size(), 1u);
  // The bytes kept are the file's own.
  EXPECT_EQ(std::string(parsed->fileBytes->begin(), parsed->fileBytes->end()), file);
}

TEST(ParseMarkups, SeveralReadsAtOnce) {
  const std::string plain = one_page({"<< /Subtype /Square /Rect [1 1 9 9] /T <FEFF005A006F00EB> >>",
                                      "<< /Subtype /Ink /InkList [[1 2 3 4]] >>"});
  const std::string locked = encrypted(plain, true);
  std::vector<std::thread> threads;
  // One count per thread, so no two threads write the same element and no lock is needed. The
  // counts are read only after every join.
  std::vector<int> good(8);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        // Odd threads read the encrypted file and even ones the plain file, so both ways of
        // reading overlap. The two strings are shared but never changed.
        auto parsed = t % 2 ? parse(locked, 1, "user") : parse(plain, 1);
        if (parsed && parsed->markups.size() == 2 && parsed->markups[0].author == "Zoë") ++good[t];
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good, std::vector<int>(8, 20));
}

TEST(ParseMarkups, RebuiltCrossReferenceBlocksWritingButReads) {
  std::string file = one_page({"<< /Subtype /Square /Rect [1 1 9 9] >>"});
  const auto at = file.rfind("startxref\n") + 10;
  // Replaces the digits of the last startxref with an address where no table begins. They come
  // after the objects and the table, so a shorter number moves none of those.
  file.replace(at, file.find('\n', at) - at, "17");
  auto parsed = parse(file, 1);
  ASSERT_TRUE(parsed) << parsed.error();
  // A rebuilt table has no place in the file, so the offset is 0 and not the 17 that was written.
  EXPECT_EQ(parsed->structure->xrefOffset, 0u);
  ASSERT_TRUE(parsed->writeBlock);
  EXPECT_TRUE(parsed->writeBlock->reason.starts_with("This PDF's structure is damaged"));
  EXPECT_TRUE(parsed->writeBlock->copyReason->starts_with("This PDF's structure is damaged, so Velmo can't"));
  EXPECT_EQ(parsed->markups.size(), 1u);
}

// Each file ends in an error text the reader names or in a result, never a
// crash or a hang.
TEST(ParseMarkups, HostileStructures) {
  std::vector<std::pair<const char*, std::string>> files;
  {
    // The page's Parent is the page itself and Annots refers to its own array.
    fixtures::PdfObjectsFile f;
    // Objects are numbered from 1 in the order they are added, so the references in these strings
    // depend on that order, and build(1) names this one as the catalog.
    f.add("<< /Type /Catalog /Pages 2 0 R >>");
    f.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // Without a MediaBox of its own, the page sends a search for an inherited one up through
    // Parent, which leads back to itself.
    f.add("<< /Type /Page /Parent 3 0 R /Annots 4 0 R >>");
    f.add("[4 0 R 3 0 R << /Subtype /Text /IRT 5 0 R /Rect [1 1 2 2] >> 5 0 R]");
    // The annotation is its own parent, pop-up and reply target, so following any of these links
    // without a limit would never end.
    f.add("<< /Subtype /Square /Rect [1 1 9 9] /IRT 5 0 R /Popup 5 0 R /Parent 5 0 R >>");
    files.emplace_back("cycles", f.build(1));
  }
  {
    fixtures::PdfObjectsFile f;
    f.add("<< /Type /Catalog /Pages 2 0 R >>");
    // Kids lists the node itself before the real page, so a plain walk down the tree would never
    // reach an end.
    f.add("<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 /Parent 2 0 R >>");
    f.add("<< /Type /Page /Parent 2 0 R >>");
    files.emplace_back("page tree loop", f.build(1));
  }
  {
    // Parentheses pick the constructor that repeats a character: 100000 brackets that are never
    // closed.
    std::string deep(100000, '[');
    files.emplace_back("deep nesting", one_page({"<< /Subtype /Square /Rect " + deep + " >>"}));
    std::string dicts;
    for (int i = 0; i < 20000; ++i) dicts += "<< /A ";
    files.emplace_back("deep dictionaries", one_page({"<< /Subtype /Ink /InkList " + dicts + " >>"}));
  }
  {
    // Reals beyond any double and integers beyond 64 bits (which the reader
    // treats as an unreadable object).
    const std::string huge(400, '9');
    // The .5 and .0 endings make the numbers reals, which still parse. The last annotation has a
    // bare integer, so that whole object is lost and two markups remain.
    files.emplace_back(
        "huge numbers in annotations",
        one_page({"<< /Subtype /Square /Rect [" + huge + ".5 -" + huge + ".5 3 4] /F 4 >>",
                  "<< /Subtype /Polygon /Vertices [" + huge + ".5 1 2 3] /Velmo << /No " + huge +
                      ".5 /Width " + huge + ".0 /Cloud -" + huge + ".5 >> >>",
                  "<< /Subtype /Square /Rect [1 2 3 4] /F " + huge + " >>"},
                 "/MediaBox [0 0 " + huge + ".5 " + huge + ".5] /Rotate " + huge + ".5"));
    // Here the integer is in the page object itself, so the page is affected and not just one
    // annotation.
    files.emplace_back("huge integer in the page", one_page({}, "/MediaBox [0 0 612 792] /Rotate " + huge));
  }
  {
    fixtures::PdfObjectsFile f;
    f.add("<< /Type /Catalog /Pages 2 0 R >>");
    f.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    f.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [5 0 R] >>");
    // Length runs far beyond the four or so real bytes, and past the end of the file.
    f.add("<< /Length 999999 >>\nstream\nq Q\nendstream");
    f.add("<< /Subtype /Square /Rect [1 1 9 9] >>");
    files.emplace_back("wrong length", f.build(1));
  }
  {
    // A cross-reference stream whose entries point past the end of the file.
    std::string body = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const std::size_t xref_at = body.size();
    std::string entries;
    // Each entry is 1 + 3 + 1 = 5 bytes, as W says. The explicit length keeps the last one, a zero
    // byte that would otherwise end the string.
    for (int i = 0; i < 4; ++i) entries += std::string("\x01\x7F\xFF\xFF\x00", 5);
    body += "3 0 obj\n<< /Type /XRef /Size 4 /W [1 3 1] /Root 1 0 R /Length " +
            std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream\nendobj\n";
    // The address of the cross-reference stream is wrong too, so it can't be found by following
    // startxref.
    body += "startxref\n" + std::to_string(xref_at + 999999) + "\n%%EOF\n";
    files.emplace_back("xref stream past the end", body);
  }
  for (const auto& [name, file] : files) {
    auto parsed = parse(file);
    if (parsed) {
      // Compared as a string_view because name is a char pointer, and == on two pointers would
      // compare addresses, not text.
      if (std::string_view(name) == "huge numbers in annotations") {
        EXPECT_EQ(parsed->markups.size(), 2u);
        // A number too large for the field is held at the largest 32-bit value instead of wrapping
        // round.
        EXPECT_EQ(parsed->markups[1].no, 4294967295u);
        EXPECT_EQ(parsed->frames[0], (PageFrame{0, 0, 612, 792, 0}));
      }
      // For the other files a result of any kind will do; what counts is that the call returns.
      continue;
    }
    const std::string& e = parsed.error();
    // "not a PDF" isn't accepted, as every file here has a header, and a page count mismatch can't
    // occur because no count is passed.
    EXPECT_TRUE(e.starts_with("could not read the PDF structure: ") || e == "the PDF has no catalog" ||
                e.starts_with("page ("))
        << name << ": " << e;
  }
}

}  // namespace
}  // namespace velmo::markup
