// The file tools' jobs on an open document: saving its pictures, its
// properties, its attached files and its bookmark tree, with the real engine.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "velmo/doc/picture_decode.h"
#include "velmo/files/attachments.h"
#include "velmo/files/doc_properties.h"
#include "velmo/files/files_test_support.h"
#include "velmo/files/label_ranges.h"
#include "velmo/files/outline_tree.h"
#include "velmo/files/save_pictures_job.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdf_from_objects.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/pdf/picture_object.h"

namespace velmo::files {
namespace {
using namespace testing;

doc::Picture solid(std::uint32_t w, std::uint32_t h, std::uint8_t alpha = 255) {
  // Widening w before the multiplication keeps the byte count from wrapping at 32 bits.
  doc::Picture p{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
    p.rgba[i] = 10;
    p.rgba[i + 1] = 120;
    p.rgba[i + 2] = 200;
    p.rgba[i + 3] = alpha;
  }
  return p;
}

// A document whose pages hold the given pictures, built with PDFium.
std::string pages_with_pictures(const std::vector<std::vector<doc::Picture>>& pages) {
  // The closure borrows `pages`. That holds because on_engine hands back the finished result, so
  // the work is over before this function returns.
  auto bytes = on_engine<std::string>([&pages](const pdfium::Pdfium& pdf) -> std::expected<std::string, std::string> {
    auto doc = pdfium::create_document(pdf);
    if (!doc) return std::unexpected(doc.error().text);
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // Pages are 595 x 842 points, A4 upright, and each is added at the end because i equals the
      // number of pages so far.
      auto page = pdfium::adopt<pdfium::Page>(pdf, pdf->FPDFPage_New(doc->get(), static_cast<int>(i), 595, 842));
      for (const doc::Picture& picture : pages[i]) {
        auto placed =
            pdf::place_rgba_image(pdf, doc->get(), page.get(), {picture.rgba, picture.width, picture.height}, 200, 100);
        if (!placed) return std::unexpected(placed.error());
      }
      // PDFium keeps placed objects in memory only until the page's content is generated; without
      // this call the saved file would have no pictures on the page.
      pdf->FPDFPage_GenerateContent(page.get());
    }
    return pdfium::save_document(pdf, doc->get());
  });
  // An ASSERT can't be used in a function that returns a string, so a failed build is thrown and
  // gtest reports it as the test's failure.
  if (!bytes) throw std::runtime_error(bytes.error());
  return *bytes;
}

std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& file) {
  const std::string bytes = command_output("cat " + quoted(file));
  // libpng's simplified interface needs a zeroed struct with its version set before the first
  // call, or it refuses to read.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // Bytes that aren't a PNG give {0, 0}, which matches none of the expected sizes, so the
  // comparison fails and not the helper.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {0, 0};
  // Only the header has been read. Freeing releases libpng's reading state, while width and height
  // stay in the struct itself.
  png_image_free(&image);
  return {image.width, image.height};
}

std::expected<std::uint64_t, std::string> save_pictures(pdf::DocId doc, const fs::path& dir) {
  return engine().with_doc<std::uint64_t>(doc, [dir](pdf::EngineDoc& d) { return save_pictures_job(d.pdf, d.handle(), dir); });
}

TEST(SavePictures, WritesEachPlacedPictureAndSkipsSmallOnes) {
  // A picture is skipped when either side is under 16 pixels, however long the other is: 12 x 400
  // and 15 x 100 go, 16 x 16 stays. The small one comes first on page 1 to show that it uses up no
  // number.
  const fs::path file = write_file("pictures.pdf", pages_with_pictures({{solid(12, 400), solid(600, 400)},
                                                                        {solid(64, 64, 128), solid(16, 16)},
                                                                        {solid(15, 100)}}));
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  // Neither of the two nested folders exists yet, so the job has to make both.
  const fs::path dir = test_dir() / "saved pictures" / "deeper";
  auto saved = save_pictures(doc, dir);
  ASSERT_TRUE(saved) << saved.error();
  // One from page 1, two from page 2 and none from page 3.
  EXPECT_EQ(*saved, 3u);
  // The second picture on the page is named "picture 1", since numbers count the saved pictures
  // and start again on each page. The size is in the picture's own pixels.
  EXPECT_EQ(png_size(dir / "page 1 picture 1.png"), (std::pair<std::uint32_t, std::uint32_t>{600, 400}));
  EXPECT_EQ(png_size(dir / "page 2 picture 1.png"), (std::pair<std::uint32_t, std::uint32_t>{64, 64}));
  EXPECT_EQ(png_size(dir / "page 2 picture 2.png"), (std::pair<std::uint32_t, std::uint32_t>{16, 16}));
  EXPECT_FALSE(fs::exists(dir / "page 1 picture 2.png"));
  EXPECT_FALSE(fs::exists(dir / "page 3 picture 1.png"));
  // A second run replaces the files of the same names and leaves others alone.
  write_file("saved pictures/deeper/mine.txt", "kept");
  ASSERT_TRUE(save_pictures(doc, dir));
  EXPECT_TRUE(fs::exists(dir / "mine.txt"));
  // Nothing with velmo-tmp in its path may be left after the two runs.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().string().find("velmo-tmp"), std::string::npos) << entry.path();
}

TEST(SavePictures, VectorDrawingsHaveNoneButTheFolderIsMade) {
  const auto doc = static_cast<pdf::DocId>(open_ok(write_file("vectors.pdf", numbered_pages(2))));
  const fs::path dir = test_dir() / "no pictures";
  auto saved = save_pictures(doc, dir);
  ASSERT_TRUE(saved);
  // Finding no pictures is a success with a count of zero, not an error.
  EXPECT_EQ(*saved, 0u);
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST(SavePictures, AFolderThatCannotBeMadeIsTheSystemsText) {
  const auto doc = static_cast<pdf::DocId>(open_ok(write_file("one-picture.pdf", pages_with_pictures({{solid(20, 20)}}))));
  write_file("a-file", "not a folder");
  // "a-file" is an ordinary file, so no folder can be made beneath it.
  auto saved = save_pictures(doc, test_dir() / "a-file" / "inside");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Not a directory");
}

TEST(SavePictures, APageThatCannotBeReadFailsTheJobNamingIt) {
  // The page tree counts three pages but holds one: the others cannot be loaded.
  const std::string bytes = pdf::testing::pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
  });
  const auto doc = static_cast<pdf::DocId>(open_ok(write_file("short-tree.pdf", bytes)));
  auto pages = engine().with_doc<int>(doc, [](pdf::EngineDoc& d) -> std::expected<int, std::string> {
    return d.pdf->FPDF_GetPageCount(d.handle());
  });
  ASSERT_TRUE(pages);
  // The case depends on PDFium believing the /Count of 3. If it counts the real pages instead,
  // there is no unreadable page to test.
  if (*pages != 3) GTEST_SKIP() << "PDFium counted " << *pages << " pages";
  auto saved = save_pictures(doc, test_dir() / "short tree");
  ASSERT_FALSE(saved);
  // Page 1 loads and holds no pictures, so page 2 is the first to fail; the message counts pages
  // from 1. Only its start is compared, leaving the rest of the wording free.
  EXPECT_TRUE(saved.error().starts_with("page 2 could not be read")) << saved.error();
}

TEST(ConvertBitmap, EachFormatBecomesGreyOrRgba) {
  // The 9s are row padding. They must not reach the output, which is packed to two bytes a row.
  const std::uint8_t grey[] = {1, 2, 9, 3, 4, 9};  // stride 3, width 2
  auto g = convert_bitmap(grey, 2, 2, 3, FPDFBitmap_Gray);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->channels, 1);
  EXPECT_EQ(g->pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
  // The bytes are blue, green, red and one of padding. The result is reordered to red, green, blue
  // and given an alpha of 255, as the source has none.
  const std::uint8_t bgr[] = {10, 20, 30, 0};  // one pixel, stride 4
  auto c = convert_bitmap(bgr, 1, 1, 4, FPDFBitmap_BGR);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->pixels, (std::vector<std::uint8_t>{30, 20, 10, 255}));
  // The same four bytes serve both formats below: each swaps blue and red and carries the fourth
  // byte through as it is.
  const std::uint8_t bgra[] = {10, 20, 30, 40};
  EXPECT_EQ(convert_bitmap(bgra, 1, 1, 4, FPDFBitmap_BGRA)->pixels, (std::vector<std::uint8_t>{30, 20, 10, 40}));
  EXPECT_EQ(convert_bitmap(bgra, 1, 1, 4, FPDFBitmap_BGRx)->pixels, (std::vector<std::uint8_t>{30, 20, 10, 40}));
  // A format the converter doesn't handle gives no picture, though the sizes fit.
  EXPECT_FALSE(convert_bitmap(bgra, 1, 1, 4, 5));
  // Two pixels of four bytes need 8 bytes a row and the stride is 4, so the rows would run past
  // their end.
  EXPECT_FALSE(convert_bitmap(bgra, 2, 1, 4, FPDFBitmap_BGRA));  // falls short
}

TEST(DocProperties, ReadsTheInformationAndTheFile) {
  // The title has spaces around it and the subject is only spaces, so trimming should leave "Site
  // plan" and an empty text.
  const std::string info = "<< /Title (  Site plan  ) /Author (J. Doe) /Subject (   ) /Producer (hand) "
                           "/CreationDate (D:20240501093000+10'00') /ModDate (D:20240602) >>";
  std::string bytes = pdf_with_pages({{"", "/MediaBox [0 0 2384 1684]"}}, "", {info});
  // The trailer has to name the information dictionary or PDFium won't find it. With a single page
  // the extra objects start at 6, and 11 is the length of the text replaced.
  bytes.replace(bytes.find("/Root 1 0 R"), 11, "/Root 1 0 R /Info 6 0 R");
  const fs::path file = write_file("props.pdf", bytes);
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto props = engine().with_doc<nlohmann::ordered_json>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<nlohmann::ordered_json> {
    return doc_properties_job(d);
  });
  ASSERT_TRUE(props) << props.error();
  // An ordered_json keeps members as they were added, so comparing the whole text checks their
  // order too. Dates stay in the PDF's raw form.
  EXPECT_EQ(props->dump(),
            fmt::format(R"({{"title":"Site plan","author":"J. Doe","subject":"","keywords":"","creator":"","producer":"hand",)"
                        R"("created":"D:20240501093000+10'00'","modified":"D:20240602","version":"1.7","pages":1,)"
                        R"("fileSize":{},"encrypted":false,"pageSize":[2384.0,1684.0],"hasForm":false,"tagged":false,)"
                        R"("attachments":0}})",
                        fs::file_size(file)));
  // The document stays open while its file is deleted. The size is looked up on each call, so it
  // falls to 0 and the job still succeeds.
  fs::remove(file);
  auto gone = engine().with_doc<nlohmann::ordered_json>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<nlohmann::ordered_json> {
    return doc_properties_job(d);
  });
  EXPECT_EQ((*gone)["fileSize"], 0);
}

TEST(DocProperties, VersionTexts) {
  EXPECT_EQ(pdf_version_text(true, 14), "1.4");
  EXPECT_EQ(pdf_version_text(true, 20), "2.0");
  EXPECT_EQ(pdf_version_text(true, 18), "Other(18)");
  EXPECT_EQ(pdf_version_text(false, 0), "Unset");
}

TEST(LabelRanges, InferredFromEachPagesLabel) {
  using L = std::vector<std::optional<std::string>>;
  // A range goes on while the prefix is the same and the number rises by one. The prefix changes
  // at B-1, so a second range starts at page index 3.
  EXPECT_EQ(label_ranges_json(L{"A-100", "A-101", "A-102", "B-1", "B-2"}).dump(),
            R"([{"start":0,"style":"D","prefix":"A-","first":100},{"start":3,"style":"D","prefix":"B-","first":1}])");
  // Decimal numbering would show 7 as "A-7", never "A-007". Each such label therefore becomes a
  // range of its own, with the whole text as prefix and no style.
  EXPECT_EQ(label_ranges_json(L{"A-007", "A-008"}).dump(),
            R"([{"start":0,"style":"","prefix":"A-007","first":1},{"start":1,"style":"","prefix":"A-008","first":1}])");
  // The step from 2 to 5 breaks the count, so a new range starts at index 2 with first 5.
  EXPECT_EQ(label_ranges_json(L{"1", "2", "5", "6"}).dump(),
            R"([{"start":0,"style":"D","prefix":"","first":1},{"start":2,"style":"D","prefix":"","first":5}])");
  // Without a number there is nothing to count, so even equal labels don't share a range.
  EXPECT_EQ(label_ranges_json(L{"Cover", "Cover"}).size(), 2u);
  EXPECT_EQ(label_ranges_json(L{std::nullopt, std::nullopt}).dump(), "[]");
}

// A document with two embedded files of one name and a third.
std::string with_attachments() {
  const std::size_t o = first_extra_object(1);
  std::vector<std::string> extra;
  const std::pair<const char*, const char*> files[] = {{"specs.pdf", "first"}, {"specs.pdf", "second one"},
                                                       {"run.exe", "MZ"}};
  std::string names;
  // Each file takes two objects: its Filespec at o + 2i and its data stream right after it. With o
  // = 6 the Filespecs are 6, 8 and 10, and the name list points at those.
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& [name, data] = files[i];
    extra.push_back(fmt::format("<< /Type /Filespec /F ({0}) /UF ({0}) /EF << /F {1} 0 R >> >>", name, o + 2 * i + 1));
    extra.push_back(stream_object("/Type /EmbeddedFile", data));
    names += fmt::format("({}) {} 0 R ", name, o + 2 * i);
  }
  return pdf_with_pages({PageSpec{""}}, fmt::format("/Names << /EmbeddedFiles << /Names [{}] >> >>", names), extra);
}

TEST(Attachments, ListedInOrderAndReadByExactName) {
  const auto doc = static_cast<pdf::DocId>(open_ok(write_file("attached.pdf", with_attachments())));
  auto listed = engine().with_doc<nlohmann::ordered_json>(doc, [](pdf::EngineDoc& d) -> pdf::EngineResult<nlohmann::ordered_json> {
    return attachments_json(list_attachments_job(d.pdf, d.handle()));
  });
  ASSERT_TRUE(listed);
  const std::string dump = listed->dump();
  // Exactly the three members the page reads; what the file is for is in `use` alone.
  EXPECT_NE(dump.find(R"({"name":"run.exe","size":2,"use":"saveOnly"})"), std::string::npos) << dump;
  EXPECT_EQ(listed->size(), 3u);
  // The name is copied into the closure, so it doesn't refer to the lambda's own parameter.
  auto read = [doc](std::string name) {
    return engine().with_doc<std::string>(doc, [name](pdf::EngineDoc& d) { return read_attachment_by_name(d.pdf, d.handle(), name); });
  };
  EXPECT_EQ((*listed)[0]["name"], "specs.pdf");
  EXPECT_EQ((*listed)[1]["name"], "specs.pdf");
  EXPECT_EQ((*listed)[0]["use"], "velmo");
  // Of two files with one name, the first in the document's order.
  EXPECT_EQ((*listed)[1]["size"], 10);
  EXPECT_EQ(*read("specs.pdf"), "first");
  // Names are compared with case, so another spelling counts as a missing attachment.
  EXPECT_EQ(read("SPECS.pdf").error(), kAttachmentGone);
  EXPECT_EQ(*read("run.exe"), "MZ");
}

TEST(OutlineTree, ReadsItemsPagesAndOpenState) {
  // Objects 4.. are pages (4, 6, 8, 10) with contents; the outline follows.
  const std::size_t o = first_extra_object(4);
  // The third item's /Next and the child's /First both point back to the first item, so a reader
  // that followed every link would never finish. The items also differ in how they name a page: a
  // page reference, a name from the catalog's /Dests, a string looked up through nested /Kids, and
  // a bare page index.
  std::vector<std::string> extra = {
      fmt::format("<< /Type /Outlines /First {} 0 R /Last {} 0 R >>", o + 1, o + 3),
      fmt::format("<< /Title <FEFF00DC0062006500720073006900630068007400> /Dest [8 0 R /Fit] /Next {} 0 R /Count 2 /First {} 0 R >>", o + 2, o + 4),
      fmt::format("<< /Title (Caf\xE9) /Dest /named /Next {} 0 R /Count -3 >>", o + 3),
      fmt::format("<< /Title {} 0 R /A << /S /GoTo /D (deep) >> /Next {} 0 R /Count {} 0 R >>", o + 5, o + 1, o + 6),
      fmt::format("<< /Title (Child) /Dest [3 /XYZ 0 0 0] /First {} 0 R /A << /S /URI /URI (http://x) >> >>", o + 1),
      "(indirect title)",
      "2",
      fmt::format("<< /Kids [{} 0 R] >>", o + 8),
      fmt::format("<< /Kids [{} 0 R] >>", o + 9),
      "<< /Names [(deep) [6 0 R /Fit]] >>",
  };
  std::vector<PageSpec> pages(4, PageSpec{""});
  const std::string bytes = pdf_with_pages(
      pages, fmt::format("/Outlines {} 0 R /Dests << /named [10 0 R /Fit] >> /Names << /Dests {} 0 R >>", o, o + 7), extra);
  auto tree = read_outline_tree(bytes);
  ASSERT_TRUE(tree) << tree.error();
  // Pages count from 0, so object 8 is page 2. Only the first item is open: it has a child and a
  // positive /Count, while the second's is -3. The third's title is a reference and comes out
  // empty. The child's own /Dest decides its page, not its URI action, and the links back to the
  // first item add nothing.
  EXPECT_EQ(outline_tree_json(*tree).dump(),
            fmt::format(R"([{{"id":{},"title":"Übersicht","page":2,"open":true,"children":[{{"id":{},"title":"Child","page":3,"open":false,"children":[]}}]}},)"
                        R"({{"id":{},"title":"Café","page":3,"open":false,"children":[]}},)"
                        R"({{"id":{},"title":"","page":1,"open":false,"children":[]}}])",
                        o + 1, o + 4, o + 2, o + 3));
  // A document with no outline gives an empty tree and not an error.
  EXPECT_EQ(read_outline_tree(pdf_with_pages(pages))->size(), 0u);
  // rfind with position 0 tests only the start of the text, so what follows the prefix may vary.
  EXPECT_EQ(read_outline_tree("not a pdf").error().rfind("could not read the document structure: ", 0), 0u);
}

TEST(OutlineTree, ProtectedDocumentsAreRefused) {
  // The document opens with its correct password, so the refusal comes from its protection and not
  // from a failed opening.
  const auto doc = static_cast<pdf::DocId>(open_ok(write_file("locked.pdf", with_password(numbered_pages(1), "pw")), "pw"));
  auto tree = engine().with_doc<std::vector<OutlineNode>>(doc, [](pdf::EngineDoc& d) { return outline_tree_job(d); });
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error(), kProtectedBookmarks);
}

}  // namespace
}  // namespace velmo::files
