// Stamps placed on real pages through PDFium and read back by the app, by
// poppler and mutool, and from the bytes a save writes.
#include "velmo/doc/stamps.h"

#include <sodium.h>

#include <cmath>

#include "velmo/doc/annot_spec_json.h"
#include "velmo/doc/kept_content_test_support.h"
#include "velmo/doc/stamp_test_support.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/doc/stamp_list.h"
#include "velmo/pdf/picture_codec.h"
#include "velmo/save/engine_save_jobs.h"

namespace velmo::doc {
namespace {

using namespace velmo::doc::stamp_testing;
using pdf::testing::open_ok;
using pdf::testing::PageSpec;
using pdf::testing::pdf_with_pages;
using pdf::testing::write_file;

std::string base64(const std::vector<std::uint8_t>& bytes) {
  // The length sodium reports includes the closing NUL: 3 bytes need 4 characters and the NUL, so
  // 5.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // Cuts the NUL off again, since it would otherwise end up inside the JSON or the compared
  // strings.
  out.resize(std::strlen(out.c_str()));
  return out;
}

// A 4 × 2 picture, opaque red.
std::string red_png() {
  std::vector<std::uint8_t> pixels;
  // Eight pixels of four RGBA bytes make the 32 bytes that a 4 × 2 picture needs.
  for (int i = 0; i < 8; ++i) pixels.insert(pixels.end(), {255, 0, 0, 255});
  auto png = pdf::encode_picture(pixels, 4, 2, "png");
  EXPECT_TRUE(png);
  return base64(*png);
}

// Goes through the app's own reader, so a field the JSON leaves out, such as opacity, takes its
// default. A refused spec is reported together with its JSON.
edit::AnnotSpec spec_of(const std::string& json) {
  auto spec = de_annot_spec(json);
  EXPECT_TRUE(spec) << json << ": " << (spec ? "" : spec.error());
  return *spec;
}

// on_doc is used here with a value type, so the empty success of add_stamp_annots travels as a
// bool and is dropped again at the end. The error text passes through unchanged, which lets tests
// compare it.
std::expected<void, std::string> add(pdf::DocId doc, std::uint32_t uid, const std::string& id,
                                     const edit::AnnotSpec& spec) {
  auto done = on_doc<bool>(doc, [&](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    auto added = add_stamp_annots(d, uid, id, spec);
    if (!added) return std::unexpected(added.error());
    return true;
  });
  if (!done) return std::unexpected(done.error());
  return {};
}

// Counts what PDFium finds on the first page, hidden stamps included, unlike stamps_on, which goes
// through the app's listing.
int annot_count(pdf::DocId doc) {
  return *on_doc<int>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<int> {
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    return d.pdf->FPDFPage_GetAnnotCount(page->get());
  });
}

// A failed listing marks the test as failed and gives an empty vector, so a caller's size check
// still has something to look at.
std::vector<StampInfo> stamps_on(pdf::DocId doc, std::uint32_t uid) {
  auto listed = on_doc<std::vector<StampInfo>>(doc, [uid](pdf::EngineDoc& d) { return list_stamps_job(d, uid); });
  EXPECT_TRUE(listed) << (listed ? "" : listed.error());
  return listed ? *listed : std::vector<StampInfo>{};
}

// Reads one string entry of a named annotation straight from the first page, which is uid 1 in the
// documents that use it. This checks what was stored, not what the listing makes of it.
std::string stored_key(pdf::DocId doc, const std::string& id, const char* key) {
  return *on_doc<std::string>(doc, [&](pdf::EngineDoc& d) -> pdf::EngineResult<std::string> {
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    auto found = find_annot_by_name(d.pdf, page->get(), id);
    if (!found) return std::unexpected(std::string("no such stamp"));
    return annot_string(d.pdf, found->annot.get(), key);
  });
}

// Sheets a stamp must land on right: ISO sizes, a turned sheet and a box
// that does not start at the origin.
struct Sheet {
  // Used in the file names and, with its hyphens replaced, in the test names, so it must be
  // unique.
  const char* name;
  // Entries pasted into the page's dictionary, such as its boxes and its rotation.
  std::string extra;
};

// Sizes are in points, so A4's 210 mm come to 595.28. The offset sheet has a media box of 2592 ×
// 1728, of which its crop box shows 2400 × 1600 starting at (20, 30). Code that forgets the origin
// or the rotation would miss the expected position on at least one of these.
const std::vector<Sheet> kSheets = {
    {"a4", "/MediaBox [0 0 595.28 841.89]"},
    {"a1", "/MediaBox [0 0 1683.78 2383.94]"},
    {"a4-turned", "/MediaBox [0 0 595.28 841.89] /Rotate 90"},
    {"arch-d-offset", "/MediaBox [-100 -50 2492 1678] /CropBox [20 30 2420 1630]"},
    {"a4-upside-down", "/MediaBox [0 0 595.28 841.89] /Rotate 180"},
    {"a4-270", "/MediaBox [0 0 595.28 841.89] /Rotate 270"},
};

// Runs the test body once for each sheet. The expected numbers are the same throughout, because a
// spec gives its position in the page as shown, from the top left corner.
class TextStampOnSheet : public ::testing::TestWithParam<Sheet> {};

TEST_P(TextStampOnSheet, StoresTheNormalisedRecordAndDrawsTwoLinesAtTheirBaselines) {
  const Sheet& sheet = GetParam();
  const auto path = write_file(std::string("text-stamp-") + sheet.name + ".pdf", pdf_with_pages({{"", sheet.extra}}));
  const auto doc = open_ok(path);
  // Two line breaks make three lines, the middle one empty. The numbers have no decimal point and
  // opacity is missing, so that the stored record can show both filled in.
  const auto spec = spec_of(R"({"kind":"text","x":10,"y":20,"text":"A\n\nB","size":10,"color":[0,0,0]})");
  ASSERT_TRUE(add(doc, 1, "zk-1-7", spec));

  // Coordinates, size and opacity are written with a decimal point while the colour stays whole,
  // and opacity appears although the input had none.
  EXPECT_EQ(stored_key(doc, "zk-1-7", "ZkSpec"),
            R"({"kind":"text","x":10.0,"y":20.0,"text":"A\n\nB","size":10.0,"color":[0,0,0],"opacity":1.0})");
  // Contents holds the plain text, line breaks included, beside the description in ZkSpec.
  EXPECT_EQ(stored_key(doc, "zk-1-7", "Contents"), "A\n\nB");
  const int objects = *on_doc<int>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<int> {
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    auto annot = pdfium::adopt<pdfium::Annotation>(d.pdf, d.pdf->FPDFPage_GetAnnot(page->get(), 0));
    return d.pdf->FPDFAnnot_GetObjectCount(annot.get());
  });
  // One text object for each line that has characters; the empty middle line takes up space but
  // draws nothing.
  EXPECT_EQ(objects, 2);

  // mutool draws the annotation's appearance: each line's first glyph
  // starts at x 10 with its baseline 9.3 and 33.3 points below y 20.
  const auto saved = save_open_doc(doc, std::string("text-stamp-saved-") + sheet.name + ".pdf");
  const fs::path stext = saved.string() + ".stext";
  ASSERT_EQ(velmo::testing::run_program({"mutool", "draw", "-q", "-F", "stext", "-o", stext.string(), saved.string(), "1"}),
            0);
  const std::string chars = read_text_file(stext);
  // Captures the origin and the character of a glyph, for A and B only. The map below is keyed by
  // that character, so the order in which mutool lists the glyphs does not matter.
  static const std::regex glyph(R"re(<char quad="[^"]*" x="([-0-9.]+)" y="([-0-9.]+)"[^>]*c="([AB])")re");
  std::map<std::string, std::pair<double, double>> origin;
  for (auto it = std::sregex_iterator(chars.begin(), chars.end(), glyph); it != std::sregex_iterator(); ++it)
    origin[(*it)[3]] = {std::stod((*it)[1]), std::stod((*it)[2])};
  // Fewer than two entries means that a line was not drawn or not recognised; the whole mutool
  // output is then printed.
  ASSERT_EQ(origin.size(), 2u) << chars;
  EXPECT_NEAR(origin["A"].first, 10, 0.2);
  // 20 for the top of the stamp plus 9.3 down to the first baseline.
  EXPECT_NEAR(origin["A"].second, 29.3, 0.2);
  EXPECT_NEAR(origin["B"].first, 10, 0.2);
  // B stands two lines of 12 points below A: 29.3 + 24 = 53.3. A dropped empty line would give
  // 41.3.
  EXPECT_NEAR(origin["B"].second, 53.3, 0.2);

  // The listing gives the stamp where it is drawn, one point larger all round.
  const auto listed = stamps_on(doc, 1);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].kind, "text");
  // A text stamp has no size handles, whereas the picture stamp tested further down reports that
  // it can be resized.
  EXPECT_FALSE(listed[0].resizable);
  EXPECT_NEAR(listed[0].rect[0], 10 - 1, 0.5);
  // The author was written from doc.annotation_author, and the date below is in the PDF form that
  // starts with "D:".
  EXPECT_EQ(listed[0].author, "Velmo");
  EXPECT_TRUE(listed[0].modified.starts_with("D:")) << listed[0].modified;
}

INSTANTIATE_TEST_SUITE_P(Sheets, TextStampOnSheet, ::testing::ValuesIn(kSheets),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "a4-turned" becomes "a4_turned".
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// A colour part must fit a byte. Cut down without a check, 300 would turn into 44 and the stamp
// would quietly get another colour.
TEST(StampSpec, AColourOf300IsRefusedByTheReader) {
  auto spec = de_annot_spec(R"({"kind":"text","x":1,"y":2,"text":"A","size":10,"color":[300,0,0]})");
  ASSERT_FALSE(spec);
  // The message has to quote the number that was refused.
  EXPECT_NE(spec.error().find("300"), std::string::npos) << spec.error();
}

// The comparison is of the exact text, so the order of the keys counts as well. The redaction
// mark's empty optional must leave no key behind, and 1 must come out as 1.0.
TEST(StampSpec, WritesKindFirstAndWholeNumbersWithAPoint) {
  EXPECT_EQ(ser_annot_spec(edit::RedactMark{{{1, 2.5f, 30, 4}}, std::nullopt}),
            R"({"kind":"redact","rects":[[1.0,2.5,30.0,4.0]]})");
  // The opacity is a float, and 0.1 must not come out with the long tail of digits it gets when
  // widened to a double.
  EXPECT_EQ(ser_annot_spec(edit::ImageStamp{{0, 0, 10, 10}, "QUJD", "Tick", 0.1f}),
            R"({"kind":"image","rect":[0.0,0.0,10.0,10.0],"png":"QUJD","label":"Tick","opacity":0.1})");
}

// Follows one opacity through the stored key, the listing and the saved drawing. 0.5 becomes the
// byte 128, and 128 / 255 = 0.50196 is stored as "0.502".
TEST(StampOpacity, HalfStoresTheByteAsThreeDecimalsAndReadsBack) {
  const auto doc = open_ok(write_file("stamp-opacity.pdf", pdf_with_pages({{""}})));
  ASSERT_TRUE(add(doc, 1, "zk-2-1", spec_of(R"({"kind":"text","x":50,"y":60,"text":"PAID","size":24,"color":[200,0,0]})")));
  auto previous = on_doc<StampUpdate>(doc, [](pdf::EngineDoc& d) {
    // Only the opacity is given, so the answer must leave rect empty; an undo built from it then
    // does not move the stamp.
    return apply_stamp_update(d, 1, "zk-2-1", StampUpdate{std::nullopt, 0.5f});
  });
  ASSERT_TRUE(previous) << previous.error();
  EXPECT_FALSE(previous->rect);
  ASSERT_TRUE(previous->opacity);
  // The spec named no opacity, so the value replaced is the default of 1.
  EXPECT_FLOAT_EQ(*previous->opacity, 1.0f);
  EXPECT_EQ(stored_key(doc, "zk-2-1", "ZkAlpha"), "0.502");
  const auto listed = stamps_on(doc, 1);
  ASSERT_EQ(listed.size(), 1u);
  // Exactly 0.502, and not 128 / 255, shows that the listing takes the stored text and not the
  // alpha of the drawn object.
  EXPECT_FLOAT_EQ(listed[0].opacity, 0.502f);

  // The drawn text takes the alpha too: the saved file's appearance sets it.
  const std::string qdf = qdf_text(save_open_doc(doc, "stamp-opacity-saved.pdf"));
  // PDF allows a number below 1 with or without its leading zero, so both spellings of the fill
  // alpha are accepted.
  EXPECT_TRUE(qdf.find("/ca 0.50") != std::string::npos || qdf.find("/ca .50") != std::string::npos) << qdf;
}

TEST(StampMove, TheInverseCarriesTheOldRectAndTheStampMoves) {
  const auto doc = open_ok(write_file("stamp-move.pdf", pdf_with_pages({{"", "/MediaBox [0 0 595.28 841.89]"}})));
  ASSERT_TRUE(add(doc, 1, "zk-3-1", spec_of(R"({"kind":"text","x":50,"y":60,"text":"OK","size":12,"color":[0,0,0]})")));
  // Taken from the listing, in the coordinates of the page as shown, to compare with the position
  // after the undo.
  const auto before = stamps_on(doc, 1).at(0).rect;
  auto previous = on_doc<StampUpdate>(doc, [](pdf::EngineDoc& d) {
    // This box is in page space: left, bottom, right, top, measured from the lower left corner.
    return apply_stamp_update(d, 1, "zk-3-1", StampUpdate{PageBox{100, 100, 140, 120}, std::nullopt});
  });
  ASSERT_TRUE(previous) << previous.error();
  ASSERT_TRUE(previous->rect);
  EXPECT_FALSE(previous->opacity);
  const auto moved = stamps_on(doc, 1).at(0).rect;
  EXPECT_NEAR(moved[0], 100, 0.1);
  // The listing measures from the top instead, so the upper edge at 120 shows up as 841.89 - 120 =
  // 721.89.
  EXPECT_NEAR(moved[1], 841.89 - 120, 0.1);
  // Undo: the old rect back.
  auto undone = on_doc<StampUpdate>(doc, [&](pdf::EngineDoc& d) {
    // The undo is the same call with the previous box. That box was read in page space, so it goes
    // back in without conversion.
    return apply_stamp_update(d, 1, "zk-3-1", StampUpdate{previous->rect, std::nullopt});
  });
  ASSERT_TRUE(undone);
  const auto back = stamps_on(doc, 1).at(0).rect;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], before[i], 0.1);
  // A stamp that is gone.
  auto gone = on_doc<StampUpdate>(doc, [](pdf::EngineDoc& d) {
    // No stamp has this name, so the call stops while reading the old values and changes nothing.
    return apply_stamp_update(d, 1, "zk-none", StampUpdate{std::nullopt, 0.2f});
  });
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), kStampGone);
}

TEST(StampDrawing, AFailedDrawingLeavesNoAnnotation) {
  const auto doc = open_ok(write_file("stamp-fails.pdf", pdf_with_pages({{""}})));
  // The error is only the expected beginning, because the picture reader adds its own details
  // after the colon.
  struct Case {
    std::string spec, error;
  };
  // One failure for each reason: text that is not Base64, Base64 that holds no picture, a mark
  // without rectangles, and a letter outside the Latin text that can be placed.
  const std::vector<Case> cases = {
      {R"({"kind":"image","rect":[10,10,50,50],"png":"not*base64","label":"Image"})", "That picture couldn't be read."},
      {R"({"kind":"image","rect":[10,10,50,50],"png":"data:text/plain;base64,aGVsbG8gd29ybGQ=","label":"Image"})",
       "could not read the picture: "},
      {R"({"kind":"redact","rects":[]})", "nothing to mark"},
      {R"({"kind":"text","x":1,"y":2,"text":"Ωmega","size":10,"color":[0,0,0]})",
       "Velmo can only place Latin text this way."},
  };
  // All cases share one document and one id, so an annotation left behind by one would also spoil
  // the count of the next.
  for (const Case& c : cases) {
    auto added = add(doc, 1, "zk-bad", spec_of(c.spec));
    ASSERT_FALSE(added) << c.spec;
    EXPECT_TRUE(added.error().starts_with(c.error)) << added.error();
    // place_stamp_annot creates the annotation before drawing into it, so zero proves that a
    // failed drawing was taken off again.
    EXPECT_EQ(annot_count(doc), 0) << c.spec;
  }
  // There is no page with uid 99, so this fails on loading the page, before an annotation exists.
  auto missing = add(doc, 99, "zk-bad", spec_of(R"({"kind":"redact","rects":[[1,2,3,4]]})"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "page not found");
}

TEST(PictureStamp, FillsItsRectUprightAndIsCopiedFromTheTable) {
  // The sheet is turned, so a picture placed without regard to the rotation would lie on its side
  // or elsewhere.
  const auto doc = open_ok(write_file("picture-stamp.pdf", pdf_with_pages({{"", "/MediaBox [0 0 595.28 841.89] /Rotate 90"}})));
  const std::string png = red_png();
  // An ImageStamp's rect is x, y, width and height on the page as shown, unlike the edges in a
  // PageBox: this one spans 100 to 180 across and 50 to 90 down.
  ASSERT_TRUE(add(doc, 1, "zk-4-1", edit::ImageStamp{{100, 50, 80, 40}, png, "Image", 1}));
  // The picture must not be repeated in the annotation's description.
  EXPECT_EQ(stored_key(doc, "zk-4-1", "ZkSpec"), R"({"kind":"image"})");
  const auto listed = stamps_on(doc, 1);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].resizable);
  const std::array<float, 4> want{100, 50, 80, 40};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(listed[0].rect[i], want[i], 0.1) << i;

  // The annotation holds only the marker, so the picture in this answer has to come from the table
  // that add_stamp_annots filled.
  auto spec = on_doc<std::optional<edit::AnnotSpec>>(doc, [](pdf::EngineDoc& d) { return stamp_spec_job(d, 1, "zk-4-1"); });
  // Two checks in one: the job succeeded, and it found a spec for this id.
  ASSERT_TRUE(spec && *spec);
  const auto& picture = std::get<edit::ImageStamp>(**spec);
  EXPECT_EQ(picture.png, png);
  EXPECT_EQ(picture.label, "Image");
  EXPECT_FLOAT_EQ(picture.opacity, 1.0f);

  // The picture is drawn upright: the top-left display corner of the stamp
  // is red in a rendering of the page as shown.
  const auto saved = save_open_doc(doc, "picture-stamp-saved.pdf");
  const fs::path ppm = saved.string() + ".ppm";
  // At 72 dpi one pixel is one point, so stamp coordinates can be used as pixel positions.
  ASSERT_EQ(velmo::testing::run_program({"mutool", "draw", "-q", "-r", "72", "-o", ppm.string(), saved.string(), "1"}), 0);
  const std::string image = read_text_file(ppm);
  std::istringstream header(image);
  std::string magic;
  int w = 0, h = 0, max = 0;
  header >> magic >> w >> h >> max;
  // A single white space byte separates the PPM header from the pixels, hence the 1.
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  // Rows run from the top with three bytes a pixel. With a width of 842, pixel (140, 70) starts
  // 59080 × 3 = 177240 bytes after the header.
  const auto pixel = [&](int x, int y) { return image.substr(start + (std::size_t(y) * w + x) * 3, 3); };
  // The rotation swaps the sides, so the width is A4's long side, 841.89, rounded up.
  EXPECT_EQ(w, 842);
  // The middle of the stamp. The length is given because the zero bytes would otherwise end the
  // string early.
  EXPECT_EQ(pixel(140, 70), std::string("\xff\x00\x00", 3));
  // Ten points to the left of the stamp the paper is still white.
  EXPECT_EQ(pixel(90, 70), std::string("\xff\xff\xff", 3));
}

// Deleting only hides: the annotation stays in the open document so that an undo can bring it
// back, and it is missing only from the bytes a save produces. The second stamp shows that nothing
// else goes with it.
TEST(DeletedStamp, IsHiddenInTheOpenDocumentAndAbsentFromTheSavedBytes) {
  const auto doc = open_ok(write_file("stamp-deleted.pdf", pdf_with_pages({{""}})));
  ASSERT_TRUE(add(doc, 1, "zk-5-1", spec_of(R"({"kind":"text","x":50,"y":60,"text":"VOID","size":24,"color":[0,0,0]})")));
  ASSERT_TRUE(add(doc, 1, "zk-5-2", spec_of(R"({"kind":"text","x":50,"y":160,"text":"KEEP","size":24,"color":[0,0,0]})")));
  auto hidden = on_doc<bool>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    auto done = set_stamp_hidden(d, 1, "zk-5-1", true);
    if (!done) return std::unexpected(done.error());
    // Checks the table as well as the flag, because strip_named_annots goes by the table.
    return d.stamps.hidden.contains("zk-5-1");
  });
  ASSERT_TRUE(hidden && *hidden);
  ASSERT_EQ(stamps_on(doc, 1).size(), 1u);
  // PDFium still counts both, while the listing above leaves the hidden one out.
  EXPECT_EQ(annot_count(doc), 2);

  auto data = pdf::fetch_doc_bytes(engine(), doc, true, std::nullopt);
  ASSERT_TRUE(data) << data.error();
  const auto file = write_file("stamp-deleted-saved.pdf", std::string(data->bytes.begin(), data->bytes.end()));
  const std::string qdf = qdf_text(file);
  // The id is the annotation's NM entry, so finding it in the unpacked file means that the
  // annotation was written.
  EXPECT_EQ(qdf.find("zk-5-1"), std::string::npos);
  EXPECT_NE(qdf.find("zk-5-2"), std::string::npos);

  // Undo of the deletion shows it again; the next save keeps it.
  auto shown = on_doc<bool>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    auto done = set_stamp_hidden(d, 1, "zk-5-1", false);
    if (!done) return std::unexpected(done.error());
    // Showing the stamp must also take its id out of the table, or the next save would still drop
    // it.
    return d.stamps.hidden.empty();
  });
  ASSERT_TRUE(shown && *shown);
  EXPECT_EQ(stamps_on(doc, 1).size(), 2u);
  auto again = pdf::fetch_doc_bytes(engine(), doc, true, std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_NE(std::string(again->bytes.begin(), again->bytes.end()).find("zk-5-1"), std::string::npos);
}

TEST(LockedSignature, BecomesPageContentWhenLockingAndStaysAStampOtherwise) {
  const auto doc = open_ok(write_file("signature-lock.pdf", pdf_with_pages({{"", "/MediaBox [0 0 2383.94 1683.78]"}})));
  // A wide sheet with two pictures that differ in label: "Signature" is also kept in
  // signature_pictures, "Tick" is not.
  ASSERT_TRUE(add(doc, 1, "zk-6-1", edit::ImageStamp{{300, 200, 120, 60}, red_png(), "Signature", 0.5f}));
  ASSERT_TRUE(add(doc, 1, "zk-6-2", edit::ImageStamp{{600, 200, 40, 40}, red_png(), "Tick", 1}));

  struct Case {
    bool lock;
    bool signature_is_annotation;
  };
  // Both rounds save the same open document, the locked one first. The second can only find the
  // signature as an annotation if locking left the open document alone.
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    auto data = pdf::fetch_doc_bytes(engine(), doc, c.lock, std::nullopt);
    ASSERT_TRUE(data) << data.error();
    const auto file = write_file(c.lock ? "signature-locked.pdf" : "signature-unlocked.pdf",
                                 std::string(data->bytes.begin(), data->bytes.end()));
    const std::string qdf = qdf_text(file);
    // The id must be present exactly when the signature is expected to have stayed an annotation.
    EXPECT_EQ(qdf.find("zk-6-1") != std::string::npos, c.signature_is_annotation) << c.lock;
    EXPECT_NE(qdf.find("zk-6-2"), std::string::npos) << "a tick is never burnt in";
    // The burnt-in signature is an image object of the page itself.
    const std::string bytes(data->bytes.begin(), data->bytes.end());
    const int images = *on_doc<int>(doc, [&](pdf::EngineDoc& d) -> pdf::EngineResult<int> {
      auto copy = pdfium::load_document(d.pdf, bytes);
      auto page = pdfium::load_page(d.pdf, copy->get(), 0);
      // Counts the image objects of the page itself. Annotation appearances are not among them, so
      // the tick adds nothing: 1 when locked, 0 otherwise.
      int found = 0;
      for (int i = 0; i < d.pdf->FPDFPage_CountObjects(page->get()); ++i)
        found += d.pdf->FPDFPageObj_GetType(d.pdf->FPDFPage_GetObject(page->get(), i)) == FPDF_PAGEOBJ_IMAGE;
      return found;
    });
    EXPECT_EQ(images, c.lock ? 1 : 0);
  }
  // The open document still has both as stamps.
  EXPECT_EQ(stamps_on(doc, 1).size(), 2u);
}

}  // namespace
}  // namespace velmo::doc

namespace velmo::doc {
namespace {

using namespace velmo::doc::stamp_testing;
using pdf::testing::open_ok;
using pdf::testing::pdf_with_pages;
using pdf::testing::write_file;

// The colour (three bytes) of one pixel of page 1 as mutool draws it at
// 72 dpi: one pixel per point of the page as shown.
std::string mutool_pixel(const fs::path& pdf, int x, int y) {
  const fs::path ppm = pdf.string() + ".ppm";
  // Expected rather than asserted, since GoogleTest's fatal checks cannot be used in a function
  // that returns a value.
  EXPECT_EQ(velmo::testing::run_program({"mutool", "draw", "-q", "-r", "72", "-o", ppm.string(), pdf.string(), "1"}), 0);
  const std::string image = read_text_file(ppm);
  std::istringstream header(image);
  std::string magic;
  int w = 0, h = 0, max = 0;
  header >> magic >> w >> h >> max;
  // Skips the one white space byte that ends the PPM header.
  const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
  return image.substr(start + (std::size_t(y) * w + x) * 3, 3);
}

// A 2 × 2 PNG of one colour, as Base64 text.
std::string two_by_two_png(std::array<std::uint8_t, 4> rgba) {
  std::vector<std::uint8_t> pixels;
  // Four pixels of four bytes, 16 in all.
  for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
  auto png = pdf::encode_picture(pixels, 2, 2, "png");
  EXPECT_TRUE(png);
  if (!png) return {};
  std::string b64(sodium_base64_encoded_len(png->size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), png->data(), png->size(), sodium_base64_VARIANT_ORIGINAL);
  // Removes the closing NUL that the reported length includes.
  b64.resize(std::strlen(b64.c_str()));
  return b64;
}

// Rotation, crop box and a negative origin together. The crop box is 560 × 800 points, shown as
// 800 × 560 after the turn.
TEST(LockedSignature, LandsWhereTheStampWasOnATurnedSheetWithAnOffsetBox) {
  const auto doc = open_ok(write_file(
      "signature-turned.pdf",
      pdf_with_pages({{"", "/MediaBox [-100 -50 495.28 791.89] /CropBox [-80 -30 480 770] /Rotate 270"}})));
  const std::string b64 = two_by_two_png({0, 0, 255, 255});
  auto added = on_doc<bool>(doc, [&](pdf::EngineDoc& d) -> pdf::EngineResult<bool> {
    // The picture comes with a data URL prefix here, which must be accepted just like bare Base64,
    // and "Initials" must lock just like "Signature".
    auto done = add_stamp_annots(d, 1, "zk-7-1", edit::ImageStamp{{200, 100, 60, 30}, "data:image/png;base64," + b64,
                                                                   "Initials", 1});
    if (!done) return std::unexpected(done.error());
    return true;
  });
  ASSERT_TRUE(added) << added.error();
  auto data = pdf::fetch_doc_bytes(engine(), doc, true, std::nullopt);
  ASSERT_TRUE(data) << data.error();
  const auto file = write_file("signature-turned-locked.pdf", std::string(data->bytes.begin(), data->bytes.end()));
  EXPECT_EQ(qdf_text(file).find("zk-7-1"), std::string::npos);
  const std::string blue("\x00\x00\xff", 3), white("\xff\xff\xff", 3);
  // The stamp covers 200 to 260 across and 100 to 130 down, so this is its centre.
  EXPECT_EQ(mutool_pixel(file, 230, 115), blue);
  // Five points left of the stamp, and below five points under it; a picture that is shifted or
  // has its sides swapped would colour one of them.
  EXPECT_EQ(mutool_pixel(file, 195, 115), white);
  EXPECT_EQ(mutool_pixel(file, 230, 135), white);
}

// Locking may add to a page but must not rewrite the content already there, so the original file
// is compared with the locked one.
TEST(LockedSignature, IsDrawnOverThePagesOwnContentWhichKeepsItsBytes) {
  const fs::path original = write_file("signature-kept.pdf", kept_content::kept_content_pdf());
  const auto doc = open_ok(original);
  // A pale picture: the fixture's ink is all the ink there is.
  const std::string b64 = two_by_two_png({220, 220, 220, 255});
  const auto pages = kept_content::kept_pages();
  // Page uids count from 1 in a freshly opened document. Each page gets its own signature with its
  // own id, so every kind of content in the fixture goes through the locking.
  for (std::uint32_t uid = 1; uid <= pages.size(); ++uid) {
    auto added = add(doc, uid, "zk-8-" + std::to_string(uid), edit::ImageStamp{{300, 400, 120, 60}, b64, "Signature", 1});
    ASSERT_TRUE(added) << added.error();
  }
  auto data = pdf::fetch_doc_bytes(engine(), doc, true, std::nullopt);
  ASSERT_TRUE(data) << data.error();
  const auto file = write_file("signature-kept-locked.pdf", std::string(data->bytes.begin(), data->bytes.end()));
  EXPECT_EQ(qdf_text(file).find("zk-8-1"), std::string::npos);
  // Compares the two files only after the stamp's name is known to be gone, so the signatures
  // really were turned into content.
  kept_content::expect_content_kept(original, file, "locked signature", 2);
}

}  // namespace
}  // namespace velmo::doc
