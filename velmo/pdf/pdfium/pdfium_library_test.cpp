/*
 * Runs the Pdfium loader and the handle helpers against a real PDFium library from the build
 * directory. The PdfiumLoad tests load instances themselves to check error texts, the fallback
 * name and the shared use count, while the PdfiumTest ones get an instance from the fixture. Most
 * of those build a document in memory, pass it through reopen (save, then load) and check what
 * PDFium reads back, so they test what reaches the file and not just live state. Handles are
 * locals declared after whatever they depend on, so reverse destruction closes annotations and
 * searches before pages, and pages before documents.
 */
#include "velmo/pdf/pdfium/pdfium_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "velmo/pdf/pdf_from_objects.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace velmo::pdfium {
namespace {

namespace fs = std::filesystem;

// The path is joined by literal concatenation, so the build has to define TEST_BUILD_DIR as a
// quoted string.
const fs::path kPdfiumFolder = TEST_BUILD_DIR "/pdfium";

// GoogleTest creates a new fixture object for each test, so each one loads its own instance. The
// member pdf_ outlives the locals of the test body, as handles made there need.
class PdfiumTest : public testing::Test {
 protected:
  void SetUp() override {
    auto loaded = Pdfium::load(kPdfiumFolder);
    // A fatal failure here returns before pdf_ is filled; GoogleTest then skips the test body, so
    // pdf() isn't called on an empty optional.
    ASSERT_TRUE(loaded) << loaded.error();
    pdf_.emplace(std::move(*loaded));
  }

  const Pdfium& pdf() const { return *pdf_; }

  // A page of the given size with one filled rectangle, saved and read back.
  Document rectangle_document(float page_w, float page_h, FS_RECTF rect) {
    // The checks in this helper and in reopen are EXPECT_ because the ASSERT_ macros return
    // without a value and so compile only in void functions.
    auto doc = create_document(pdf());
    EXPECT_TRUE(doc);
    Page page = adopt<Page>(pdf(), pdf()->FPDFPage_New(doc->get(), 0, page_w, page_h));
    // FS_RECTF is ordered left, top, right, bottom with y upwards, so the height is top minus
    // bottom: {50, 50, 110, 20} gives w = 60 and h = 30. FPDFPageObj_CreateNewRect wants the lower
    // left corner and that size.
    const float w = rect.right - rect.left, h = rect.top - rect.bottom;
    PageObject box = adopt<PageObject>(pdf(), pdf()->FPDFPageObj_CreateNewRect(rect.left, rect.bottom, w, h));
    EXPECT_TRUE(pdf()->FPDFPageObj_SetFillColor(box.get(), 255, 0, 0, 255));
    EXPECT_TRUE(pdf()->FPDFPath_SetDrawMode(box.get(), FPDF_FILLMODE_WINDING, false));
    insert_object(pdf(), page.get(), std::move(box));
    // Writes the inserted objects into the page's content stream; without this call the saved file
    // would have a page without the rectangle.
    EXPECT_TRUE(pdf()->FPDFPage_GenerateContent(page.get()));
    page.reset();
    return reopen(*doc);
  }

  // Saves the document to memory and loads those bytes as a second, independent document. The
  // returned Document keeps the bytes alive, and the one passed in stays open.
  Document reopen(const Document& doc) {
    auto bytes = save_document(pdf(), doc.get());
    EXPECT_TRUE(bytes) << bytes.error();
    EXPECT_TRUE(bytes->starts_with("%PDF-"));
    auto again = load_document(pdf(), std::move(*bytes));
    EXPECT_TRUE(again) << again.error().text;
    return std::move(*again);
  }

  // Optional because Pdfium has no default constructor; SetUp fills it.
  std::optional<Pdfium> pdf_;
};

// The red pixels of a BGRA bitmap and how many pixels are neither red nor white.
struct PixelScan {
  // The starting values lie outside any bitmap, so the first red pixel replaces all four. With
  // exclusive ends, right - left is the width in pixels.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // red pixels' bounds, right/bottom exclusive
  long red = 0;
  long other = 0;
};

// Matches colours exactly: a blended edge pixel counts as other, not red. Zero other pixels
// therefore means that the edges fall on whole pixel boundaries and that the background is opaque
// white.
PixelScan scan_pixels(const Pdfium& pdf, FPDF_BITMAP bitmap) {
  PixelScan scan;
  const auto* base = static_cast<const std::uint8_t*>(pdf->FPDFBitmap_GetBuffer(bitmap));
  const int stride = pdf->FPDFBitmap_GetStride(bitmap);
  for (int y = 0; y < pdf->FPDFBitmap_GetHeight(bitmap); ++y) {
    for (int x = 0; x < pdf->FPDFBitmap_GetWidth(bitmap); ++x) {
      // Rows are stepped by the stride PDFium reports, which may be larger than width × 4.
      const std::uint8_t* px = base + y * stride + x * 4;  // B, G, R, A
      if (px[0] == 0 && px[1] == 0 && px[2] == 255 && px[3] == 255) {
        ++scan.red;
        scan.left = std::min(scan.left, x), scan.top = std::min(scan.top, y);
        scan.right = std::max(scan.right, x + 1), scan.bottom = std::max(scan.bottom, y + 1);
      } else if (!(px[0] == 255 && px[1] == 255 && px[2] == 255 && px[3] == 255)) {
        ++scan.other;
      }
    }
  }
  return scan;
}

// Both attempts have to fail here, since load joins the two error texts only then; each case
// checks for the first path, its reason and the system name.
TEST(PdfiumLoad, FailuresNameWhatWasTried) {
  const fs::path missing = TEST_BUILD_DIR "/no-such-folder";
  // A real shared library that is not PDFium: it loads, and the first
  // function of the table is missing from it.
  const fs::path impostor = fs::temp_directory_path() / fmt::format("velmo-impostor-{}", getpid());
  fs::create_directories(impostor);
  // A link left by an earlier run with the same process id would make create_symlink throw.
  fs::remove(impostor / kPdfiumLibraryName);
  fs::create_symlink(TEST_BUILD_DIR "/libvelmo_common.so", impostor / kPdfiumLibraryName);

  struct Case {
    fs::path folder;
    std::vector<std::string> mentions;
  };
  // The impostor case expects the first entry of the function table by name, because binding stops
  // at the first missing function. Reordering pdfium_functions.inc changes the name to expect
  // here.
  const Case cases[] = {
      {missing, {(missing / kPdfiumLibraryName).string(), "No such file", "libpdfium-not-installed.so"}},
      {impostor, {(impostor / kPdfiumLibraryName).string(), "FPDF_InitLibraryWithConfig",
                  "libpdfium-not-installed.so"}},
  };
  for (const auto& c : cases) {
    auto loaded = Pdfium::load(c.folder, "libpdfium-not-installed.so");
    ASSERT_FALSE(loaded) << c.folder;
    for (const auto& mention : c.mentions) EXPECT_NE(loaded.error().find(mention), std::string::npos) << loaded.error();
  }
  fs::remove_all(impostor);
}

TEST(PdfiumLoad, FallsBackToTheSystemName) {
  const std::string real = (kPdfiumFolder / kPdfiumLibraryName).string();
  // The real library's full path stands in as the system name. dlopen opens a name containing a
  // slash as a path without searching, so no installed PDFium is needed.
  auto loaded = Pdfium::load(TEST_BUILD_DIR "/no-such-folder", real);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded->loaded_from(), real);
  auto doc = create_document(*loaded);
  EXPECT_TRUE(doc);
}

// Follows the use count of the shared library: 1 after first, 2 after second, 1 again after the
// inner block, 0 when last goes, and 1 with again.
TEST(PdfiumLoad, InstancesShareTheLibraryUntilTheLastGoes) {
  auto first = Pdfium::load(kPdfiumFolder);
  ASSERT_TRUE(first) << first.error();
  {
    auto second = Pdfium::load(kPdfiumFolder);
    ASSERT_TRUE(second) << second.error();
    // The move leaves second with a null library pointer, so its destructor does nothing. If both
    // objects released, the count would reach 0 and PDFium would be destroyed while first still
    // uses it.
    Pdfium moved = std::move(*second);
    ASSERT_TRUE(create_document(moved));
  }
  // The first instance still works after the second (and its moved-from
  // shell) went away.
  {
    auto doc = create_document(*first);
    ASSERT_TRUE(doc);
    // The page is a temporary that closes within this statement, before doc does.
    EXPECT_TRUE(adopt<Page>(*first, (*first)->FPDFPage_New(doc->get(), 0, 100, 100)));
  }
  // After the last instance has gone, the library starts afresh.
  { Pdfium last = std::move(*first); }
  // The count was back at 0, so this load has to initialise PDFium again; creating a document
  // shows that it did.
  auto again = Pdfium::load(kPdfiumFolder);
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(create_document(*again));
}

TEST_F(PdfiumTest, RectangleRendersWhereItWasDrawn) {
  // PDF space has y upwards: the box spans x 50..110, y 20..50 on a
  // 200 × 100 page; at scale 2 that is x 100..220, y 100..160 from the top.
  Document doc = rectangle_document(200, 100, FS_RECTF{50, 50, 110, 20});
  ASSERT_EQ(pdf()->FPDF_GetPageCount(doc.get()), 1);
  FS_SIZEF size{};
  ASSERT_TRUE(pdf()->FPDF_GetPageSizeByIndexF(doc.get(), 0, &size));
  EXPECT_EQ(size.width, 200);
  EXPECT_EQ(size.height, 100);

  auto page = load_page(pdf(), doc.get(), 0);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(pdf()->FPDF_GetPageWidthF(page->get()), 200);
  EXPECT_EQ(pdf()->FPDF_GetPageHeightF(page->get()), 100);

  struct Case {
    const char* name;
    int width, height;
    std::optional<FS_MATRIX> matrix;  // none: FPDF_RenderPageBitmap of the whole page
    PixelScan expected;
  };
  // The second case scales by 2 and then shifts by (-80, -90). The box at x 100..220, y 100..160
  // lands on x 20..140, y 10..70, and the 100 × 50 bitmap cuts it to x 20..100, y 10..50, which
  // leaves 80 × 40 red pixels.
  const Case cases[] = {
      {"whole page", 400, 200, std::nullopt, {100, 100, 220, 160, 120 * 60, 0}},
      {"region from (80, 90)", 100, 50, FS_MATRIX{2, 0, 0, 2, -80, -90}, {20, 10, 100, 50, 80 * 40, 0}},
  };
  for (const auto& c : cases) {
    auto bitmap = create_bitmap(pdf(), c.width, c.height, FPDFBitmap_BGRA);
    ASSERT_TRUE(bitmap) << bitmap.error();
    // create_bitmap leaves the memory unfilled, so it is painted opaque white first; otherwise the
    // scan would count leftover contents as other.
    ASSERT_TRUE(pdf()->FPDFBitmap_FillRect(bitmap->get(), 0, 0, c.width, c.height, 0xFFFFFFFF));
    if (c.matrix) {
      // The clip is in bitmap pixels and covers the whole bitmap, so only the bitmap's own edges
      // cut the box.
      const FS_RECTF clip{0, 0, float(c.width), float(c.height)};
      pdf()->FPDF_RenderPageBitmapWithMatrix(bitmap->get(), page->get(), &*c.matrix, &clip, FPDF_ANNOT);
    } else {
      pdf()->FPDF_RenderPageBitmap(bitmap->get(), page->get(), 0, 0, c.width, c.height, 0, FPDF_ANNOT);
    }
    const PixelScan scan = scan_pixels(pdf(), bitmap->get());
    EXPECT_EQ(scan.left, c.expected.left) << c.name;
    EXPECT_EQ(scan.top, c.expected.top) << c.name;
    EXPECT_EQ(scan.right, c.expected.right) << c.name;
    EXPECT_EQ(scan.bottom, c.expected.bottom) << c.name;
    EXPECT_EQ(scan.red, c.expected.red) << c.name;
    EXPECT_EQ(scan.other, 0) << c.name;
  }
}

TEST_F(PdfiumTest, StandardFontTextReadsBack) {
  // Has 14 characters but 16 bytes in UTF-8, as ü and ß take two each. The expected count and
  // indices below are in characters: ü is at 2 and "PDFium" starts at 7.
  const std::string text = "Grüße, PDFium!";
  auto doc = create_document(pdf());
  ASSERT_TRUE(doc);
  {
    Page page = adopt<Page>(pdf(), pdf()->FPDFPage_New(doc->get(), 0, 300, 100));
    PageObject label = adopt<PageObject>(pdf(), pdf()->FPDFPageObj_NewTextObj(doc->get(), "Helvetica", 12));
    ASSERT_TRUE(label);
    ASSERT_TRUE(pdf()->FPDFText_SetText(label.get(), WideString(text).get()));
    // Moves the text origin to (20, 40), which is where the first character's box is expected
    // below. The tolerance of 1.5 there allows for the gap between the origin and the glyph's
    // outline.
    pdf()->FPDFPageObj_Transform(label.get(), 1, 0, 0, 1, 20, 40);
    insert_object(pdf(), page.get(), std::move(label));
    ASSERT_TRUE(pdf()->FPDFPage_GenerateContent(page.get()));
  }
  Document again = reopen(*doc);

  auto page = load_page(pdf(), again.get(), 0);
  ASSERT_TRUE(page) << page.error();
  auto text_page = load_text_page(pdf(), page->get());
  ASSERT_TRUE(text_page) << text_page.error();
  const int count = pdf()->FPDFText_CountChars(text_page->get());
  ASSERT_EQ(count, 14);
  EXPECT_EQ(text_page_range(pdf(), text_page->get(), 0, count), text);
  EXPECT_EQ(pdf()->FPDFText_GetUnicode(text_page->get(), 2), U'ü');

  double left = 0, right = 0, bottom = 0, top = 0;
  // The outputs come in the order left, right, bottom, top, unlike the fields of FS_RECTF.
  ASSERT_TRUE(pdf()->FPDFText_GetCharBox(text_page->get(), 0, &left, &right, &bottom, &top));
  EXPECT_NEAR(left, 20, 1.5);
  EXPECT_NEAR(bottom, 40, 1.5);
  // The loose box comes back as FS_RECTF (left, top, right, bottom) and
  // encloses the tight one.
  FS_RECTF loose{};
  ASSERT_TRUE(pdf()->FPDFText_GetLooseCharBox(text_page->get(), 0, &loose));
  EXPECT_LE(loose.left, left + 0.01);
  EXPECT_GE(loose.right, right - 0.01);
  EXPECT_GE(loose.top, top - 0.01);
  EXPECT_LE(loose.bottom, bottom + 0.01);
  EXPECT_GT(loose.top, loose.bottom);

  // Flags 0 ignore case, so "pdfium" finds "PDFium". FindStart only opens the search; the result
  // index and count are valid once FindNext has found a match.
  Search search = adopt<Search>(pdf(), pdf()->FPDFText_FindStart(text_page->get(), WideString("pdfium").get(), 0, 0));
  ASSERT_TRUE(search);
  ASSERT_TRUE(pdf()->FPDFText_FindNext(search.get()));
  EXPECT_EQ(pdf()->FPDFText_GetSchResultIndex(search.get()), 7);
  EXPECT_EQ(pdf()->FPDFText_GetSchCount(search.get()), 6);
}

TEST_F(PdfiumTest, AnnotationStringsKeepEveryCharacter) {
  auto doc = create_document(pdf());
  ASSERT_TRUE(doc);
  Page page = adopt<Page>(pdf(), pdf()->FPDFPage_New(doc->get(), 0, 200, 200));
  Annotation note = adopt<Annotation>(pdf(), pdf()->FPDFPage_CreateAnnot(page.get(), FPDF_ANNOT_SQUARE));
  ASSERT_TRUE(note);
  // The emoji lies above U+FFFF and takes a surrogate pair in UTF-16, so this covers both branches
  // of the conversion in each direction.
  const std::string contents = "Notiz: 漢字 😀 ok";
  ASSERT_TRUE(pdf()->FPDFAnnot_SetStringValue(note.get(), "Contents", WideString(contents).get()));
  const auto read = [&](const char* key) {
    return get_text([&](FPDF_WCHAR* buffer, unsigned long size) {
      return pdf()->FPDFAnnot_GetStringValue(note.get(), key, buffer, size);
    });
  };
  EXPECT_EQ(read("Contents"), contents);
  // A key that was never set reads as empty text, not as an error.
  EXPECT_EQ(read("NM"), "");
}

// A one-page PDF with an AcroForm text field "city" holding "Zürich".
std::string form_pdf() {
  // An object's number is its place in this list, counted from 1, and the references rely on it.
  // Object 4 is both the form field and its widget, so it is listed in /Fields and in /Annots. Its
  // value is UTF-16BE after the FEFF mark: 005A is Z, 00FC is ü.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) "
      "/DR << /Font << /Helv 5 0 R >> >> >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /V <FEFF005A00FC0072006900630068> "
      "/Rect [20 40 180 60] /P 3 0 R /F 4 /DA (/Helv 12 Tf 0 g) >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
  };
  return velmo::pdf::testing::pdf_from_objects(objects);
}

TEST_F(PdfiumTest, FormFieldsReadAndFill) {
  auto doc = load_document(pdf(), form_pdf());
  ASSERT_TRUE(doc) << doc.error().text;
  ASSERT_EQ(pdf()->FPDF_GetFormType(doc->get()), FORMTYPE_ACRO_FORM);
  {
    auto form = FormFill::init(pdf(), doc->get());
    ASSERT_TRUE(form) << form.error();
    auto page = load_page(pdf(), doc->get(), 0);
    ASSERT_TRUE(page) << page.error();
    // Attaches the page to the form environment, which the focus and selection calls below need.
    // It is paired with FORM_OnBeforeClosePage, called while page and form are both still open.
    pdf()->FORM_OnAfterLoadPage(page->get(), form->get());
    {
      ASSERT_EQ(pdf()->FPDFPage_GetAnnotCount(page->get()), 1);
      Annotation field = adopt<Annotation>(pdf(), pdf()->FPDFPage_GetAnnot(page->get(), 0));
      ASSERT_EQ(pdf()->FPDFAnnot_GetSubtype(field.get()), FPDF_ANNOT_WIDGET);
      EXPECT_EQ(pdf()->FPDFAnnot_GetFormFieldType(form->get(), field.get()), FPDF_FORMFIELD_TEXTFIELD);
      // The name and value getters share a signature, so the function to call is passed as a
      // pointer to a member of the table.
      const auto field_text = [&](auto getter) {
        return get_text([&](FPDF_WCHAR* buffer, unsigned long size) {
          return (pdf().api().*getter)(form->get(), field.get(), buffer, size);
        });
      };
      EXPECT_EQ(field_text(&PdfiumApi::FPDFAnnot_GetFormFieldName), "city");
      EXPECT_EQ(field_text(&PdfiumApi::FPDFAnnot_GetFormFieldValue), "Zürich");

      ASSERT_TRUE(pdf()->FORM_SetFocusedAnnot(form->get(), field.get()));
      // With everything selected the new text replaces "Zürich" instead of being added to it.
      ASSERT_TRUE(pdf()->FORM_SelectAllText(form->get(), page->get()));
      pdf()->FORM_ReplaceSelection(form->get(), page->get(), WideString("Genève").get());
      // Dropping the focus commits the edit to the field; the value is read only after that.
      ASSERT_TRUE(pdf()->FORM_ForceToKillFocus(form->get()));
      EXPECT_EQ(field_text(&PdfiumApi::FPDFAnnot_GetFormFieldValue), "Genève");
    }
    pdf()->FORM_OnBeforeClosePage(page->get(), form->get());
  }
  // The first form environment is gone by now, so finding the new value in the reopened copy shows
  // that it was stored in the document itself.
  Document again = reopen(*doc);
  auto form = FormFill::init(pdf(), again.get());
  ASSERT_TRUE(form) << form.error();
  auto page = load_page(pdf(), again.get(), 0);
  ASSERT_TRUE(page) << page.error();
  Annotation field = adopt<Annotation>(pdf(), pdf()->FPDFPage_GetAnnot(page->get(), 0));
  EXPECT_EQ(get_text([&](FPDF_WCHAR* buffer, unsigned long size) {
              return pdf()->FPDFAnnot_GetFormFieldValue(form->get(), field.get(), buffer, size);
            }),
            "Genève");
}

TEST_F(PdfiumTest, UnreadableBytesGiveAnError) {
  auto good = save_document(pdf(), rectangle_document(200, 100, FS_RECTF{10, 20, 30, 10}).get());
  ASSERT_TRUE(good) << good.error();
  // Relies on PDFium saving with a classic "trailer" keyword; the assertion below stops the test
  // if that changes, since the last case needs the position.
  const std::size_t trailer_at = good->find("trailer");
  ASSERT_NE(trailer_at, std::string::npos);

  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not a PDF", "this is not a PDF file at all\n"},
      {"header only", "%PDF-1.7\n"},
      {"first half of a file", good->substr(0, good->size() / 2)},
      {"cut before its trailer", good->substr(0, trailer_at)},
  };
  // Each kind of damage has to give the same format error, and none may look like a password
  // problem, which would have callers ask for one.
  for (const auto& c : cases) {
    auto doc = load_document(pdf(), c.bytes);
    ASSERT_FALSE(doc) << c.name;
    EXPECT_EQ(doc.error().code, FPDF_ERR_FORMAT) << c.name;
    EXPECT_EQ(doc.error().text, "PdfiumLibraryInternalError(FormatError)") << c.name;
    EXPECT_FALSE(doc.error().needs_password()) << c.name;
  }
}

TEST_F(PdfiumTest, EncryptedFileNeedsItsPassword) {
  auto plain = save_document(pdf(), rectangle_document(200, 100, FS_RECTF{10, 20, 30, 10}).get());
  ASSERT_TRUE(plain) << plain.error();
  const fs::path folder = fs::temp_directory_path() / fmt::format("velmo-pdfium-test-{}", getpid());
  fs::create_directories(folder);
  std::ofstream(folder / "plain.pdf", std::ios::binary) << *plain;
  // Needs the qpdf program on the path. Its arguments are the user password, the owner password
  // and the key length in bits.
  const std::string command = fmt::format("qpdf --encrypt secret owner 256 -- '{}' '{}'",
                                          (folder / "plain.pdf").string(), (folder / "locked.pdf").string());
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::stringstream locked;
  locked << std::ifstream(folder / "locked.pdf", std::ios::binary).rdbuf();
  // The encrypted bytes are in memory by now, so the files can go.
  fs::remove_all(folder);

  auto without = load_document(pdf(), locked.str());
  ASSERT_FALSE(without);
  EXPECT_TRUE(without.error().needs_password());
  // A wrong password is reported like a missing one, so needs_password() alone doesn't tell the
  // two apart.
  auto wrong = load_document(pdf(), locked.str(), "guess");
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().needs_password());
  auto right = load_document(pdf(), locked.str(), "secret");
  ASSERT_TRUE(right) << right.error().text;
  EXPECT_EQ(pdf()->FPDF_GetPageCount(right->get()), 1);
  // 256-bit encryption uses security handler revision 5 or 6.
  EXPECT_GE(pdf()->FPDF_GetSecurityHandlerRevision(right->get()), 5);
}

TEST_F(PdfiumTest, PageIndexIsCheckedBeforeLoading) {
  Document doc = rectangle_document(200, 100, FS_RECTF{10, 20, 30, 10});
  // The document has one page, so only index 0 is valid; these are its nearest neighbours on
  // either side.
  for (int index : {-1, 1}) {
    auto page = load_page(pdf(), doc.get(), index);
    ASSERT_FALSE(page) << index;
    EXPECT_EQ(page.error(), "PageIndexOutOfBounds");
  }
}

}  // namespace
}  // namespace velmo::pdfium
