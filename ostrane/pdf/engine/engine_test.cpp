/*
 * Tests the engine through its requests: opening, state and history, rendering of whole pages and
 * parts, containment of faults, lanes and repair. Most tests send a request through a LocalEngine
 * and check the reply, reaching into its session or wanted pages where a state has to be set up by
 * hand; the lane test alone starts a thread with start_engine. The PDFs are written on the spot
 * from small specs. Drawing tests measure the engine's bitmaps against poppler's or against the
 * engine's own whole-page render, so pdftoppm and qpdf must be installed.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "ostrane/pdf/engine/engine_test_support.h"
#include "ostrane/pdf/engine/render_page.h"
#include "ostrane/shell/install_folders.h"
#include "velmo/base/json/write.h"

namespace ostrane::pdf::testing {
namespace {

using namespace std::chrono_literals;

TEST(EngineOpen, IdsStartAtOneAndAreNeverReused) {
  LocalEngine e;
  const fs::path file = write_file("three.pdf", pages_pdf(3));
  EXPECT_EQ(e.open_ok(file).id, 1u);
  EXPECT_EQ(e.open_ok(file).id, 2u);
  // Document 2 stays open while 1 goes, so the next open shows that the freed number is not handed
  // out again.
  e.close(1);
  EXPECT_EQ(e.open_ok(file).id, 3u);
  EXPECT_EQ(e.state(1).error(), "document is closed");
  e.close(1);  // not open: ignored
  EXPECT_TRUE(e.state(2));
}

TEST(EngineOpen, AFreshDocumentStateHasItsMembersInOrder) {
  LocalEngine e;
  // The first page takes the default size of 612 x 792. The second is turned by 90 degrees, so its
  // 595.5 x 842 must be reported as 842 wide and 595.5 high.
  const fs::path file = write_file("two.pdf", pdf_with_pages({{}, {.extra = "/MediaBox [0 0 595.5 842] /Rotate 90"}}));
  const DocState state = e.open_ok(file);
  std::string json = doc_state_json(state);
  // The open time differs from run to run. It is formatted by the same JSON writer as the state,
  // so that the exact text can be found and replaced by 0 before the comparison.
  const std::string open_ms = fmt::format("\"openMs\":{},", velmo::json::write_json(nlohmann::json(state.openMs)));
  ASSERT_NE(json.find(open_ms), std::string::npos) << json;
  json.replace(json.find(open_ms), open_ms.size(), "\"openMs\":0,");
  EXPECT_EQ(json, fmt::format(R"({{"id":1,"path":"{}","name":"two.pdf","pages":[{{"uid":1,"rev":0,"w":612,"h":792}},)"
                              R"({{"uid":2,"rev":0,"w":842,"h":595.5}}],"dirty":false,"canUndo":false,)"
                              R"("canRedo":false,"undoLabel":null,"redoLabel":null,"openMs":0,"untitled":false,)"
                              R"("encrypted":false,"security":{{"kind":"keep"}},"optimize":null,"redacted":false,)"
                              R"("redaction":null,"steps":[],"future":[]}})",
                              file.string()));
  EXPECT_GE(state.openMs, 0);
}

// Undo and redo as the edit model moves entries between the two lists.
void undo(DocHistory& history) {
  // The back of each list is the entry next in turn, so undoing several steps leaves the earliest
  // one at the back of `redo`. The undo list must not be empty, as back() on an empty vector is
  // undefined.
  history.redo.push_back(std::move(history.undo.back()));
  history.undo.pop_back();
}
void redo(DocHistory& history) {
  // The mirror of undo: the redo list must hold an entry.
  history.undo.push_back(std::move(history.redo.back()));
  history.redo.pop_back();
}

TEST(EngineState, HistoryLabelsAndTheDirtyRule) {
  LocalEngine e;
  const fs::path file = write_file("history.pdf", pages_pdf(1));
  const DocId id = e.open_ok(file).id;
  DocSession& session = e.session(id);
  // Both operations of an entry are no-ops, because only the labels and the position in the
  // history matter to this test.
  auto step = [&](std::string label) { session.history.push(DocHistoryEntry{std::move(label), no_op(), no_op()}); };
  step("Rotate");
  DocState state = *e.state(id);
  EXPECT_TRUE(state.dirty);
  EXPECT_EQ(state.undoLabel, "Rotate");
  // Back at the position the file was opened in, so the document counts as unchanged although a
  // redo is on offer.
  undo(session.history);
  state = *e.state(id);
  EXPECT_FALSE(state.dirty);
  EXPECT_EQ(state.redoLabel, "Rotate");
  EXPECT_EQ(state.future, std::vector<std::string>{"Rotate"});

  redo(session.history);
  step("Crop");
  ASSERT_TRUE(e.save(id));  // saved after two steps
  // One step applied against two at the save: being behind the saved position is as dirty as being
  // ahead of it.
  undo(session.history);
  EXPECT_TRUE(e.state(id)->dirty);
  redo(session.history);
  EXPECT_FALSE(e.state(id)->dirty);
  // Undoing Crop and then Rotate stores them as Crop, Rotate; the state lists them from the back,
  // which gives Rotate, Crop.
  undo(session.history);
  undo(session.history);
  EXPECT_EQ(e.state(id)->future, (std::vector<std::string>{"Rotate", "Crop"}));  // the next redo first
  step("Delete page");  // the saved state can no longer be reached
  EXPECT_TRUE(e.state(id)->dirty);
  EXPECT_EQ(e.state(id)->future, std::vector<std::string>{});
  // No steps are applied now, as when the file was opened, but the save was made after two steps,
  // so the document stays dirty.
  undo(session.history);
  EXPECT_TRUE(e.state(id)->dirty);
  EXPECT_EQ(e.state(id)->steps, std::vector<std::string>{});
  session.untitled = true;  // made, not opened: dirty with any history
  redo(session.history);
  EXPECT_EQ(e.state(id)->steps, (std::vector<std::string>{"Delete page"}));
  EXPECT_TRUE(e.state(id)->dirty);
}

TEST(EngineOpen, PasswordsAndUnreadableFilesGiveTheirTexts) {
  LocalEngine e;
  const fs::path plain = write_file("plain.pdf", pages_pdf(1));
  const fs::path locked = files_dir() / "locked.pdf";
  // Encrypted with the user password "user" and the owner password "owner", under a 256-bit key.
  ASSERT_EQ(run_command(fmt::format("qpdf --encrypt user owner 256 -- '{}' '{}'", plain.string(), locked.string())).first,
            0);
  // Repeated on purpose: a refused open must give the same answer however often it is tried.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(e.open(locked, "wrong").error(), "password");
  EXPECT_EQ(e.open(locked).error(), "password");
  const DocState opened = e.open_ok(locked, "user");
  EXPECT_EQ(opened.id, 1u);  // the refused opens used no id
  EXPECT_TRUE(opened.encrypted);
  EXPECT_EQ(e.open_ok(plain).id, 2u);

  EXPECT_EQ(e.open(files_dir() / "missing.pdf").error(), "could not read file: No such file or directory");
  // rfind with position 0 can match only at the start, so comparing it with 0 is a prefix test.
  // The system's part of the message is left open here.
  EXPECT_EQ(e.open(files_dir()).error().rfind("could not read file: ", 0), 0u);
  const fs::path fifo = files_dir() / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(e.open(fifo).error().rfind("could not read file: ", 0), 0u);  // refused, never waited on

  const std::string whole = pages_pdf(4);
  std::string noise(5000, '\0');
  // Noise made by a formula, so each run sees the same bytes: index 1 gives 7919 % 251 = 138.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) % 251);
  // These files can be read but hold no usable document. Their error must therefore neither start
  // with the text for an unreadable file nor mention a password, which would make the user look
  // for one.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"noise.pdf", noise},
           {"empty.pdf", ""},
           {"tenth.pdf", whole.substr(0, whole.size() / 10)},
           {"most.pdf", whole.substr(0, whole.size() * 6 / 10)}}) {  // short of its trailer: only a repair reads it
    auto refused = e.open(write_file(name, bytes));
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().find("Password"), std::string::npos) << name;
    EXPECT_NE(refused.error().rfind("could not read file", 0), 0u) << name;
  }
}

TEST(EngineRender, SizesFollowTheClampAndTheTallPageLimit) {
  // Widths below 16 are raised to 16, and the height follows the page's shape: 16 * 792 / 612 =
  // 20.7, rounded to 21.
  EXPECT_EQ(render_size(612, 792, 10), std::make_pair(16u, 21u));
  EXPECT_EQ(render_size(612, 792, 0), std::make_pair(16u, 21u));
  EXPECT_EQ(render_size(792, 612, 100000), std::make_pair(8000u, 6182u));
  // At the widest, 8000, this page would be 10353 high. The height is held to 8000 instead and the
  // width shrinks with it: 8000 * 612 / 792 = 6181.8, so 6182.
  EXPECT_EQ(render_size(612, 792, 100000), std::make_pair(6182u, 8000u));
  // 1000 wide would make 20000 high, so the height stops at 8000 and the width becomes 8000 * 100
  // / 2000 = 400.
  EXPECT_EQ(render_size(100, 2000, 1000), std::make_pair(400u, 8000u));
  EXPECT_EQ(render_size(200, 100, 301), std::make_pair(301u, 151u));  // 150.5 rounds away from zero

  LocalEngine e;
  const DocState doc = e.open_ok(write_file("tall.pdf", pdf_with_pages({{.extra = "/MediaBox [0 0 100 2000]"}, {}})));
  auto tall = e.render(doc.id, 1, 1000);
  ASSERT_TRUE(tall) << tall.error();
  EXPECT_EQ(u32_at(*tall, 0), 400u);
  EXPECT_EQ(u32_at(*tall, 4), 8000u);
  // A reply is two 32-bit numbers, width and height, followed by four bytes a pixel without row
  // padding: 8 + 400 * 8000 * 4 = 12800008 bytes.
  ASSERT_EQ(tall->size(), 8 + 400u * 8000 * 4);
  // Alpha is the fourth byte of each pixel, so the first one is at 8 + 3 = 11. A page must come
  // back fully opaque, its empty areas included.
  for (std::size_t i = 8 + 3; i < tall->size(); i += 4) ASSERT_EQ((*tall)[i], 255) << "alpha at " << i;
  auto small = e.render(doc.id, 2, 10);
  ASSERT_TRUE(small);
  EXPECT_EQ(u32_at(*small, 0), 16u);
  EXPECT_EQ(e.render(doc.id, 99, 100).error(), "page not found");
  e.close(doc.id);
  EXPECT_EQ(e.render(doc.id, 1, 100).error(), "document is closed");
}

// The page as poppler draws it at the same size, as RGB rows.
// The page as poppler draws it at `dpi`, as RGB rows, with its size.
struct Picture {
  std::uint32_t w = 0, h = 0;
  // Three bytes a pixel, with neither a size header nor alpha, unlike the engine's bitmaps;
  // comparisons have to index the two differently.
  std::vector<std::uint8_t> rgb;
};
// `crop` is pdftoppm's own cut of the page, such as "-x 10 -y 20 -W 30 -H 40".
Picture pdftoppm_rgb(const fs::path& file, int page, double dpi, const std::string& crop = "") {
  // The name depends on the page number alone, so a later call for the same page number overwrites
  // the file. That does no harm, as the picture is read into memory before returning.
  const fs::path out = files_dir() / fmt::format("ppm-{}", page);
  // With -cropbox poppler draws the crop box, as the engine does, and -singlefile keeps it from
  // adding a page number to the output name.
  auto [status, _] = run_command(fmt::format("pdftoppm -cropbox -f {0} -l {0} -r {1} {4} -singlefile '{2}' '{3}'", page,
                                             dpi, file.string(), out.string(), crop));
  EXPECT_EQ(status, 0);
  const std::string ppm = read_file(out.string() + ".ppm");
  // "P6\n<w> <h>\n255\n" then the pixels.
  Picture picture;
  // stoul counts from the start of the substring it is given, so each offset is added to where
  // that substring began. For "P6\n200 200\n255\n" the width ends at 3 + 3 = 6, the height takes 4
  // more characters with its space, and 5 more reach the pixels at 15.
  std::size_t pos = 3;
  picture.w = static_cast<std::uint32_t>(std::stoul(ppm.substr(pos), &pos, 10));
  std::size_t at = 3 + pos;
  picture.h = static_cast<std::uint32_t>(std::stoul(ppm.substr(at), &pos, 10));
  at += pos + 5;  // "\n255\n"
  picture.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(at), ppm.end());
  return picture;
}

TEST(EngineRender, TurnedAndOffsetPagesLookAsPopplerDrawsThem) {
  // An L of two bars in the corner of the crop box tells every turn apart.
  const std::string l_shape = "0 0 0 rg 110 220 40 300 re f 110 220 200 40 re f 1 0 0 rg 300 500 60 60 re f";
  // The four pages cover a quarter turn each way, a crop box inside a larger media box, and a half
  // turn with a crop. Their boxes do not start at the origin, so an offset left out would move the
  // L.
  const std::vector<PageSpec> pages = {
      {l_shape, "/MediaBox [100 200 712 992] /Rotate 90"},
      {l_shape, "/MediaBox [100 200 712 992] /Rotate 270"},
      {l_shape, "/MediaBox [0 0 900 1200] /CropBox [100 200 712 992]"},
      {l_shape, "/MediaBox [100 200 712 992] /CropBox [105 210 600 900] /Rotate 180"},
  };
  const fs::path file = write_file("turned.pdf", pdf_with_pages(pages));
  LocalEngine e;
  const DocState doc = e.open_ok(file);
  for (int i = 0; i < 4; ++i) {
    auto bitmap = e.render(doc.id, static_cast<PageUid>(i + 1), 300);
    ASSERT_TRUE(bitmap);
    const std::uint32_t w = u32_at(*bitmap, 0), h = u32_at(*bitmap, 4);
    const DocState state = *e.state(doc.id);
    // The resolution that gives poppler the same width: page 1 is 792 points wide once turned, so
    // 300 pixels mean 72 * 300 / 792 = 27.3 dpi.
    const Picture theirs = pdftoppm_rgb(file, i + 1, 72.0 * w / state.pages[i].w);
    // Rounding may give poppler a row or column more or less.
    ASSERT_LE(std::abs(int(theirs.w) - int(w)), 1) << "page " << i + 1;
    ASSERT_LE(std::abs(int(theirs.h) - int(h)), 1) << "page " << i + 1;
    // Only the area both pictures have is compared. Each keeps its own width for the row stride,
    // since a shared one would shear the picture that differs.
    const std::uint32_t cw = std::min(w, theirs.w), ch = std::min(h, theirs.h);
    double difference = 0;
    for (std::uint32_t y = 0; y < ch; ++y)
      for (std::uint32_t x = 0; x < cw; ++x)
        for (int c = 0; c < 3; ++c)
          difference += std::abs(int((*bitmap)[8 + (std::size_t{y} * w + x) * 4 + c]) -
                                 int(theirs.rgb[(std::size_t{y} * theirs.w + x) * 3 + c]));
    // The mean difference per channel on the 0 to 255 scale. Two renderers smooth edges
    // differently, so a small one is accepted, while a misplaced L should exceed it.
    EXPECT_LT(difference / (double(cw) * ch * 3), 8.0) << "page " << i + 1 << " " << w << "x" << h;
  }
}

TEST(EngineRender, APartOfAPageIsWhatLiesOnThePage) {
  struct Case {
    float pw, ph;
    // The width in pixels the whole page would have; `asked` is a rectangle in the pixels of that
    // page.
    std::uint32_t width;
    PixelRect asked;
    std::optional<PageCut> cut;  // none: refused
  };
  // 10368 / 2592 = 4 pixels a point, so the sheet is 1728 * 4 = 6912 high. A part is cut at the
  // page's edges (10368 - 9000 = 1368 and 6912 - 6500 = 412) and to 8000 a side. The whole page's
  // width is kept between 16 and 65536. A part that starts on the first pixel past an edge, or has
  // no width, is refused.
  const std::vector<Case> cases = {
      // A 36 x 24 in sheet at 400 %: far wider than one whole bitmap may be.
      {2592, 1728, 10368, {1000, 2000, 1024, 768}, PageCut{10368, 6912, {1000, 2000, 1024, 768}}},
      {2592, 1728, 10368, {9000, 6500, 2000, 1000}, PageCut{10368, 6912, {9000, 6500, 1368, 412}}},
      {2592, 1728, 10368, {0, 0, 9000, 100}, PageCut{10368, 6912, {0, 0, 8000, 100}}},
      {612, 792, 100000, {0, 0, 10, 10}, PageCut{65536, 84811, {0, 0, 10, 10}}},
      {612, 792, 5, {0, 0, 64, 64}, PageCut{16, 21, {0, 0, 16, 21}}},
      {2592, 1728, 10368, {10368, 0, 10, 10}, std::nullopt},
      {2592, 1728, 10368, {0, 6912, 10, 10}, std::nullopt},
      {2592, 1728, 10368, {0, 0, 0, 10}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto cut = cut_of_page(c.pw, c.ph, c.width, c.asked);
    const std::string name = fmt::format("{}x{} at {}, [{} {} {} {}]", c.pw, c.ph, c.width, c.asked.x, c.asked.y,
                                         c.asked.w, c.asked.h);
    if (!c.cut) {
      // A refused part has no size to compare, so the loop moves on to the next case.
      EXPECT_EQ(cut.error(), "that part lies outside the page") << name;
      continue;
    }
    ASSERT_TRUE(cut) << name;
    EXPECT_EQ(cut->page_w, c.cut->page_w) << name;
    EXPECT_EQ(cut->page_h, c.cut->page_h) << name;
    EXPECT_EQ(cut->part, c.cut->part) << name;
  }
}

// Mean difference per channel between a part of a render and the same
// rectangle of a picture `pic_w` pixels wide with `step` bytes a pixel.
double mean_difference(const Bytes& part, const std::uint8_t* pic, std::uint32_t pic_w, int step, std::uint32_t x0,
                       std::uint32_t y0) {
  // `part` still carries its 8-byte size header, whereas `pic` must point straight at pixels.
  // Callers skip the header of an engine render themselves and pass 4 as `step`, or 3 for
  // poppler's RGB. The rectangle at x0, y0 must lie wholly inside `pic`, as nothing here checks
  // it.
  const std::uint32_t w = u32_at(part, 0), h = u32_at(part, 4);
  double total = 0;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c)
        total += std::abs(int(part[8 + (std::size_t{y} * w + x) * 4 + c]) -
                          int(pic[(std::size_t{y + y0} * pic_w + x + x0) * step + c]));
  return total / (double(w) * h * 3);
}

TEST(EngineRender, PartsOfAPageMatchTheWholePageAndPoppler) {
  const std::string l_shape = "0 0 0 rg 110 220 40 300 re f 110 220 200 40 re f 1 0 0 rg 300 500 60 60 re f";
  const std::vector<PageSpec> turned = {
      {l_shape, "/MediaBox [100 200 712 992] /Rotate 90"},
      {l_shape, "/MediaBox [0 0 900 1200] /CropBox [100 200 712 992]"},
      {l_shape, "/MediaBox [100 200 712 992] /CropBox [105 210 600 900] /Rotate 180"},
      {l_shape, "/MediaBox [100 200 712 992] /Rotate 270"},
  };
  LocalEngine e;
  const DocState doc = e.open_ok(write_file("parts.pdf", pdf_with_pages(turned)));
  for (PageUid uid = 1; uid <= 4; ++uid) {
    auto whole = e.render(doc.id, uid, 640);
    ASSERT_TRUE(whole);
    // Chosen to fit on each of the four pages, so that it comes back uncut: the quarter-turned
    // ones are the lowest, 640 * 612 / 792 = 495 pixels high, and the part ends at 211 + 250 =
    // 461.
    auto part = e.render_part(doc.id, uid, 640, {37, 211, 300, 250});
    ASSERT_TRUE(part) << part.error();
    ASSERT_EQ(u32_at(*part, 0), 300u);
    ASSERT_EQ(u32_at(*part, 4), 250u);
    // The same renderer drew both pictures, so the limit is far tighter than the one used against
    // poppler.
    EXPECT_LT(mean_difference(*part, whole->data() + 8, u32_at(*whole, 0), 4, 37, 211), 0.5) << "page " << uid;
  }
  // Columns run from 0 to 639, so a part starting at 640 has nothing of the page in it.
  EXPECT_EQ(e.render_part(doc.id, 1, 640, {640, 0, 10, 10}).error(), "that part lies outside the page");
  EXPECT_EQ(e.render_part(doc.id, 9, 640, {0, 0, 10, 10}).error(), "page not found");

  // A 36 x 24 in sheet at 400 % (288 dpi), a part near its far corner, against poppler's cut of the same page.
  std::string strokes = "0.4 w 0 0 0 RG";
  // Short strokes scattered over the sheet by fixed steps, the same in each run: i = 1 goes from
  // 73 89 to 117 93. With so many of them, a shifted or wrongly scaled part shows up in the
  // difference.
  for (int i = 0; i < 400; ++i)
    strokes += fmt::format(" {} {} m {} {} l", 36 + (i * 37) % 2520, 36 + (i * 53) % 1656, 80 + (i * 37) % 2520,
                           40 + (i * 53) % 1656);
  const fs::path sheet = write_file("sheet.pdf", pdf_with_pages({{strokes + " S 1 0 0 rg 2400 60 80 50 re f",
                                                                 "/MediaBox [0 0 2592 1728]"}}));
  const DocState big = e.open_ok(sheet);
  // Ends at 10224 across and 6812 down, inside the 10368 x 6912 page, so nothing is cut off.
  const PixelRect near_corner{9200, 6300, 1024, 512};
  auto part = e.render_part(big.id, 1, 10368, near_corner);
  ASSERT_TRUE(part) << part.error();
  ASSERT_EQ(u32_at(*part, 0), 1024u);
  // 10368 pixels over 36 inches are 288 dpi, so poppler's cut can use the same pixel coordinates.
  const Picture theirs = pdftoppm_rgb(sheet, 1, 288, "-x 9200 -y 6300 -W 1024 -H 512");
  ASSERT_EQ(theirs.w, 1024u);
  ASSERT_EQ(theirs.h, 512u);
  EXPECT_LT(mean_difference(*part, theirs.rgb.data(), theirs.w, 3, 0, 0), 8.0);
  // The red box is there, where poppler puts it.
  const std::size_t red = 8 + (std::size_t{(1728 - 85) * 4 - 6300} * 1024 + (2440 * 4 - 9200)) * 4;
  // The sampled point is 2440, 85 in the page's points, inside the box. PDF counts y upward, so
  // its row is (1728 - 85) * 4 - 6300 = 272, and its column is 2440 * 4 - 9200 = 560.
  EXPECT_GT((*part)[red], 200);
  EXPECT_LT((*part)[red + 1], 60);
}

// A crop box wholly outside the media box leaves the page no area; it is
// drawn all the same, blank, rather than refused.
TEST(EngineRender, APageWhoseCropBoxMissesItsMediaBoxIsStillDrawn) {
  LocalEngine e;
  const DocState doc = e.open_ok(write_file("crop-outside.pdf",
                                            pdf_with_pages({{.extra = "/MediaBox [0 0 200 200] /CropBox [300 300 400 400]"}})));
  auto bitmap = e.render(doc.id, 1, 300);
  ASSERT_TRUE(bitmap) << bitmap.error();
  const std::uint32_t w = u32_at(*bitmap, 0), h = u32_at(*bitmap, 4);
  // The page has no area to derive a shape from, so only a usable size is asked for, not a
  // particular one.
  EXPECT_GE(w, 1u);
  EXPECT_GE(h, 1u);
  ASSERT_EQ(bitmap->size(), 8 + std::size_t{w} * h * 4);
  // White and opaque are both 255, so one check covers the colour bytes and alpha.
  for (std::size_t i = 8; i < bitmap->size(); ++i) ASSERT_EQ((*bitmap)[i], 255) << "byte " << i;
}

// A Difference blend inside a page group that is not isolated takes the
// page's transparent backdrop, as poppler and MuPDF draw it, not white.
TEST(EngineRender, ADifferenceBlendInAPageGroupIsDrawnAsOtherReadersDrawIt) {
  // Objects are numbered by their place in this list, starting at 1, and the references rely on
  // it: 3 is the page, 4 its content and 5 the form that blends.
  const fs::path file = write_file("difference.pdf", pdf_from_objects({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Group << /S /Transparency /I false /CS /DeviceRGB >> "
      "/Resources << /XObject << /Fm1 5 0 R >> >> /Contents 4 0 R >>",
      stream_object("", "/Fm1 Do"),
      stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 200] "
                    "/Resources << /ExtGState << /GS1 << /BM /Difference >> >> >>",
                    "/GS1 gs 1 0 0.5 rg 50 50 100 100 re f"),
  }));
  LocalEngine e;
  const DocState doc = e.open_ok(file);
  auto bitmap = e.render(doc.id, 1, 200);
  ASSERT_TRUE(bitmap) << bitmap.error();
  // At 72 dpi a point is a pixel, which gives the same 200 x 200 picture as the engine's.
  const Picture theirs = pdftoppm_rgb(file, 1, 72);
  ASSERT_EQ(theirs.w, 200u);
  // Pixel indexes, not byte offsets: the centre of the 50 to 150 square, and a spot near the
  // corner that the square does not reach.
  const std::size_t inside = std::size_t{100} * 200 + 100, outside = std::size_t{10} * 200 + 10;
  for (std::size_t at : {inside, outside})
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(int((*bitmap)[8 + at * 4 + c]), int(theirs.rgb[at * 3 + c]), 2) << "pixel " << at << " channel " << c;
  // These tell the two backdrops apart. Over a transparent one the fill keeps its colour 1 0 0.5,
  // while Difference against white would give 0 1 0.5, with no red and full green.
  EXPECT_GT((*bitmap)[8 + inside * 4], 240);     // red
  EXPECT_LT((*bitmap)[8 + inside * 4 + 1], 15);  // no green
  EXPECT_EQ((*bitmap)[8 + inside * 4 + 3], 255);
}

TEST(EngineRender, RendersOfPagesNoLongerWantedAreSkipped) {
  LocalEngine e;
  const DocState doc = e.open_ok(write_file("four.pdf", pages_pdf(4)));
  // The two instants stand on either side of the declaration. A render is skipped only if it was
  // asked for before the declaration and its page is not among those declared.
  const Instant before = std::chrono::steady_clock::now();
  EXPECT_TRUE(e.render(doc.id, 3, 50, false, before));  // nothing declared: rendered
  e.engine.wanted->set(doc.id, false, {1, 2});
  const Instant after = std::chrono::steady_clock::now();
  EXPECT_EQ(e.render(doc.id, 3, 50, false, before).error(), "skipped");
  EXPECT_TRUE(e.render(doc.id, 2, 50, false, before));   // still wanted
  EXPECT_TRUE(e.render(doc.id, 3, 50, false, after));    // asked after the declaration
  EXPECT_TRUE(e.render(doc.id, 3, 50, true, before));    // thumbnails have their own entry
  // An empty list is still a declaration, unlike none at all: it makes thumbnails asked for
  // earlier unwanted, and leaves the entry for full-size renders alone.
  e.engine.wanted->set(doc.id, true, {});
  EXPECT_EQ(e.render(doc.id, 1, 50, true, before).error(), "skipped");
  EXPECT_TRUE(e.render(doc.id, 1, 50, false, after));
}

TEST(EngineFaults, AFaultInOneRequestAnswersItAndLeavesTheOthers) {
  LocalEngine e;
  const DocState a = e.open_ok(write_file("a.pdf", pages_pdf(2)));
  const DocState b = e.open_ok(write_file("b.pdf", pages_pdf(1)));
  // A page whose content PDFium cannot even load.
  e.session(a.id).pages.push_back(PageInfo{.uid = 77, .w = 612, .h = 792, .rev = 0});
  // The session lists page 77 but the file has no such page. Only the refusal is checked, not its
  // text; what counts is that document a's real pages and document b still render.
  auto refused = e.render(a.id, 77, 100);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(e.render(a.id, 1, 100));
  EXPECT_TRUE(e.render(b.id, 1, 100));
  EXPECT_EQ(e.state(b.id)->pages.size(), 1u);
}

// The real engine thread: lane 0 overtakes queued lane-1 work.
TEST(EngineLanes, AForegroundRequestWaitsForAtMostTheBackgroundOneInProgress) {
  auto started = start_engine({pdfium_folder(), versions_dir(), qpdf_program()});
  ASSERT_TRUE(started) << started.error();
  EngineHandle& engine = **started;
  // Pages full of words, so that every count takes the engine a while.
  std::string words = "BT /F1 6 Tf 8 TL 20 780 Td ";
  // Each line holds 14 words, and 90 lines at a leading of 8 run from 780 down to 60, so they stay
  // on the page.
  for (int line = 0; line < 90; ++line) words += "(the quick brown fox jumps over the lazy dog again and again and again) ' ";
  words += "ET";
  auto opened = engine_open(engine, write_file("wordy.pdf", pdf_with_pages(std::vector<PageSpec>(60, {words}))), std::nullopt);
  ASSERT_TRUE(opened) << opened.error();
  std::vector<velmo::pdf::ReplyReceiver<std::uint64_t>> counts;
  for (int i = 0; i < 20; ++i) {
    auto [sender, receiver] = velmo::pdf::make_reply_slot<std::uint64_t>();
    // Sending only queues, so the 20 counts pile up on lane 1 while the engine works on them.
    ASSERT_TRUE(engine.send(request::WordCount{opened->id, std::move(sender)}));
    counts.push_back(std::move(receiver));
  }
  ASSERT_EQ(lane_of(EngineRequest(request::WordCount{})), 1);
  // Answers taken so far; a taken answer is not there to take again. The
  // counts take their turns in order, so any of them may be finished.
  std::vector<std::optional<EngineResult<std::uint64_t>>> answers(counts.size());
  // Polls without blocking: a deadline of now takes an answer that is ready and otherwise returns
  // nothing. Answers are kept because the final loop needs their values.
  auto finished = [&] {
    std::size_t n = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (!answers[i])
        if (auto answer = counts[i].wait_until(std::chrono::steady_clock::now())) answers[i] = std::move(answer);
      n += answers[i].has_value();
    }
    return n;
  };
  const std::size_t before = finished();
  // With no count outstanding there would be no queue to overtake, and the check below would pass
  // without showing anything.
  ASSERT_LT(before, counts.size()) << "the counts were all done before the state was asked";
  auto state = engine.call<DocState>([&](Reply<DocState> r) { return EngineRequest(request::State{opened->id, std::move(r)}); });
  ASSERT_TRUE(state) << state.error();
  const std::size_t after = finished();
  // The state goes on lane 0, which is served first, so it waits for the turn in progress at most,
  // and one turn can finish no more than one count.
  EXPECT_LE(after - before, 1u) << "the state waited behind queued word counts";
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // The generous deadline makes a stalled engine fail the test instead of hanging it.
    if (!answers[i]) answers[i] = counts[i].wait_until(std::chrono::steady_clock::now() + 120s);
    ASSERT_TRUE(answers[i]) << "count " << i;
    const EngineResult<std::uint64_t>& counted = *answers[i];
    ASSERT_TRUE(counted) << counted.error();
    // 60 pages of 90 lines of 14 words are 75600. Each count must reach the full total even though
    // others, and the state request, were served between its turns.
    EXPECT_EQ(*counted, 60u * 90 * 14) << "count " << i;
  }
}

// Out of memory in the middle of a render: that request answers
// "internal error: ...", and the engine, its documents and the next requests
// carry on as before.
TEST(EngineFaults, AnExceptionInsideARequestAnswersOnlyThatRequest) {
  LocalEngine e;
  const DocState big = e.open_ok(write_file("square.pdf", pdf_with_pages({{.extra = "/MediaBox [0 0 800 800]"}})));
  const DocState other = e.open_ok(write_file("other.pdf", pages_pdf(2)));
  // Gives the second document unsaved work, whose survival is checked after the fault.
  e.session(other.id).history.push(DocHistoryEntry{"Rotate", no_op(), no_op()});

  // Room for what is mapped now and a little more, not for an 8000 x 8000 picture.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
  std::size_t mapped = 0;
  {
    std::ifstream status("/proc/self/status");
    // The kernel gives VmSize in kB, after a 7-character label; stoull skips the blanks and stops
    // at the unit.
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) mapped = std::stoull(line.substr(7)) * 1024;
  }
  ASSERT_GT(mapped, 0u);
  rlimit tight = saved;
  // Leaves 96 MiB of room, while an 8000 x 8000 picture at four bytes a pixel needs 256000000
  // bytes, about 244 MiB. Only the soft limit is lowered, because a process may raise that again
  // up to its hard limit.
  tight.rlim_cur = mapped + (96u << 20);
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
  auto refused = e.render(big.id, 1, 8000);
  // Restored before the reply is looked at: a failing ASSERT returns at once and would leave the
  // limit on the whole process, and so on the tests that follow.
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &saved), 0);

  ASSERT_FALSE(refused) << "rendered within the limit";
  // The prefix comes from handle_request, which catches what the render throws and answers through
  // the request's own reply slot.
  EXPECT_EQ(refused.error().rfind("internal error: ", 0), 0u) << refused.error();
  auto again = e.render(big.id, 1, 200);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(u32_at(*again, 0), 200u);
  const DocState after = *e.state(other.id);
  EXPECT_EQ(after.undoLabel, "Rotate");  // the other document's unsaved work is still there
  EXPECT_TRUE(after.dirty);
  EXPECT_TRUE(e.render(other.id, 2, 100));
  // The counter carries on after 1 and 2, so the engine was neither restarted nor left short of an
  // id.
  EXPECT_EQ(e.open_ok(write_file("third.pdf", pages_pdf(1))).id, 3u);
}

EngineResult<DocState> repair(LocalEngine& e, const fs::path& path) {
  return e.call<DocState>([&](Reply<DocState> r) { return request::Repair{path, std::move(r)}; });
}

// Wrong cross-reference offsets, which qpdf rebuilds.
std::string damaged_pdf(std::size_t pages) {
  // A cross-reference entry reads like "0000000015 00000 n", and the search finds the part after
  // the ten-digit offset, so the offset starts 10 bytes earlier. Its replacement is equally long,
  // which keeps everything else in place: only the recorded offsets are wrong.
  std::string bytes = pages_pdf(pages);
  for (std::size_t at = bytes.find(" 00000 n"); at != std::string::npos; at = bytes.find(" 00000 n", at + 1))
    bytes.replace(at - 10, 10, "0000000001");
  return bytes;
}

TEST(EngineRepair, TheTemporaryCopyIsNamedAfterTheIdTheRepairedDocumentTakes) {
  // A qpdf that writes down its arguments (they come on standard input,
  // after "@-") and then runs the real one on them.
  const fs::path args = files_dir() / "qpdf-args.txt";
  // The script exits with 9 unless "@-" is its sole argument, so passing the file names on the
  // command line would fail the repair.
  const fs::path noting = write_file("noting-qpdf", fmt::format("#!/bin/sh\n[ \"$*\" = @- ] || exit 9\ncat > '{0}'\n"
                                                               "exec /usr/bin/qpdf @- < '{0}'\n",
                                                               args.string()));
  // The file has to be executable before the engine can run it as qpdf.
  ASSERT_EQ(::chmod(noting.c_str(), 0755), 0);
  LocalEngine e(noting);
  // After this one document is open but two ids are spent. The repaired document must take 3,
  // which a name built from the number of open documents would miss.
  e.close(e.open_ok(write_file("before.pdf", pages_pdf(1))).id);
  e.open_ok(write_file("before.pdf", pages_pdf(1)));
  // The dot inside the name checks that only the final extension is dropped when "(repaired)" is
  // added.
  const fs::path damaged = write_file("q3.report.pdf", damaged_pdf(2));
  auto repaired = repair(e, damaged);
  ASSERT_TRUE(repaired) << repaired.error();
  EXPECT_EQ(repaired->id, 3u);

  std::vector<std::string> given;
  {
    std::ifstream in(args);
    for (std::string line; std::getline(in, line);) given.push_back(line);
  }
  // The arguments arrive one to a line, the damaged input first and then the output.
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[0], damaged.string());
  EXPECT_EQ(fs::path(given[1]).filename(), fmt::format("{}.pdf", repaired->id));
  EXPECT_FALSE(fs::exists(given[1])) << "the temporary copy is left behind";
  EXPECT_EQ(repaired->path, (files_dir() / "q3.report (repaired).pdf").string());
  // The repaired document has not been saved by the user yet, so it counts as untitled and dirty
  // from the start.
  EXPECT_TRUE(repaired->untitled);
  EXPECT_TRUE(repaired->dirty);
  // damaged_pdf gives the same bytes for the same page count, so a second call serves as the
  // reference for the untouched source.
  EXPECT_EQ(read_file(damaged), damaged_pdf(2));
}

TEST(EngineRepair, WithoutQpdfInTheInstallTheRepairSaysSoAndMakesNothing) {
  // The install's own lookup, with no qpdf beside PDFium and none on PATH.
  const fs::path no_programs = files_dir() / "no-programs";
  // An empty folder stands in for PATH, so a qpdf installed on the machine cannot be found by the
  // lookup.
  fs::create_directories(no_programs);
  const std::optional<fs::path> qpdf = shell::qpdf_path(pdfium_folder(), no_programs.string());
  ASSERT_EQ(qpdf, std::nullopt);
  LocalEngine e(qpdf);
  const fs::path damaged = write_file("lost.pdf", damaged_pdf(1));
  EXPECT_EQ(repair(e, damaged).error(), "qpdf is missing from this install");
  EXPECT_FALSE(fs::exists(files_dir() / "lost (repaired).pdf"));
  EXPECT_EQ(e.open_ok(write_file("next.pdf", pages_pdf(1))).id, 1u);  // the refusal used no id
}

}  // namespace
}  // namespace ostrane::pdf::testing
