/*
 * These tests cover separate document routines on small inputs built in code: taking off
 * annotations, resetting page state, placing and decoding pictures, reloading bytes and the PDF
 * date. Those that need an open document do their work in a lambda passed to on_doc, which copies
 * what it saw into a result. The checks follow once the lambda has returned, because the ASSERT
 * macros of GoogleTest only work in functions that return void.
 */
#include <regex>

#include <sodium.h>
#include <webp/encode.h>

#include "velmo/doc/annot_string.h"
#include "velmo/doc/detach_markups.h"
#include "velmo/doc/doc_test_support.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/doc/picture_decode.h"
#include "velmo/doc/reload.h"
#include "velmo/pdf/page_annot_reset.h"
#include "velmo/pdf/picture_codec.h"
#include "velmo/pdf/render.h"

namespace velmo::doc {
namespace {
using namespace testing;

std::string square_annot(const std::string& name) {
  return "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /NM (" + name + ") >>";
}

// One page with four squares A, B, C, D and a text field.
std::string annotated_pdf() {
  // The extra objects are numbered from here in the order of the list passed below: four squares,
  // then the widget at first + 4. The widget is named both in /Annots and in the form's /Fields,
  // so it is an annotation and a field in one.
  const std::size_t first = first_extra_object(2);
  std::string annots = "/Annots [";
  for (std::size_t i = 0; i < 5; ++i) annots += fmt::format(" {} 0 R", first + i);
  annots += " ]";
  return pdf_with_pages({{"0 g 10 10 50 50 re f", "/MediaBox [0 0 595 842] " + annots}, {"", "/MediaBox [0 0 595 842]"}},
                        fmt::format("/AcroForm << /Fields [{} 0 R] >>", first + 4),
                        {square_annot("A"), square_annot("B"), square_annot("C"), square_annot("D"),
                         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /NM (F) /Rect [100 100 200 120] >>"});
}

std::vector<std::string> annot_names(EngineDoc& d, int index) {
  std::vector<std::string> names;
  auto page = pdfium::load_page(d.pdf, d.handle(), index);
  // A page that fails to load gives an empty list, which the caller sees as names that do not
  // match.
  if (!page) return names;
  const int count = d.pdf->FPDFPage_GetAnnotCount(page->get());
  for (int i = 0; i < count; ++i) {
    // adopt takes over the handle, so each annotation is closed at the end of its turn.
    auto annot = pdfium::adopt<pdfium::Annotation>(d.pdf, d.pdf->FPDFPage_GetAnnot(page->get(), i));
    names.push_back(annot_string(d.pdf, annot.get(), "NM"));
  }
  return names;
}

TEST(DetachMarkups, TakesOffExactlyTheListedAnnotationsOnceAndOnlyAfterTheMarkupsAreRead) {
  DocId doc = open_bytes("detach.pdf", annotated_pdf());
  struct Outcome {
    std::string before_read;
    // This flag and hidden_pages start at values the test rejects, so a result that was never
    // filled in cannot pass.
    bool detached_early = true;
    std::vector<std::string> names, names_after_second;
    std::vector<bool> prepared;
    std::size_t hidden_pages = 1;
    std::vector<std::vector<std::uint32_t>> lists;
    std::string missing_key;
  };
  auto outcome = on_doc<Outcome>(doc, [](EngineDoc& d) -> EngineResult<Outcome> {
    Outcome o;
    // The markup lists are not set yet, so the call has to fail with its message and leave
    // markups_detached false.
    auto early = detach_markup_annots(d);
    o.before_read = early ? "detached" : early.error();
    o.detached_early = d.markups_detached;
    // The indexes are out of order and 3 comes twice. They stand for D and B, so A, C and F must
    // remain. Taking off 1 first and then 3 would hit F, since the later annotations move down by
    // one.
    d.markup_lists = std::vector<std::vector<std::uint32_t>>{{3, 1, 3}, {}};
    // An entry for a page whose annotation indexes are about to change; the call has to clear it.
    d.hidden_annots[0][1] = 0;
    if (auto done = detach_markup_annots(d); !done) return std::unexpected(done.error());
    o.names = annot_names(d, 0);
    // markups_detached is set by now, so this call returns at once and the names must stay the
    // same.
    if (auto again = detach_markup_annots(d); !again) return std::unexpected(again.error());
    o.names_after_second = annot_names(d, 0);
    o.prepared = d.prepared;
    o.hidden_pages = d.hidden_annots.size();
    o.lists = *d.markup_lists;
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    // Annotation 0 is now A, which has no /Contents, so reading that key must give an empty
    // string.
    auto annot = pdfium::adopt<pdfium::Annotation>(d.pdf, d.pdf->FPDFPage_GetAnnot(page->get(), 0));
    o.missing_key = annot_string(d.pdf, annot.get(), "Contents");
    return o;
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->before_read, kStillReadingMarkups);
  EXPECT_FALSE(outcome->detached_early);
  EXPECT_EQ(outcome->names, (std::vector<std::string>{"A", "C", "F"}));
  EXPECT_EQ(outcome->names_after_second, outcome->names);
  EXPECT_EQ(outcome->prepared, (std::vector<bool>{true, true}));
  EXPECT_EQ(outcome->hidden_pages, 0u);
  EXPECT_EQ(outcome->lists, (std::vector<std::vector<std::uint32_t>>{{}, {}}));
  EXPECT_EQ(outcome->missing_key, "");
}

TEST(PageState, ResettingForgetsWhichAnnotationsWereHiddenByPageIndex) {
  DocId doc = open_bytes("reset-hidden.pdf", annotated_pdf());
  auto outcome = on_doc<std::size_t>(doc, [](EngineDoc& d) -> EngineResult<std::size_t> {
    // No detaching takes place here, so the clearing is done by reset_page_state alone;
    // detach_markup_annots also clears the map itself.
    d.hidden_annots[1][0] = 0;
    pdf::reset_page_state(d);
    return d.hidden_annots.size();
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(*outcome, 0u);
}

std::string base64_of(const std::vector<std::uint8_t>& bytes) {
  // The length from libsodium counts the closing zero byte, which is cut off again below: 6 bytes
  // give 9, of which 8 are text.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

// 20 x 10 pixels: red in the top-left quarter, blue elsewhere.
std::string quarter_png_base64() {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      // Only one corner is red, so a picture that lands turned or mirrored shows the red in
      // another corner.
      const bool red = x < 10 && y < 5;
      pixels.insert(pixels.end(), {std::uint8_t(red ? 255 : 0), 0, std::uint8_t(red ? 0 : 255), 255});
    }
  auto png = pdf::encode_picture(pixels, 20, 10, "png");
  EXPECT_TRUE(png);
  return base64_of(*png);
}

TEST(Pictures, ABase64PictureIsLaidUprightOntoTheShownRectangleOfATurnedPage) {
  // The sides differ and the page is turned by 90 degrees, so 400 x 300 is shown as 300 x 400 and
  // a missed rotation cannot go unnoticed.
  DocId doc = open_bytes("upright.pdf", pdf_with_pages({{"", "/MediaBox [0 0 400 300] /Rotate 90"}}));
  struct Pixel {
    int r = -1, g = -1, b = -1;
    bool operator==(const Pixel&) const = default;
  };
  struct Outcome {
    Pixel top_left, bottom_right, outside;
    bool opaque = false;
    std::string bad_text, not_picture;
  };
  auto outcome = on_doc<Outcome>(doc, [](EngineDoc& d) -> EngineResult<Outcome> {
    Outcome o;
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    if (!page) return std::unexpected(page.error());
    // The rectangle below is given in shown coordinates; this transform is what relates them to
    // the turned page.
    auto view = pdf::page_view_transform(d, page->get());
    if (!view) return std::unexpected(view.error());
    // Shown 300 wide and 400 high; the picture fills [50, 100, 200, 100] as shown.
    auto object = picture_object(d.pdf, d.handle(), "data:image/png;base64," + quarter_png_base64(), *view, {50, 100, 200, 100});
    if (!object) return std::unexpected(object.error());
    pdfium::insert_object(d.pdf, page->get(), std::move(*object));
    d.pdf->FPDFPage_GenerateContent(page->get());
    auto image = pdf::render_page_rgba(d.pdf, page->get(), {1, 0, 0, 300, 400}, 1000, nullptr);
    if (!image) return std::unexpected(image.error());
    auto at = [&](int x, int y) {
      // Past the header the rows hold 300 pixels of 4 bytes each: the pixel (60, 110) starts at
      // (110 x 300 + 60) x 4 = 132240.
      const std::uint8_t* p = image->data() + pdf::kImageHeaderSize + (std::size_t(y) * 300 + x) * 4;
      return Pixel{p[0], p[1], p[2]};
    };
    // The picture covers x 50 to 250 and y 100 to 200, its red quarter x 50 to 150 and y 100 to
    // 150. The first point lies in that quarter, the second in the opposite corner, the third on
    // the bare page.
    o.top_left = at(60, 110);
    o.bottom_right = at(240, 190);
    o.outside = at(20, 20);
    // The viewer draws these bytes as they are: every pixel must be opaque,
    // the picture's soft edges included.
    o.opaque = true;
    // The start at 3 past the header is the alpha byte of the first pixel, and steps of 4 visit
    // that byte in each pixel.
    for (std::size_t i = pdf::kImageHeaderSize + 3; i < image->size(); i += 4) o.opaque = o.opaque && (*image)[i] == 255;
    auto bad = picture_object(d.pdf, d.handle(), "!!!not base64", *view, {0, 0, 10, 10});
    o.bad_text = bad ? "decoded" : bad.error();
    // This text is valid base64, so it passes the step that refused the one before and fails only
    // when the bytes are decoded, with a different error.
    auto not_picture = picture_object(d.pdf, d.handle(), base64_of({1, 2, 3, 4, 5, 6}), *view, {0, 0, 10, 10});
    o.not_picture = not_picture ? "decoded" : not_picture.error();
    return o;
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->top_left, (Pixel{255, 0, 0}));
  EXPECT_EQ(outcome->bottom_right, (Pixel{0, 0, 255}));
  EXPECT_EQ(outcome->outside, (Pixel{255, 255, 255}));
  EXPECT_TRUE(outcome->opaque);
  EXPECT_EQ(outcome->bad_text, "That picture couldn't be read.");
  // Searching backwards from position 0 can match only at the start, so the prefix is checked
  // while the reason after it is left open.
  EXPECT_EQ(outcome->not_picture.rfind("could not read the picture: ", 0), 0u) << outcome->not_picture;
}

TEST(Pictures, PngJpegAndTiffBytesDecodeToTheirPixelSize) {
  // Width and height differ, so a decoder that swaps them is caught.
  std::vector<std::uint8_t> pixels(std::size_t{7} * 5 * 4, 128);
  for (const char* format : {"png", "jpg", "tiff"}) {
    auto encoded = pdf::encode_picture(pixels, 7, 5, format);
    ASSERT_TRUE(encoded) << format;
    auto decoded = decode_picture_bytes(std::string(encoded->begin(), encoded->end()));
    ASSERT_TRUE(decoded) << format << ": " << decoded.error();
    EXPECT_EQ(decoded->width, 7u) << format;
    EXPECT_EQ(decoded->height, 5u) << format;
    // Whatever the format, the result has 4 bytes for each pixel, here 140, also for JPEG, which
    // stores no alpha.
    EXPECT_EQ(decoded->rgba.size(), 7u * 5 * 4) << format;
  }
  // WebP through libwebp's own encoder, GIF as a hand-made 2 x 1 picture (one red, one transparent pixel).
  std::uint8_t* webp = nullptr;
  // The fourth argument is the length of a row in bytes. The encoder allocates the output itself,
  // and it has to be released with WebPFree.
  const std::size_t webp_size = WebPEncodeLosslessRGBA(pixels.data(), 7, 5, 7 * 4, &webp);
  ASSERT_GT(webp_size, 0u);
  auto from_webp = decode_picture_bytes(std::string(reinterpret_cast<char*>(webp), webp_size));
  // The bytes were copied into a string for the call, so the buffer can go now, before an ASSERT
  // that could leave the test early.
  WebPFree(webp);
  ASSERT_TRUE(from_webp) << from_webp.error();
  EXPECT_EQ(from_webp->width, 7u);
  // The encoding is lossless, so the value must come back exactly.
  EXPECT_EQ(from_webp->rgba[0], 128);
  // The length is given because the data holds zero bytes, at the first of which a plain literal
  // would end.
  const std::string gif("GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                        "\x21\xf9\x04\x01\x00\x00\x01\x00"
                        "\x2c\x00\x00\x00\x00\x02\x00\x01\x00\x00\x02\x02\x44\x0a\x00\x3b", 43);
  auto from_gif = decode_picture_bytes(gif);
  ASSERT_TRUE(from_gif) << from_gif.error();
  EXPECT_EQ(from_gif->width, 2u);
  EXPECT_EQ(from_gif->height, 1u);
  EXPECT_EQ(std::vector<std::uint8_t>(from_gif->rgba.begin(), from_gif->rgba.end()),
            (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 0, 0}));
  // The first text has a valid GIF signature with nonsense behind it, the second no known
  // signature at all.
  EXPECT_FALSE(decode_picture_bytes("GIF89a broken"));
  EXPECT_FALSE(decode_picture_bytes("plain text"));
  // A file that stops inside its RIFF header is refused, not read past its end.
  auto short_riff = decode_picture_bytes(std::string_view("RIFF\0\0", 6));
  ASSERT_FALSE(short_riff);
  EXPECT_EQ(short_riff.error(), "it is not a PNG, JPEG, TIFF, WebP, GIF or BMP picture");
}

TEST(Reload, NewBytesReplaceTheDocumentUnlessTheyLosePages) {
  DocId doc = open_bytes("reload.pdf", mixed_sheets_pdf());
  struct Outcome {
    std::string lost;
    std::size_t pages_after_lost = 0;
    std::vector<std::uint32_t> uids;
    std::vector<std::optional<std::string>> labels;
    std::uint32_t rev_before = 0, rev_after = 0;
    int rotation = -1;
  };
  auto outcome = on_doc<Outcome>(doc, [](EngineDoc& d) -> EngineResult<Outcome> {
    Outcome o;
    // One page in place of four has to be refused, and the page count read next shows that the old
    // document is still the open one.
    auto lost = reload_document_bytes(d, pdf_with_pages({{"", "/MediaBox [0 0 100 100]"}}));
    o.lost = lost ? "reloaded" : lost.error();
    o.pages_after_lost = static_cast<std::size_t>(d.pdf->FPDF_GetPageCount(d.handle()));
    // The same four sheets with the first one turned, as an object-level rewrite would give.
    auto sheets = mixed_sheets();
    sheets[0].extra += " /Rotate 90";
    // The last sheet is the same in the new bytes, yet its revision has to rise, because the
    // reload replaces the document beneath it.
    o.rev_before = d.pages[3].rev;
    if (auto done = reload_document_bytes(d, pdf_with_pages(sheets)); !done) return std::unexpected(done.error());
    // Identity and labels belong to the pages by position and must outlast the reload.
    for (auto& p : d.pages) o.uids.push_back(p.uid), o.labels.push_back(p.label);
    o.rev_after = d.pages[3].rev;
    auto page = pdfium::load_page(d.pdf, d.handle(), 0);
    // PDFium counts rotation in quarter turns, so 90 degrees reads as 1.
    o.rotation = d.pdf->FPDFPage_GetRotation(page->get());
    return o;
  });
  ASSERT_TRUE(outcome) << outcome.error();
  EXPECT_EQ(outcome->lost, kLostPages);
  EXPECT_EQ(outcome->pages_after_lost, 4u);
  EXPECT_EQ(outcome->uids, (std::vector<std::uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(outcome->labels, (std::vector<std::optional<std::string>>{"i", "ii", "A-1", "A-2"}));
  EXPECT_GT(outcome->rev_after, outcome->rev_before);
  EXPECT_EQ(outcome->rotation, 1);
}

TEST(PdfDate, IsTheCurrentUtcTimeInPdfForm) {
  const std::time_t before = std::time(nullptr);
  const std::string date = pdf_date_now();
  // regex_match needs the whole string to fit: D:, fourteen digits and the Z for UTC.
  ASSERT_TRUE(std::regex_match(date, std::regex(R"(D:\d{14}Z)"))) << date;
  std::tm utc{};
  gmtime_r(&before, &utc);
  char day[16];
  std::strftime(day, sizeof day, "%Y%m%d", &utc);
  // The day in UTC, whatever the local zone (a run across midnight UTC aside).
  EXPECT_EQ(date.substr(2, 8), day);
}

}  // namespace
}  // namespace velmo::doc
