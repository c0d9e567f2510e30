/*
 * Sends edits to a local engine, mostly as the JSON a client would send, and checks the page uids,
 * sizes, undo labels, step lists and error texts that come back. Opened documents number their
 * pages from uid 1 in page order, so a uid above the original page count marks a page made by an
 * edit. Refused edits are often followed by a look at the step list, to show that nothing was
 * recorded. Input files are generated on the spot by the support helpers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <sodium.h>

#include "ostrane/edit/edit_model_test_support.h"

namespace ostrane::edit {
namespace {

using namespace testing;

// GoogleTest builds a new fixture for each test, so every test has its own engine and documents do
// not carry over from one to the next.
struct PageEdits : ::testing::Test {
  LocalEngine local;
  pdf::DocId open_pages(std::size_t count, const std::string& name = "pages.pdf") {
    return local.open_ok(write_file(name, pages_pdf(count))).id;
  }
  // Read from PDFium in quarter turns clockwise, 0 to 3, not from the reported state. A page that
  // fails to load gives -1, which matches no real rotation and fails the comparison.
  int rotation_of(pdf::DocId doc, std::size_t index) {
    auto& session = local.session(doc);
    auto page = velmo::pdfium::load_page(session.pdf, session.handle(), static_cast<int>(index));
    return page ? session.pdf->FPDFPage_GetRotation(page->get()) : -1;
  }
};

TEST_F(PageEdits, DeletingEveryPageIsRefusedAndOneFewerIsNot) {
  const pdf::DocId doc = open_pages(3);
  // The second list adds uid 9, which does not exist. Comparing the list's length with the page
  // count would see 4 against 3 and miss that every page is going.
  for (const char* edit : {R"({"kind":"delete","uids":[1,2,3]})", R"({"kind":"delete","uids":[1,2,3,9]})"}) {
    auto refused = send_edit(local, doc, edit);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "a PDF needs at least one page");
  }
  EXPECT_TRUE(local.state(doc)->steps.empty());
  // Listed out of order on purpose; the page left is uid 2 either way.
  auto state = edit_ok(local, doc, R"({"kind":"delete","uids":[3,1]})");
  EXPECT_EQ(uids_of(state), (std::vector<pdf::PageUid>{2}));
  EXPECT_EQ(state.undoLabel, "Delete 2 pages");
  state = edit_ok(local, doc, R"({"kind":"undo"})");
  EXPECT_EQ(uids_of(state), (std::vector<pdf::PageUid>{1, 2, 3}));
  // The undone step's label moves to `future`, from where it can be redone.
  EXPECT_EQ(state.future, (std::vector<std::string>{"Delete 2 pages"}));
}

TEST_F(PageEdits, DuplicatesLandRightAfterTheirPagesWhateverTheListOrder) {
  // The second list is reversed and has an unknown uid, and must give the same result as the
  // first. Pages 1 to 6 become 1, 2, copy, 3, 4, 5, copy, 6.
  for (const char* uids : {"[2,5]", "[5,2,77]"}) {
    const pdf::DocId doc = open_pages(6, std::string("dup") + uids + ".pdf");
    auto state = edit_ok(local, doc, std::string(R"({"kind":"duplicate","uids":)") + uids + "}");
    const auto list = uids_of(state);
    ASSERT_EQ(list.size(), 8u) << uids;
    EXPECT_EQ((std::vector<pdf::PageUid>(list.begin(), list.begin() + 2)), (std::vector<pdf::PageUid>{1, 2}));
    EXPECT_EQ(list[3], 3u);
    EXPECT_EQ(list[5], 5u);
    EXPECT_GT(list[2], 6u) << "the copy of page 2 is a new page at index 2";
    EXPECT_GT(list[6], 6u) << "the copy of page 5 is a new page at index 6";
    EXPECT_EQ(state.undoLabel, "Duplicate 2 pages");
  }
  // With no known page in the list the edit still succeeds and records a step that counts zero
  // pages.
  const pdf::DocId none = open_pages(2, "dup-none.pdf");
  auto state = edit_ok(local, none, R"({"kind":"duplicate","uids":[40]})");
  EXPECT_EQ(state.pages.size(), 2u);
  EXPECT_EQ(state.undoLabel, "Duplicate 0 pages");
}

TEST_F(PageEdits, RotationWrapsAroundAndCountsItsLabel) {
  // The first page starts at three quarter turns, so one more makes 360 degrees and must read as
  // 0, not 4.
  const std::string file = pdf_with_pages({{.extra = "/MediaBox [0 0 595 842] /Rotate 270"}, {}, {}});
  const pdf::DocId doc = local.open_ok(write_file("turned.pdf", file)).id;
  auto state = edit_ok(local, doc, R"({"kind":"rotate","uids":[1],"quarterTurns":1})");
  EXPECT_EQ(rotation_of(doc, 0), 0);
  EXPECT_EQ(state.undoLabel, "Rotate page");
  EXPECT_FLOAT_EQ(state.pages[0].w, 595);  // shown upright again
  edit_ok(local, doc, R"({"kind":"undo"})");
  EXPECT_EQ(rotation_of(doc, 0), 3);
  // Turning back from 0 must wrap as well: -1 becomes 3, checked below on the second page.
  EXPECT_EQ(edit_ok(local, doc, R"({"kind":"rotate","uids":[1,2,3],"quarterTurns":-1})").undoLabel,
            "Rotate 3 pages");
  EXPECT_EQ(rotation_of(doc, 1), 3);
  EXPECT_EQ(edit_ok(local, doc, R"({"kind":"rotate","uids":[],"quarterTurns":2})").undoLabel, "Rotate 0 pages");
}

TEST_F(PageEdits, ReorderRefusesARepeatedPageAndMovesNothing) {
  const pdf::DocId doc = open_pages(3);
  // One order with the right length but a page repeated, one that is too short, and one that names
  // a page the document lacks.
  for (const char* order : {"[1,1,2]", "[1,2]", "[3,2,1,4]"}) {
    auto refused = send_edit(local, doc, std::string(R"({"kind":"reorder","order":)") + order + "}");
    ASSERT_FALSE(refused) << order;
    EXPECT_EQ(refused.error(), "reorder must list every page exactly once");
  }
  auto state = edit_ok(local, doc, R"({"kind":"reorder","order":[3,1,2]})");
  EXPECT_EQ(uids_of(state), (std::vector<pdf::PageUid>{3, 1, 2}));
  // A single entry shows that the three refused orders left no step behind.
  EXPECT_EQ(state.steps, (std::vector<std::string>{"Move pages"}));
  EXPECT_EQ(uids_of(edit_ok(local, doc, R"({"kind":"undo"})")), (std::vector<pdf::PageUid>{1, 2, 3}));
}

TEST_F(PageEdits, BlankPagesTakeTheirNeighboursSize) {
  const std::string file = pdf_with_pages({{.extra = "/MediaBox [0 0 2384 1684]"}, {.extra = "/MediaBox [0 0 2592 1728]"}});
  const pdf::DocId doc = local.open_ok(write_file("sheets.pdf", file)).id;
  // Nothing comes before position 0, so the page that was first gives the size.
  auto state = edit_ok(local, doc, R"({"kind":"insertBlank","at":0})");
  EXPECT_FLOAT_EQ(state.pages[0].w, 2384);  // A1, the first page's size
  // 99 is cut to the page count, 3, so the blank lands at index 3 behind the 2592-point sheet.
  state = edit_ok(local, doc, R"({"kind":"insertBlank","at":99})");
  ASSERT_EQ(state.pages.size(), 4u);
  EXPECT_FLOAT_EQ(state.pages[3].w, 2592);  // 36 × 24 in, the page before it
  EXPECT_FLOAT_EQ(state.pages[3].h, 1728);
  // A size in the request wins over the neighbour, which is 2384 × 1684 here.
  state = edit_ok(local, doc, R"({"kind":"insertBlank","at":1,"size":[612,792]})");
  EXPECT_FLOAT_EQ(state.pages[1].h, 792);
  EXPECT_EQ(state.undoLabel, "Insert blank page");
}

TEST_F(PageEdits, PicturePagesFitA4AndAreNeverEnlarged) {
  struct Case {
    std::uint32_t w, h;
    float page_w, page_h;
  };
  // The wide picture is held by its long side, 842/1000. For 2000 × 3000 the factors are 595/2000
  // = 0.2975 and 842/3000 = 0.2807, and the smaller gives 561.33 × 842. The square one is held by
  // the short side of the sheet, 595/600, and 300 × 200 fits as it is.
  for (const Case c : {Case{1000, 500, 842, 421}, Case{300, 200, 300, 200}, Case{2000, 3000, 561.333f, 842},
                       Case{600, 600, 595, 595}}) {
    const pdf::DocId doc = open_pages(1, fmt::format("pic{}x{}.pdf", c.w, c.h));
    auto png = write_file(fmt::format("pic{}x{}.png", c.w, c.h), png_file(c.w, c.h));
    // `at` 5 is past the end of a one-page document, so the picture becomes page index 1. The
    // doubled braces are fmt's escape for literal ones.
    auto state = edit_ok(local, doc, fmt::format(R"({{"kind":"insertFiles","paths":["{}"],"at":5}})", png.string()));
    ASSERT_EQ(state.pages.size(), 2u);
    EXPECT_NEAR(state.pages[1].w, c.page_w, 0.01) << c.w << "x" << c.h;
    EXPECT_NEAR(state.pages[1].h, c.page_h, 0.01) << c.w << "x" << c.h;
    EXPECT_EQ(state.undoLabel, fmt::format("Insert pic{}x{}.png", c.w, c.h));
  }
}

TEST_F(PageEdits, PastedPicturesAndWhatCannotBeRead) {
  const pdf::DocId doc = open_pages(2);
  std::string png = png_file(40, 20);
  // libsodium's encoded length counts the terminating zero; the resize below drops it, or it would
  // end up inside the JSON string.
  std::string b64(sodium_base64_encoded_len(png.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(png.data()), png.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  b64.resize(b64.size() - 1);
  // The data is sent with its `data:` URL prefix here, while the refused cases below send bare
  // text.
  auto state = edit_ok(local, doc, R"({"kind":"insertImageData","data":"data:image/png;base64,)" + b64 + R"(","at":1})");
  ASSERT_EQ(state.pages.size(), 3u);
  EXPECT_FLOAT_EQ(state.pages[1].w, 40);
  EXPECT_EQ(state.undoLabel, "Paste image");
  // At four bytes a pixel this size would need 40,000,000,000 bytes, far over
  // `kPictureDecodeLimit` of 536,870,912.
  std::string huge = png_claiming(100000, 100000);
  std::string huge64(sodium_base64_encoded_len(huge.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(huge64.data(), huge64.size(), reinterpret_cast<const unsigned char*>(huge.data()), huge.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  huge64.resize(huge64.size() - 1);
  struct Bad {
    std::string data, message;
  };
  // Each case fails at a later stage: text that is not base64, base64 whose bytes are no picture,
  // and a picture over the size limit.
  for (const Bad& bad : {Bad{"not base64!", "bad image data"}, Bad{"aGVsbG8=", "could not read image: "},
                         Bad{huge64, "could not read image: the picture is too large (100000 × 100000 pixels)"}}) {
    auto refused = send_edit(local, doc, R"({"kind":"insertImageData","data":")" + bad.data + R"(","at":0})");
    ASSERT_FALSE(refused) << bad.data.substr(0, 20);
    // Only the start is compared, which leaves the decoder's own detail after the colon open.
    EXPECT_TRUE(refused.error().starts_with(bad.message)) << refused.error();
  }
  // The one step is the successful paste; the three refusals added none.
  EXPECT_EQ(local.state(doc)->steps.size(), 1u);
  // The document still takes edits after the refusals: three pages less one.
  EXPECT_EQ(edit_ok(local, doc, R"({"kind":"delete","uids":[1]})").pages.size(), 2u);
}

TEST_F(PageEdits, InsertingFilesRecordsAStepPerFileUpToTheFirstFailure) {
  const pdf::DocId doc = open_pages(2);
  auto pdf_file = write_file("three.pdf", pages_pdf(3));
  auto png = write_file("scan.png", png_file(100, 50));
  // It has a PDF's first line but no structure after it, so the third file fails only when it is
  // loaded, after two have gone in.
  auto damaged = write_file("damaged.pdf", "%PDF-1.7\nthis is no PDF at all\n");
  auto refused = send_edit(local, doc,
                           fmt::format(R"({{"kind":"insertFiles","paths":["{}","{}","{}"],"at":1}})",
                                       pdf_file.string(), png.string(), damaged.string()));
  ASSERT_FALSE(refused);
  auto state = *local.state(doc);
  // The request as a whole reports an error, yet the files before the damaged one stay, each with
  // its own undo step.
  EXPECT_EQ(state.steps, (std::vector<std::string>{"Insert three.pdf", "Insert scan.png"}));
  // Two pages of its own, three from the PDF and one for the picture.
  ASSERT_EQ(state.pages.size(), 6u);
  EXPECT_EQ(state.pages[0].uid, 1u);
  EXPECT_FLOAT_EQ(state.pages[4].w, 100);  // the picture after the file's three pages
  EXPECT_EQ(state.pages[5].uid, 2u);
  // The next edit works.
  EXPECT_EQ(edit_ok(local, doc, R"({"kind":"undo"})").pages.size(), 5u);
}

TEST_F(PageEdits, AProtectedFileToInsertAsksForItsPassword) {
  const pdf::DocId doc = open_pages(1);
  auto plain = write_file("plain.pdf", pages_pdf(2));
  auto locked = files_dir() / "locked.pdf";
  // Needs the `qpdf` tool on the machine. The two `secret` arguments are the user and owner
  // passwords, so the file cannot be opened without one.
  auto [status, out] = run_command(fmt::format("qpdf --encrypt secret secret 256 -- {} {} 2>&1", plain.string(),
                                               locked.string()));
  // A failed `qpdf` run stops the test here with the tool's output, before it can look like a
  // fault of the edit.
  ASSERT_EQ(status, 0) << out;
  auto refused = send_edit(local, doc, fmt::format(R"({{"kind":"insertFiles","paths":["{}"],"at":0}})", locked.string()));
  ASSERT_FALSE(refused);
  // The bare word is `kPasswordNeeded`, not PDFium's message.
  EXPECT_EQ(refused.error(), "password");
  EXPECT_TRUE(local.state(doc)->steps.empty());
}

TEST_F(PageEdits, ReplacingPagesPutsTheNewOnesWhereTheFirstOldOneWas) {
  const pdf::DocId doc = open_pages(5);
  auto five = write_file("five.pdf", pages_pdf(5));
  // Uid 2 comes second in the list but first in the document, so its index, 1, is where the five
  // new pages start. The total is 5 - 2 + 5 = 8.
  auto state = edit_ok(local, doc, fmt::format(R"({{"kind":"replacePages","uids":[4,2],"path":"{}"}})", five.string()));
  const auto list = uids_of(state);
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[0], 1u);
  for (int i = 1; i <= 5; ++i) EXPECT_GT(list[i], 5u) << i;
  EXPECT_EQ(list[6], 3u);
  EXPECT_EQ(list[7], 5u);
  EXPECT_EQ(state.undoLabel, "Replace 2 pages");
  // One undo takes back both the removal and the insertion, as they share one step.
  EXPECT_EQ(uids_of(edit_ok(local, doc, R"({"kind":"undo"})")), (std::vector<pdf::PageUid>{1, 2, 3, 4, 5}));
  // No listed page exists, so the edit is refused before the file is opened.
  auto missing = send_edit(local, doc, fmt::format(R"({{"kind":"replacePages","uids":[77],"path":"{}"}})", five.string()));
  EXPECT_EQ(missing.error(), "pages not found");
}

TEST_F(PageEdits, CropRefusesToLeaveAlmostNothingAndChangesNothingThen) {
  // The box starts at (100, 200) instead of the origin and the page is turned, so a crop that
  // ignores either would give wrong edges below.
  const std::string file = pdf_with_pages({{.extra = "/MediaBox [100 200 695 1042] /Rotate 90"}, {}});
  const pdf::DocId doc = local.open_ok(write_file("crop.pdf", file)).id;
  // Margins run left, top, right, bottom as the page is seen. Here 400 + 430 of the 842 points
  // shown go, which leaves 12.
  auto refused = send_edit(local, doc, R"({"kind":"crop","uids":[1,2],"margins":[400,0,430,0]})");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "that crop leaves almost nothing of a page");
  EXPECT_TRUE(local.state(doc)->steps.empty());
  // Shown turned, the page is 842 wide: 10 off the left of the view is 10 off
  // the bottom of its box in its own space.
  auto state = edit_ok(local, doc, R"({"kind":"crop","uids":[1],"margins":[10,20,30,40]})");
  EXPECT_EQ(state.undoLabel, "Crop page");
  // Left and right, 10 + 30, come off the width as shown; top and bottom, 20 + 40, off the height.
  EXPECT_FLOAT_EQ(state.pages[0].w, 842 - 40);
  EXPECT_FLOAT_EQ(state.pages[0].h, 595 - 60);
  auto& session = local.session(doc);
  auto page = velmo::pdfium::load_page(session.pdf, session.handle(), 0);
  float l, b, r, t;
  // The crop box is in the page's own unturned space. With a quarter turn the top of the view is
  // the box's left side, the right its top and the bottom its right side.
  ASSERT_TRUE(session.pdf->FPDFPage_GetCropBox(page->get(), &l, &b, &r, &t));
  EXPECT_FLOAT_EQ(l, 100 + 20);
  EXPECT_FLOAT_EQ(b, 200 + 10);
  EXPECT_FLOAT_EQ(r, 695 - 40);
  EXPECT_FLOAT_EQ(t, 1042 - 30);
}

TEST_F(PageEdits, PastingCopiesPagesFromAnotherDocument) {
  const pdf::DocId source = open_pages(3, "source.pdf");
  const pdf::DocId target = open_pages(2, "target.pdf");
  // Built as a typed request rather than JSON, with the source document's id inside the edit.
  auto state = local.call<pdf::DocState>([&](pdf::Reply<pdf::DocState> r) {
    return pdf::request::Edit{target, kind::PastePages{source, {3, 1, 2}, 1}, std::move(r)};
  });
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->pages.size(), 5u);
  EXPECT_EQ(state->undoLabel, "Paste 3 pages");
  // The target's second page moves from index 1 to 4, behind the three pasted at 1.
  EXPECT_EQ(state->pages[4].uid, 2u);
  EXPECT_EQ(local.state(source)->pages.size(), 3u);  // the source is back, untouched
  auto missing = local.call<pdf::DocState>([&](pdf::Reply<pdf::DocState> r) {
    // Uid 1 exists and 9 does not: a list that is only partly good must paste nothing, and the
    // step count below stays at one.
    return pdf::request::Edit{target, kind::PastePages{source, {1, 9}, 0}, std::move(r)};
  });
  EXPECT_EQ(missing.error(), "page not found");
  EXPECT_EQ(local.state(target)->steps.size(), 1u);
  auto closed = local.call<pdf::DocState>([&](pdf::Reply<pdf::DocState> r) {
    // 99 is an id that no open document has.
    return pdf::request::Edit{target, kind::PastePages{99, {1}, 0}, std::move(r)};
  });
  EXPECT_EQ(closed.error(), "the source document is closed");
}

}  // namespace
}  // namespace ostrane::edit

namespace ostrane::edit {
namespace {

using namespace testing;

TEST(CropToContent, TightensDrawnPagesAndPassesOverBlankOnes) {
  LocalEngine local;
  // The first page has one black rectangle, 300 wide and 400 high with its lower left corner at
  // (100, 200); the second draws nothing.
  const std::string file = pdf_with_pages({{.content = "0 g 100 200 300 400 re f", .extra = "/MediaBox [0 0 595 842]"},
                                           {.content = "", .extra = "/MediaBox [0 0 595 842]"}});
  const pdf::DocId doc = local.open_ok(write_file("content.pdf", file)).id;
  // With only a blank page listed there is nothing to tighten, so the edit is an error and not an
  // empty step.
  auto blank = send_edit(local, doc, R"({"kind":"cropToContent","uids":[2],"pad":6})");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error(), "there are no white margins to remove");
  // Beside a page that can be cropped, the blank one is no error and keeps its full width.
  auto state = edit_ok(local, doc, R"({"kind":"cropToContent","uids":[1,2],"pad":6})");
  EXPECT_EQ(state.undoLabel, "Remove white margins");
  // The box drawn is 300 × 400 points; 6 kept around it, to a pixel.
  EXPECT_NEAR(state.pages[0].w, 312, 1.5);
  EXPECT_NEAR(state.pages[0].h, 412, 1.5);
  EXPECT_FLOAT_EQ(state.pages[1].w, 595);
  auto missing = send_edit(local, doc, R"({"kind":"cropToContent","uids":[9],"pad":6})");
  EXPECT_EQ(missing.error(), "page not found");
}

}  // namespace
}  // namespace ostrane::edit
