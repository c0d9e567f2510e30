// Exports of an open document: pages as a PDF, pages as pictures, placed
// pictures, text, attachments and the blank-page list, read back from disk.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include "ostrane/doc/exports.h"
#include "ostrane/edit/edit_model_test_support.h"
#include "velmo/base/temp_file.h"
#include "velmo/pdf/shared_font_test_support.h"

namespace ostrane::doc {
namespace {

using namespace edit::testing;
using pdf::DocId;
using pdf::DocState;
using pdf::EngineResult;
using pdf::Reply;
namespace request = pdf::request;

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Directory iteration has no set order. After sorting, "p03 (2).png" stands before "p03.png",
  // because a space sorts before a dot.
  std::sort(names.begin(), names.end());
  return names;
}

// Width and height from a PNG's header.
std::pair<std::uint32_t, std::uint32_t> png_size(const fs::path& file) {
  const std::string bytes = read_file(file);
  EXPECT_GE(bytes.size(), 24u);
  // Reads four bytes, highest first. The cast to uint8 comes before widening, as a signed char of
  // 0x80 or more would otherwise fill the upper bits with ones. Width starts at byte 16, after the
  // 8-byte signature and the length and type of the first chunk, and height at byte 20.
  auto be = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
  };
  return {be(16), be(20)};
}

// An opaque PNG of one grey.
std::string opaque_png(std::uint32_t width, std::uint32_t height, std::uint8_t grey) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4, grey);
  // The fill gave alpha the grey value too; each fourth byte, from index 3 on, is set to opaque.
  for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  auto png = velmo::pdf::encode_picture(pixels, width, height, "png");
  EXPECT_TRUE(png);
  return std::string(png->begin(), png->end());
}

// The colour type byte of a PNG's header: 0 grey, 2 RGB, 6 RGB with alpha.
int png_colour_type(const fs::path& file) { return static_cast<unsigned char>(read_file(file).at(25)); }

mode_t file_mode(const fs::path& file) {
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
  // Drops the file type bits, so that modes compare as permissions plus the setuid, setgid and
  // sticky bits.
  return info.st_mode & 07777;
}

// Sends the exports through the engine as requests, the way the editor does, so the tests also
// cover the lookup of the document id and the reply.
struct Exports : ::testing::Test {
  LocalEngine local;
  // Empties the folder of an earlier run but does not create it. Picture exports make their own
  // folder; a test that writes a PDF or a text there has to create it first.
  fs::path out_dir(const std::string& name) {
    const fs::path dir = test_dir() / "exports" / name;
    fs::remove_all(dir);
    return dir;
  }
  EngineResult<std::uint64_t> images(DocId doc, std::vector<pdf::PageUid> uids, const fs::path& dir,
                                     std::string format, float dpi) {
    return local.call<std::uint64_t>([&](Reply<std::uint64_t> r) {
      return request::ExportImages{doc, std::move(uids), dir, std::move(format), dpi, std::move(r)};
    });
  }
  EngineResult<pdf::Done> pages(DocId doc, std::vector<pdf::PageUid> uids, const fs::path& dest) {
    return local.call<pdf::Done>(
        [&](Reply<pdf::Done> r) { return request::ExportPages{doc, std::move(uids), dest, std::move(r)}; });
  }
};

TEST(PictureNames, NumbersArePaddedToThePageCount) {
  struct Case {
    std::size_t number, count;
    std::string format, name;
  };
  // The width follows the page count and not the number: page 3 is p03 of 9 but p003 of 120.
  // Formats other than the exact "jpg" and "tif", such as "JPG" and "jpeg", end in png.
  for (const Case& c : std::vector<Case>{{3, 9, "jpg", "Report p03.jpg"},
                                         {3, 120, "jpg", "Report p003.jpg"},
                                         {7, 1200, "tif", "Report p0007.tif"},
                                         {1, 1, "webp", "Report p01.png"},
                                         {12, 99, "JPG", "Report p12.png"},
                                         {5, 10, "jpeg", "Report p05.png"}})
    EXPECT_EQ(page_picture_name("Report", c.number, c.count, picture_extension(c.format)), c.name);
  // 612 points are 8.5 inches, so 300 dpi gives 2550 pixels. At 1 dpi the 9 pixels are raised to
  // 16, at 1e9 the result is cut to 12000 before it could overflow, and NaN falls to the lower
  // bound.
  EXPECT_EQ(picture_width(612, 300), 2550u);
  EXPECT_EQ(picture_width(612, 1), 16u);
  EXPECT_EQ(picture_width(612, 1e9f), 12000u);
  EXPECT_EQ(picture_width(612, std::numeric_limits<float>::quiet_NaN()), 16u);
}

TEST_F(Exports, PagePicturesAreNamedSizedAndNeverReplaced) {
  const DocId doc = local.open_ok(write_file("Report.pdf", pages_pdf(9))).id;
  // Neither folder level exists yet, so the export has to create both.
  const fs::path dir = out_dir("pictures") / "made on the way";
  auto first = images(doc, {3, 1}, dir, "png", 300);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, 2u);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"Report p01.png", "Report p03.png"}));
  // The height follows from the width: 792 × 2550 / 612 = 3300.
  EXPECT_EQ(png_size(dir / "Report p03.png"), (std::pair<std::uint32_t, std::uint32_t>{2550, 3300}));
  // The same page twice, in a folder that already holds its name: the two new files must take (2)
  // and (3), even though both may be encoding at the same time. The low resolution tells them from
  // the first export by their width of 16.
  auto second = images(doc, {3, 3}, dir, "png", 1);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, 2u);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"Report p01.png", "Report p03 (2).png", "Report p03 (3).png",
                                                      "Report p03.png"}));
  EXPECT_EQ(png_size(dir / "Report p03 (2).png").first, 16u);
  EXPECT_EQ(png_size(dir / "Report p03.png").first, 2550u) << "the first export stays as it was";
  auto jpg = images(doc, {9}, dir, "jpg", 20);
  ASSERT_TRUE(jpg) << jpg.error();
  // The bytes that open a JPEG file; a picture with the right extension but PNG content would fail
  // here.
  EXPECT_EQ(read_file(dir / "Report p09.jpg").substr(0, 3), "\xFF\xD8\xFF");
  auto tif = images(doc, {9}, dir, "tif", 20);
  ASSERT_TRUE(tif) << tif.error();
  // The byte order mark of a little-endian TIFF.
  EXPECT_EQ(read_file(dir / "Report p09.tif").substr(0, 2), "II");
}

TEST_F(Exports, PicturesOfTurnedSheetsTakeTheirShownWidth) {
  // The first sheet is 1684 wide in its media box but shown 2384 wide after its quarter turn. The
  // second does not start at 0, 0, so its size is a difference: 2692 - 100 = 2592 by 1928 - 200 =
  // 1728.
  const DocId doc = local.open_ok(write_file("turned.pdf", pdf_with_pages({
                                                              {"", "/MediaBox [0 0 1684 2384] /Rotate 90"},
                                                              {"", "/MediaBox [100 200 2692 1928]"},
                                                          })))
                        .id;
  const fs::path dir = out_dir("turned");
  // At 72 dpi a point is one pixel, so the picture sizes are the shown page sizes.
  ASSERT_TRUE(images(doc, {1, 2}, dir, "png", 72));
  EXPECT_EQ(png_size(dir / "turned p01.png"), (std::pair<std::uint32_t, std::uint32_t>{2384, 1684}));
  EXPECT_EQ(png_size(dir / "turned p02.png"), (std::pair<std::uint32_t, std::uint32_t>{2592, 1728}));
  // The width would be 3,600,000 pixels and is held to 12000. The height has to shrink with it:
  // 1728 × 12000 / 2592 = 8000.
  auto huge = images(doc, {2}, dir, "png", 100000);
  ASSERT_TRUE(huge) << huge.error();
  EXPECT_EQ(png_size(dir / "turned p02 (2).png"), (std::pair<std::uint32_t, std::uint32_t>{12000, 8000}));
}

// An A1 sheet of line work: a fine grid, walls, hatched rooms with their
// names, and red revision clouds.
std::string a1_sheet_pdf() {
  std::string content = "0.3 w 0.6 G\n";
  for (int x = 40; x < 2344; x += 24) content += fmt::format("{} 40 m {} 1644 l\n", x, x);
  for (int y = 40; y < 1644; y += 24) content += fmt::format("40 {} m 2344 {} l\n", y, y);
  content += "S\n2 w 0 G\n";
  for (int room = 0; room < 40; ++room) {
    // Eight rooms to a row, five rows. The last one, room 39, starts at 1990, 1320 and ends at
    // 2230, 1580, inside the sheet.
    const int x = 100 + room % 8 * 270, y = 120 + room / 8 * 300;
    content += fmt::format("{} {} 240 260 re S\n0.4 w\n", x, y);
    // Each hatch line runs from the lower edge to the left edge. As `k` stays below 240, none
    // leaves the 240 × 260 room.
    for (int k = 10; k < 240; k += 14) content += fmt::format("{} {} m {} {} l\n", x + k, y, x, y + k);
    // Strokes the hatching and sets the line width back to 2, which the next room's walls rely on.
    content += fmt::format("S 2 w BT /F1 14 Tf {} {} Td (ROOM {:03}) Tj ET\n", x + 60, y + 200, room + 101);
  }
  content += "1 0 0 RG 1.5 w\n";
  for (int cloud = 0; cloud < 6; ++cloud) {
    const int cx = 300 + cloud * 330, cy = 1500;
    // Two Bézier curves make one closed loop: from the left point over the top to the right point,
    // then back below to the start.
    content += fmt::format("{} {} m {} {} {} {} {} {} c {} {} {} {} {} {} c S\n", cx - 80, cy, cx - 80, cy + 60, cx + 80,
                           cy + 60, cx + 80, cy, cx + 80, cy - 60, cx - 80, cy - 60, cx - 80, cy);
  }
  return pdf_with_pages({{content, "/MediaBox [0 0 2384 1684]"}});
}

// The same pixels as RGB, written the way pdftoppm -png writes its pictures
// (libpng at level 9 with its adaptive filters): what RGBA is measured by.
std::size_t rgb_size_as_poppler_writes(const fs::path& png) {
  // libpng's simplified reader needs the struct zeroed and its version set before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << image.message;
  // Asking for RGB leaves out the alpha channel. The pixels are opaque, so no colour changes and
  // the two sizes stand for the same picture.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means tightly packed rows, which is why the writing loop below can step by
  // width × 3.
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
  std::vector<std::uint8_t> out;
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(writer);
  // The encoded bytes are collected in `out` instead of a file, as just their number is needed.
  // The second callback, for flushing, has nothing to do.
  png_set_write_fn(
      writer, &out,
      [](png_structp w, png_bytep data, png_size_t size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(w));
        bytes->insert(bytes->end(), data, data + size);
      },
      [](png_structp) {});
  png_set_IHDR(writer, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(writer, 9);
  png_write_info(writer, info);
  for (png_uint_32 y = 0; y < image.height; ++y) png_write_row(writer, &rgb[std::size_t{y} * image.width * 3]);
  png_write_end(writer, info);
  png_destroy_write_struct(&writer, &info);
  return out.size();
}

// RGBA pictures, as the editor writes them, compressed so that their alpha of
// 255 everywhere costs little: about the size of the same pixels as RGB
// written as pdftoppm writes its own.
TEST_F(Exports, SheetPicturesAreRgbaAndAboutTheSizeOfRgbOnes) {
  const fs::path sheet = write_file("A1 sheet.pdf", a1_sheet_pdf());
  const DocId doc = local.open_ok(sheet).id;
  const fs::path dir = out_dir("a1 sheet");
  auto written = images(doc, {1}, dir, "png", 150);
  ASSERT_TRUE(written) << written.error();
  const fs::path ours = dir / "A1 sheet p01.png";
  EXPECT_EQ(png_colour_type(ours), 6);
  // 2384 / 72 × 150 = 4966.67, rounded to 4967.
  EXPECT_EQ(png_size(ours).first, 4967u);
  const double rgb = static_cast<double>(rgb_size_as_poppler_writes(ours));
  // Allows a tenth more than the RGB file. The message prints both sizes, so a failure shows by
  // how much the limit was missed.
  EXPECT_LE(static_cast<double>(fs::file_size(ours)), 1.1 * rgb) << fs::file_size(ours) << " bytes against " << rgb;
}

TEST_F(Exports, BadTargetsFailWithTheirTextAndLeaveNothingHalfWritten) {
  const DocId doc = local.open_ok(write_file("targets.pdf", pages_pdf(3))).id;
  // Page 1 is already queued when uid 77 fails. Its picture must still be complete on disk once
  // the error arrives, and no file may have been claimed for the unknown page.
  auto unknown = images(doc, {1, 77}, out_dir("unknown"), "png", 10);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "page not found");
  EXPECT_EQ(names_in(test_dir() / "exports" / "unknown"), (std::vector<std::string>{"targets p01.png"}));
  // /proc takes no new folders or files, even from root.
  for (const fs::path& dir : {fs::path("/proc/self/no such folder"), fs::path("/proc/self")}) {
    auto refused = images(doc, {1}, dir, "png", 10);
    ASSERT_FALSE(refused) << dir;
    EXPECT_FALSE(refused.error().empty());
  }
  auto closed = images(999, {1}, out_dir("closed"), "png", 10);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "document is closed");
  // An empty list is a success with a count of 0, not an error.
  auto none = images(doc, {}, out_dir("none"), "png", 10);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);

  const fs::path dir = out_dir("pdf");
  // A folder stands where the PDF should go, so the final rename has to fail, and the folder must
  // survive.
  fs::create_directories(dir / "taken.pdf");
  auto folder = pages(doc, {1}, dir / "taken.pdf");
  ASSERT_FALSE(folder);
  EXPECT_FALSE(folder.error().empty());
  EXPECT_TRUE(fs::is_directory(dir / "taken.pdf"));
  // The path climbs out of the folder `write_file` uses and into `dir`.
  write_file("../exports/pdf/kept.pdf", "old bytes");
  // Uid 1 is valid and 42 is not. The old bytes prove that nothing reaches the target until the
  // whole list has been resolved.
  auto missing_page = pages(doc, {1, 42}, dir / "kept.pdf");
  ASSERT_FALSE(missing_page);
  EXPECT_EQ(missing_page.error(), "page not found");
  EXPECT_EQ(read_file(dir / "kept.pdf"), "old bytes");
  // Unlike the picture export, this one does not create the missing parent folder.
  auto no_folder = pages(doc, {1}, dir / "missing" / "out.pdf");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"kept.pdf", "taken.pdf"})) << "no temporary file is left";
}

TEST_F(Exports, PagesAsPdfKeepTheRequestOrderAndRepeats) {
  std::vector<PageSpec> specs;
  // Each page carries its own word, so the extracted text shows which pages were written and in
  // what order.
  for (int i = 1; i <= 3; ++i) specs.push_back({fmt::format("BT /F1 30 Tf 100 400 Td (Sheet{}) Tj ET", i)});
  const DocId doc = local.open_ok(write_file("order.pdf", pdf_with_pages(specs))).id;
  const fs::path dest = out_dir("order") / "picked.pdf";
  fs::create_directories(dest.parent_path());
  ASSERT_TRUE(pages(doc, {3, 1, 3}, dest));
  auto [status, text] = run_command(fmt::format("pdftotext '{}' -", dest.string()));
  EXPECT_EQ(status, 0);
  // pdftotext ends each page with a form feed, so three of them also prove that the repeated page
  // was written twice.
  EXPECT_EQ(text, "Sheet3\n\n\f" "Sheet1\n\n\f" "Sheet3\n\n\f");
  // An export must not make the document look edited.
  EXPECT_FALSE(local.state(doc)->dirty);
}

TEST_F(Exports, ChosenPagesShareTheirFontOnceAndAreWrittenLikeASave) {
  const std::string source = velmo::pdf::testing::shared_font_pdf(4);
  const fs::path file = write_file("shared-font.pdf", source);
  const DocId doc = local.open_ok(file).id;
  const fs::path dir = out_dir("shared-font");
  fs::create_directories(dir);
  struct Case {
    std::vector<pdf::PageUid> uids;
    std::string words;
  };
  // The second case repeats page 4, which must not bring a second copy of the font either.
  for (const Case& c : std::vector<Case>{{{2, 4}, "Sheet 2\n\fSheet 4\n\f"}, {{4, 1, 4}, "Sheet 4\n\fSheet 1\n\fSheet 4\n\f"}}) {
    const fs::path dest = dir / fmt::format("part {}.pdf", c.uids.size());
    ASSERT_TRUE(pages(doc, c.uids, dest));
    const std::string written = read_file(dest);
    // Pages copied one at a time could each bring the font along, giving two or three programs
    // here.
    EXPECT_EQ(velmo::pdf::testing::font_program_count(written), 1u) << dest;
    EXPECT_EQ(run_command(fmt::format("pdftotext -raw '{}' -", dest.string())).second, c.words);
    if (c.uids.size() == 2) EXPECT_LT(written.size(), source.size()) << "half the pages in less than the whole file";
  }
  const fs::path saved = dir / "saved.pdf";
  ASSERT_TRUE(local.save(doc, saved, true));
  // A renamed temporary file keeps its own mode, so the export has to set the one a normal save
  // gives. The next line ties both to the mode of new documents, as two equally wrong modes would
  // match each other.
  EXPECT_EQ(file_mode(dir / "part 2.pdf"), file_mode(saved));
  EXPECT_EQ(file_mode(saved), velmo::files::new_document_mode());
}

TEST_F(Exports, PngPagePicturesAlwaysCarryAlpha) {
  // A grey page and a coloured one: opaque pixels that a leaner PNG could hold.
  const DocId doc = local.open_ok(write_file("alpha.pdf", pdf_with_pages({{"0.5 g 10 10 200 200 re f"},
                                                                          {"1 0 0 rg 10 10 200 200 re f"}})))
                        .id;
  const fs::path dir = out_dir("alpha");
  ASSERT_TRUE(images(doc, {1, 2}, dir, "png", 20));
  EXPECT_EQ(png_colour_type(dir / "alpha p01.png"), 6);
  EXPECT_EQ(png_colour_type(dir / "alpha p02.png"), 6);
}

TEST_F(Exports, TextOfPagesWithAnEmptyOneBetween) {
  const DocId doc = local.open_ok(write_file("text.pdf", pdf_with_pages({{"BT /F1 20 Tf 72 700 Td (A) Tj ET"},
                                                                        {""},
                                                                        {"BT /F1 20 Tf 72 700 Td (B) Tj ET"}})))
                        .id;
  const fs::path dest = out_dir("text") / "all.txt";
  fs::create_directories(dest.parent_path());
  auto done = local.call<pdf::Done>([&](Reply<pdf::Done> r) { return request::ExportText{doc, dest, std::move(r)}; });
  ASSERT_TRUE(done) << done.error();
  // Form feeds stand between pages and not after the last. The empty page still gives a line end
  // of its own, so later text keeps its page number when the feeds are counted.
  EXPECT_EQ(read_file(dest), std::string("A\n\f\n\fB\n"));
}

// One small character is text wherever it stands: on a page turned any way,
// large or small, and on one whose media box or crop box does not start at 0, 0.
TEST_F(Exports, APageWithOneCharacterIsNeverBlank) {
  std::vector<PageSpec> pages;
  // Both sizes are tried with all four turns. The character sits 40 points from the top right
  // corner of the unturned page, so each turn shows it in another corner.
  for (const auto& [w, h] : {std::pair{595, 842}, std::pair{1684, 2384}})
    for (int turn : {0, 90, 180, 270})
      pages.push_back({fmt::format("BT /F1 4 Tf {} {} Td (x) Tj ET", w - 40, h - 40),
                       fmt::format("/MediaBox [0 0 {} {}] /Rotate {}", w, h, turn)});
  // The text is 100 points inside a media box that starts at 1000, 2000. Measured from 0, 0 it
  // would seem to lie off a page of 595 × 842.
  pages.push_back({"BT /F1 4 Tf 1100 2100 Td (x) Tj ET", "/MediaBox [1000 2000 1595 2842]"});
  pages.push_back({"BT /F1 4 Tf 900 900 Td (x) Tj ET", "/MediaBox [0 0 1000 1000] /CropBox [400 400 995 995]"});
  // The one page that really is empty, turned and cropped as well, so a check that never calls a
  // page blank fails too.
  pages.push_back({"", "/MediaBox [0 0 1000 1000] /CropBox [400 400 995 995] /Rotate 90"});
  const DocId doc = local.open_ok(write_file("one-char.pdf", pdf_with_pages(pages))).id;
  auto blank = local.call<std::vector<pdf::PageUid>>(
      [&](Reply<std::vector<pdf::PageUid>> r) { return request::BlankPages{doc, std::move(r)}; });
  ASSERT_TRUE(blank) << blank.error();
  // Uids count from 1, so the last page's uid equals the number of pages: eight turned ones, two
  // with shifted boxes and the empty one make 11.
  EXPECT_EQ(*blank, (std::vector<pdf::PageUid>{static_cast<pdf::PageUid>(pages.size())}));
}

TEST_F(Exports, PlacedPicturesAndBlankPages) {
  const fs::path scan = write_file("scan page.png", opaque_png(300, 200, 40));
  const fs::path tiny = write_file("tiny.png", opaque_png(10, 200, 40));
  const DocId doc = local.open_ok(write_file("mixed.pdf", pdf_with_pages({{"BT /F1 20 Tf 72 700 Td (   ) Tj ET"},
                                                                         {"0 0 0 rg 10 10 500 500 re f"},
                                                                         {"0.7 g 10 10 60 60 re f"}})))
                        .id;
  // Inserted at 3, after the three existing pages, the images become pages 4 and 5. The doubled
  // braces are how fmt writes a single one.
  edit_ok(local, doc, fmt::format(R"({{"kind":"insertFiles","paths":["{}","{}"],"at":3}})", scan.string(),
                                  tiny.string()));
  const fs::path dir = out_dir("placed");
  auto count = local.call<std::uint64_t>(
      [&](Reply<std::uint64_t> r) { return request::ExtractPictures{doc, dir, std::move(r)}; });
  ASSERT_TRUE(count) << count.error();
  // Two pictures were placed but one is saved: the one 10 pixels wide is passed over. The file
  // name counts pages from 1, and the size shows the picture's own pixels, not those of a rendered
  // page.
  EXPECT_EQ(*count, 1u);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"page 4 picture 1.png"}));
  EXPECT_EQ(png_size(dir / "page 4 picture 1.png"), (std::pair<std::uint32_t, std::uint32_t>{300, 200}));

  auto blank = local.call<std::vector<pdf::PageUid>>(
      [&](Reply<std::vector<pdf::PageUid>> r) { return request::BlankPages{doc, std::move(r)}; });
  ASSERT_TRUE(blank) << blank.error();
  EXPECT_EQ(*blank, (std::vector<pdf::PageUid>{1})) << "spaces only is blank; a faint square over 0.3 % of the page is not";

  const DocId words = local.open_ok(write_file("words.pdf", pages_pdf(2))).id;
  const fs::path none = out_dir("none-placed");
  auto zero = local.call<std::uint64_t>(
      [&](Reply<std::uint64_t> r) { return request::ExtractPictures{words, none, std::move(r)}; });
  ASSERT_TRUE(zero);
  EXPECT_EQ(*zero, 0u);
  // The folder is made even when there is nothing to put into it.
  EXPECT_TRUE(fs::is_directory(none));
}

TEST_F(Exports, AnAttachmentReplacesAFileWholeOrNotAtAll) {
  const DocId doc = local.open_ok(write_file("with-attachment.pdf", pages_pdf(1))).id;
  const fs::path notes = write_file("notes.txt", "the attached notes");
  edit_ok(local, doc, fmt::format(R"({{"kind":"attach","path":"{}"}})", notes.string()));
  const fs::path dir = out_dir("attachment");
  fs::create_directories(dir / "folder.txt");
  write_file("../exports/attachment/kept.txt", "an older file");
  auto save = [&](const fs::path& dest, const std::string& name = "notes.txt") {
    return local.call<pdf::Done>(
        [&](Reply<pdf::Done> r) { return request::SaveAttachment{doc, name, dest, std::move(r)}; });
  };
  // Unlike page pictures, which step aside to a numbered name, an attachment takes the place of
  // the file at its target.
  ASSERT_TRUE(save(dir / "kept.txt"));
  EXPECT_EQ(read_file(dir / "kept.txt"), "the attached notes");
  auto onto_folder = save(dir / "folder.txt");
  ASSERT_FALSE(onto_folder);
  EXPECT_TRUE(fs::is_directory(dir / "folder.txt"));
  // Names are matched with their case, so "NOTES.TXT" does not find "notes.txt", and no empty
  // x.txt may be left behind.
  auto unknown = save(dir / "x.txt", "NOTES.TXT");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "attachment not found");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"folder.txt", "kept.txt"})) << "no temporary file is left";
}

}  // namespace
}  // namespace ostrane::doc
