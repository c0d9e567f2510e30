// The optimise preview and picture shrinking on real documents, with the
// real qpdf.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "ostrane/doc/optimize_preview.h"
#include "ostrane/edit/edit_model_test_support.h"

namespace ostrane::doc {
namespace {

using namespace edit::testing;
using pdf::DocId;
using pdf::EngineResult;
using pdf::Reply;
namespace request = pdf::request;

// A JPEG photo-like picture: a smooth gradient, opaque.
std::string jpeg_picture(std::uint32_t width, std::uint32_t height) {
  // Four bytes a pixel. The width is widened to size_t first, so the product is not worked out in
  // 32 bits.
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(std::size_t{y} * width + x) * 4];
      // Stays in byte range without clamping: at width 800 the last column gives 799 * 255 / 800 =
      // 254.
      p[0] = static_cast<std::uint8_t>(x * 255 / width);
      p[1] = static_cast<std::uint8_t>(y * 255 / height);
      // Unlike the other two, this channel jumps between neighbours: it is 6 at (3, 5) and 1 at
      // (4, 5).
      p[2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
      p[3] = 255;
    }
  auto jpg = velmo::pdf::encode_picture(pixels, width, height, "jpg");
  EXPECT_TRUE(jpg);
  return std::string(jpg->begin(), jpg->end());
}

// The pixel size of every image object, page by page.
std::vector<std::pair<unsigned, unsigned>> picture_sizes(pdf::DocSession& session) {
  const auto& pdf = session.pdf;
  std::vector<std::pair<unsigned, unsigned>> sizes;
  for (int i = 0; i < pdf->FPDF_GetPageCount(session.handle()); ++i) {
    auto page = velmo::pdfium::load_page(pdf, session.handle(), i);
    // Only objects directly on the page are counted, not pictures inside form objects. A page that
    // does not load adds nothing to the list.
    for (int k = 0; page && k < pdf->FPDFPage_CountObjects(page->get()); ++k) {
      FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page->get(), k);
      unsigned w = 0, h = 0;
      if (pdf->FPDFPageObj_GetType(object) == FPDF_PAGEOBJ_IMAGE &&
          pdf->FPDFImageObj_GetImagePixelSize(object, &w, &h))
        sizes.push_back({w, h});
    }
  }
  return sizes;
}

// Gives each test a runtime folder of its own by way of XDG_RUNTIME_DIR. The engine makes its work
// folders there, which lets work_folders_left tell whether a preview cleaned up. The variable
// belongs to the whole process, so TearDown puts it back.
struct Preview : ::testing::Test {
  fs::path runtime = test_dir() / "runtime";
  std::string old_runtime;
  void SetUp() override {
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    if (const char* was = std::getenv("XDG_RUNTIME_DIR")) old_runtime = was;
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  void TearDown() override {
    // A variable that was unset and one that was empty look the same here; both end up unset.
    if (old_runtime.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", old_runtime.c_str(), 1);
  }
  static EngineResult<pdf::SizePreview> preview(LocalEngine& local, DocId doc, bool linearize,
                                                std::optional<pdf::Shrink> shrink) {
    return local.call<pdf::SizePreview>([&](Reply<pdf::SizePreview> r) {
      return request::OptimizePreview{doc, linearize, shrink, std::move(r)};
    });
  }
  std::vector<std::string> work_folders_left() {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(runtime))
      if (entry.path().filename().string().starts_with("ostrane-opt-")) left.push_back(entry.path().string());
    return left;
  }
};

// Takes one document through a preview as opened, one after an unsaved insert and one with
// shrinking, then tries the two refusals: an id with no open document and an engine without qpdf.
TEST_F(Preview, SizesFollowUnsavedEditsAndNoWorkFolderStays) {
  LocalEngine local;
  const DocId doc = local.open_ok(write_file("preview.pdf", pages_pdf(3))).id;
  auto before = preview(local, doc, false, std::nullopt);
  ASSERT_TRUE(before) << before.error();
  EXPECT_GT(before->now, 0u);
  EXPECT_GT(before->smaller, 0u);
  const fs::path photo = write_file("photo.jpg", jpeg_picture(800, 600));
  edit_ok(local, doc, fmt::format(R"({{"kind":"insertFiles","paths":["{}"],"at":0}})", photo.string()));
  auto after = preview(local, doc, true, std::nullopt);
  ASSERT_TRUE(after) << after.error();
  // The photo was inserted but never saved, so only a preview of the working document can grow.
  // The margin of 10,000 bytes is well clear of what another empty page would add.
  EXPECT_GT(after->now, before->now + 10000);
  EXPECT_GT(after->smaller, before->smaller + 10000);
  auto shrunk = preview(local, doc, false, pdf::Shrink{30, 40});
  ASSERT_TRUE(shrunk) << shrunk.error();
  // The run before asked for linearising and this one does not, but `now` is the size before qpdf
  // and must not depend on that, nor on shrinking.
  EXPECT_EQ(shrunk->now, after->now);
  EXPECT_LT(shrunk->smaller, after->smaller);
  EXPECT_EQ(picture_sizes(local.session(doc)), (std::vector<std::pair<unsigned, unsigned>>{{800, 600}}))
      << "the preview shrinks a copy, never the document";
  // The insert can still be undone after the previews, so they have not cleared the history.
  EXPECT_TRUE(local.state(doc)->canUndo);
  EXPECT_TRUE(work_folders_left().empty());

  auto closed = preview(local, 999, false, std::nullopt);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "document is closed");
  // With no qpdf path the preview is refused before a work folder is made, so the last check
  // covers that way out as well.
  LocalEngine without_qpdf(std::nullopt);
  const DocId other = without_qpdf.open_ok(write_file("no-qpdf.pdf", pages_pdf(1))).id;
  auto missing = preview(without_qpdf, other, false, std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "qpdf is missing from this install");
  EXPECT_TRUE(work_folders_left().empty());
}

// qpdf behind a script that notes the file it reads, where its output goes,
// that folder's mode and the arguments it was given.
fs::path noting_qpdf(const fs::path& notes) {
  // The script takes its arguments from standard input, one on each line, keeps them in a file and
  // hands that file to the real qpdf with @. It relies on the last two lines being the input and
  // then the output.
  const fs::path script = test_dir() / "noting-qpdf.sh";
  // The stream is a temporary, so the script is closed and complete before its permissions are set
  // and anything runs it.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "cat > '" << notes.string() << ".args'\n"
                        << "tail -n 2 '" << notes.string() << ".args' | head -n 1 > '" << notes.string() << ".input'\n"
                        << "output=$(tail -n 1 '" << notes.string() << ".args')\n"
                        << "stat -c '%a %U' \"$(dirname \"$output\")\" > '" << notes.string() << ".folder'\n"
                        << "dirname \"$output\" >> '" << notes.string() << ".folder'\n"
                        << "exec /usr/bin/qpdf @'" << notes.string() << ".args'\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// As opened, qpdf reads the locked file itself; after an edit, PDFium's copy
// in the work folder. Either way it writes into that private folder and gets
// the password.
TEST_F(Preview, WorksInAPrivateFolderAndGivesQpdfThePassword) {
  const fs::path notes = test_dir() / "qpdf-notes";
  LocalEngine local(noting_qpdf(notes));
  const fs::path plain = write_file("plain-for-lock.pdf", pages_pdf(2));
  const fs::path locked = files_dir() / "locked-preview.pdf";
  auto [made, made_out] = run_command(fmt::format("qpdf --encrypt open-me owner 256 -- '{}' '{}' 2>&1",
                                                  plain.string(), locked.string()));
  ASSERT_EQ(made, 0) << made_out;
  const DocId doc = local.open_ok(locked, "open-me").id;
  // Only the start of the folder's name: the process id is followed by "-" and more, which the
  // input check below takes into account.
  const fs::path work = runtime / fmt::format("ostrane-opt-{}", ::getpid());
  // The order cannot be turned round: once edited, the document no longer counts as the file it
  // was opened from.
  for (bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "edited" : "as opened");
    if (edited) edit_ok(local, doc, R"({"kind":"rotate","uids":[1],"quarterTurns":1})");
    auto sizes = preview(local, doc, false, std::nullopt);
    ASSERT_TRUE(sizes) << sizes.error();
    const std::string folder = read_file(notes.string() + ".folder");
    // The script notes the mode first and the owner after it, so "700 " at the start means that
    // only the owner can enter the folder.
    EXPECT_TRUE(folder.starts_with("700 ")) << folder;
    EXPECT_NE(folder.find(work.string()), std::string::npos) << folder;
    const std::string input = read_file(notes.string() + ".input");
    // As opened, the input is the locked file itself; after the rotation it must lie in the work
    // folder.
    EXPECT_TRUE(input.starts_with(edited ? work.string() + "-" : locked.string())) << input;
    // Checked in both rounds, so the password goes along with PDFium's copy as well as with the
    // original file.
    EXPECT_NE(read_file(notes.string() + ".args").find("--password=open-me"), std::string::npos);
    EXPECT_TRUE(work_folders_left().empty());
  }
  EXPECT_TRUE(work_folders_left().empty());

  (void)preview(local, doc, false, pdf::Shrink{0, 0});
  EXPECT_TRUE(work_folders_left().empty()) << "also after a preview that fails or shrinks";
}

// The size of `in` after qpdf with the options of saving with compression.
std::uint64_t compressed_size(const fs::path& in, bool linearize) {
  // Each call uses the same output name, so the size is read before the next call writes over it.
  const fs::path out = files_dir() / "expected-smaller.pdf";
  auto [code, text] = run_command(fmt::format(
      "qpdf --object-streams=generate --compress-streams=y --recompress-flate --compression-level=9 "
      "--remove-unreferenced-resources=yes {} '{}' '{}' 2>&1; echo $?",
      linearize ? "--linearize" : "", in.string(), out.string()));
  // The command ends in echo, so its own exit code says nothing about qpdf; qpdf's status is the
  // last line of the text. 0 is success and 3 is success with warnings.
  EXPECT_TRUE(text.ends_with("0\n") || text.ends_with("3\n")) << text;
  return fs::file_size(out);
}

// What the preview must answer, found the long way: the working document as
// PDFium writes it now, and that file's compressed size.
SizePair expected_sizes(LocalEngine& local, DocId doc, bool linearize) {
  // Saved straight through the session, without a preview request, so the expected size does not
  // come from the code under test.
  auto bytes = velmo::pdfium::save_document(local.session(doc).pdf, local.session(doc).handle());
  EXPECT_TRUE(bytes);
  // EXPECT_TRUE records the failure but carries on, so the empty result is returned here before it
  // could be dereferenced.
  if (!bytes) return {};
  return {bytes->size(), compressed_size(write_file("expected-now.pdf", *bytes), linearize)};
}

// A file qpdf packed into object streams: PDFium writes it out quite
// differently from the file's own bytes, so the two sizes now differ.
fs::path packed_pdf(const std::string& name) {
  // The loose file serves only as qpdf's input; the suffix keeps it from being the packed file's
  // own path.
  const fs::path loose = write_file(name + "-loose.pdf", pages_pdf(3));
  const fs::path packed = files_dir() / (name + ".pdf");
  auto [made, made_out] = run_command(
      fmt::format("qpdf --object-streams=generate '{}' '{}' 2>&1", loose.string(), packed.string()));
  EXPECT_EQ(made, 0) << made_out;
  return packed;
}

// The size now is always PDFium's; qpdf reads the file itself while the
// document is as opened (or only chose what a save applies), else PDFium's
// copy. Either way its result is qpdf's on what it read.
TEST_F(Preview, UnchangedAndEditedDocumentsGiveTheSizesOfTheirWorkingState) {
  const fs::path packed = packed_pdf("packed");
  const fs::path notes = test_dir() / "qpdf-notes";
  LocalEngine local(noting_qpdf(notes));
  const DocId doc = local.open_ok(packed).id;
  const fs::path photo = write_file("edit-photo.jpg", jpeg_picture(400, 300));
  // Applied one after another to the same document, so the last round has the rotation and the
  // optimise setting as well as the photo. The first two rounds leave the pages as they were read;
  // the last two do not.
  const std::string edits[] = {
      "",  // as opened
      R"({"kind":"setOptimize","optimize":[true]})",
      R"({"kind":"rotate","uids":[1],"quarterTurns":1})",
      fmt::format(R"({{"kind":"insertFiles","paths":["{}"],"at":1}})", photo.string()),
  };
  // Starting at zero lets the first round pass with any real size.
  std::uint64_t previous_now = 0;
  for (const std::string& edit : edits) {
    if (!edit.empty()) edit_ok(local, doc, edit);
    // Choosing to optimise only sets what a save will do, so the document still counts as opened
    // and qpdf should read its file.
    const bool as_opened = edit.empty() || edit.find("setOptimize") != std::string::npos;
    for (bool linearize : {false, true}) {
      SCOPED_TRACE(edit + (linearize ? " linearized" : ""));
      auto sizes = preview(local, doc, linearize, std::nullopt);
      ASSERT_TRUE(sizes) << sizes.error();
      const SizePair working = expected_sizes(local, doc, linearize);
      EXPECT_EQ(sizes->now, working.first);
      EXPECT_NE(sizes->now, fs::file_size(packed)) << "PDFium's size, not the file's";
      const std::string input = read_file(notes.string() + ".input");
      EXPECT_EQ(input.starts_with(packed.string()), as_opened) << input;
      // What qpdf read decides the expected result: the packed file itself while as opened,
      // PDFium's copy after an edit.
      EXPECT_EQ(sizes->smaller, as_opened ? compressed_size(packed, linearize) : working.second);
    }
    // This round leaves PDFium's output as it was, so its size equals the one before and the
    // inequality below would not hold.
    if (edit.find("setOptimize") != std::string::npos) continue;
    auto sizes = preview(local, doc, false, std::nullopt);
    ASSERT_TRUE(sizes);
    EXPECT_NE(sizes->now, previous_now) << "each edit changes the size now: " << edit;
    previous_now = sizes->now;
  }
  EXPECT_TRUE(work_folders_left().empty());
}

// The file read at opening stops counting as the document once anything
// else lies at its path, or it was written in place: qpdf reads PDFium's
// copy again. Shrinking always measures PDFium's shrunk copy.
TEST_F(Preview, AFileReplacedOrRewrittenOnDiskIsNotTakenForTheDocument) {
  // One thing that can happen to the file on disk between two previews; the name shows up in
  // failure messages.
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
  };
  const Case cases[] = {
      {"renamed over by the same bytes",
       [](const fs::path& file) {
         // The bytes and the path stay the same, but a different file now lies there, so comparing
         // contents would not notice the change.
         const fs::path other = file.string() + ".other";
         fs::copy_file(file, other, fs::copy_options::overwrite_existing);
         fs::rename(other, file);
       }},
      {"written in place",
       [](const fs::path& file) {
         // Opened for reading and writing, the file is not truncated: eight header bytes are
         // overwritten where they lie, and the length stays the same.
         std::fstream(file, std::ios::in | std::ios::out | std::ios::binary).write("%PDF-1.7", 8);
         // Moves the modification time on by two seconds, so the change shows even when the write
         // falls within the clock step of the old time.
         const auto later = fs::last_write_time(file) + std::chrono::seconds(2);
         fs::last_write_time(file, later);
       }},
      {"removed", [](const fs::path& file) { fs::remove(file); }},
  };
  const fs::path notes = test_dir() / "qpdf-notes";
  // Each run of the script overwrites its notes, so this gives the input of the latest preview
  // only.
  const auto read_from = [&] { return read_file(notes.string() + ".input"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The distance from the start of the array is the case's index, so the files are called
    // replaced-0 to replaced-2 and no case meets a file another one changed.
    const fs::path packed = packed_pdf(fmt::format("replaced-{}", &c - cases));
    LocalEngine local(noting_qpdf(notes));
    const DocId doc = local.open_ok(packed).id;
    auto before = preview(local, doc, false, std::nullopt);
    ASSERT_TRUE(before) << before.error();
    // Makes sure the file was read in place at first; otherwise the check after the change would
    // pass without showing anything.
    EXPECT_TRUE(read_from().starts_with(packed.string())) << read_from();
    c.change(packed);
    auto after = preview(local, doc, false, std::nullopt);
    ASSERT_TRUE(after) << after.error();
    EXPECT_FALSE(read_from().starts_with(packed.string())) << read_from();
    // Worked out from the open document alone, so it can be had even in the case where the file is
    // gone.
    const SizePair expected = expected_sizes(local, doc, false);
    EXPECT_EQ(after->now, expected.first);
    EXPECT_EQ(after->smaller, expected.second);
    // Only the disk changed, not the document, so the size now stays the same whichever way it was
    // counted.
    EXPECT_EQ(after->now, before->now);
  }
  const fs::path packed = packed_pdf("shrunk-unchanged");
  LocalEngine local(noting_qpdf(notes));
  const DocId doc = local.open_ok(packed).id;
  auto shrunk = preview(local, doc, false, pdf::Shrink{30, 40});
  ASSERT_TRUE(shrunk) << shrunk.error();
  EXPECT_FALSE(read_from().starts_with(packed.string())) << read_from();
  // The input was the shrunk copy, yet `now` must be the size of the document with its pictures
  // untouched.
  EXPECT_EQ(shrunk->now, expected_sizes(local, doc, false).first);
  EXPECT_TRUE(work_folders_left().empty());
}

// A qpdf that says it has started, then waits until the test lets it go.
fs::path gated_qpdf(const fs::path& started, const fs::path& release) {
  // Both gates are FIFOs. The echo gets through only once the test has the first one open for
  // reading, and cat waits until a writer has opened the second one and closed it again.
  const fs::path script = test_dir() / "gated-qpdf.sh";
  std::ofstream(script) << "#!/bin/sh\n"
                        << "echo running > '" << started.string() << "'\n"
                        << "cat '" << release.string() << "' > /dev/null\n"
                        << "exec /usr/bin/qpdf \"$@\"\n";
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

// Waits until the FIFO has something to read; false when nothing came
// within a minute (a guard against hanging, not a measure of speed).
bool fifo_spoke(int fd) {
  pollfd poll_fd{fd, POLLIN, 0};
  // poll also returns 1 for a hang-up or an error alone, so POLLIN is checked as well.
  return ::poll(&poll_fd, 1, 60000) == 1 && (poll_fd.revents & POLLIN);
}

// Starts an engine with start_engine instead of LocalEngine and holds qpdf at the gate. While it
// is held, a state request and a thumbnail must be answered and the preview must not be; then qpdf
// is let go and the preview has to finish normally.
TEST_F(Preview, TheEngineServesOtherRequestsWhileQpdfMeasures) {
  const fs::path started = test_dir() / "qpdf-started.fifo";
  const fs::path release = test_dir() / "qpdf-release.fifo";
  ::unlink(started.c_str());
  ::unlink(release.c_str());
  // mkfifo fails on a path that exists, which is why leftovers are unlinked first.
  ASSERT_EQ(::mkfifo(started.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
  auto engine_started = pdf::start_engine({pdfium_folder(), versions_dir(), gated_qpdf(started, release)});
  ASSERT_TRUE(engine_started) << engine_started.error();
  pdf::EngineHandle& engine = **engine_started;
  auto opened = pdf::engine_open(engine, write_file("busy.pdf", pages_pdf(2)), std::nullopt);
  ASSERT_TRUE(opened) << opened.error();

  // Non-blocking, so that the open returns although no writer is there yet. It comes before the
  // request, so the script finds a reader waiting.
  const int started_fd = ::open(started.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(started_fd, 0);
  auto [sender, preview_answer] = velmo::pdf::make_reply_slot<pdf::SizePreview>();
  ASSERT_TRUE(engine.send(request::OptimizePreview{opened->id, false, std::nullopt, std::move(sender)}));
  const bool qpdf_running = fifo_spoke(started_fd);
  ::close(started_fd);

  // While qpdf is held, both lanes answer.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  auto [state_sender, state_answer] = velmo::pdf::make_reply_slot<pdf::DocState>();
  ASSERT_TRUE(engine.send(request::State{opened->id, std::move(state_sender)}));
  auto [thumb_sender, thumb_answer] = velmo::pdf::make_reply_slot<pdf::Bytes>();
  ASSERT_TRUE(engine.send(request::Render{opened->id, opened->pages[1].uid, 120, true,
                                          std::chrono::steady_clock::now(), std::move(thumb_sender)}));
  auto state = state_answer.wait_until(deadline);
  auto thumb = thumb_answer.wait_until(deadline);
  // Waiting until the present moment is only a look: it gives a value just when the answer has
  // already come.
  const bool preview_waited = !preview_answer.wait_until(std::chrono::steady_clock::now()).has_value();

  // The gate is opened before the assertions, since a failing one leaves the test at once and
  // would keep qpdf held. Opening a FIFO for writing blocks until a reader comes, so this is done
  // only when the script is known to run. Closing it unwritten gives cat its end of file.
  if (qpdf_running) {
    const int release_fd = ::open(release.c_str(), O_WRONLY);
    if (release_fd >= 0) ::close(release_fd);
  }
  ASSERT_TRUE(qpdf_running);
  ASSERT_TRUE(state.has_value()) << "the state request waited for qpdf";
  ASSERT_TRUE(*state) << state->error();
  EXPECT_EQ(state->value().pages.size(), 2u);
  ASSERT_TRUE(thumb.has_value()) << "the thumbnail waited for qpdf";
  ASSERT_TRUE(*thumb) << thumb->error();
  EXPECT_FALSE(thumb->value().empty());
  EXPECT_TRUE(preview_waited) << "the preview answered before its qpdf was let go";

  auto sizes = preview_answer.wait();
  ASSERT_TRUE(sizes) << sizes.error();
  EXPECT_GT(sizes->now, 0u);
  EXPECT_GT(sizes->smaller, 0u);
  EXPECT_TRUE(work_folders_left().empty());
}

// Needs no runtime folder of its own, as these tests shrink the open document and ask for no
// preview.
struct Shrinking : ::testing::Test {
  LocalEngine local;
};

TEST_F(Shrinking, PicturesAboveTheResolutionShrinkAndOthersStay) {
  const fs::path big = write_file("big.jpg", jpeg_picture(1600, 1200));
  const fs::path small = write_file("small.jpg", jpeg_picture(100, 80));
  const DocId doc = local.open_ok(write_file("shrink.pdf", pages_pdf(1))).id;
  // Inserted at 1, the pictures follow the existing page: the big one is on pages[1] and the small
  // one on pages[2].
  edit_ok(local, doc, fmt::format(R"({{"kind":"insertFiles","paths":["{}","{}"],"at":1}})", big.string(),
                                  small.string()));
  const auto before = local.state(doc)->pages;
  // At 300 dpi neither picture is above the limit, so the edit is refused instead of adding an
  // undo step that changes nothing.
  auto none = send_edit(local, doc, R"({"kind":"shrinkImages","shrink":{"dpi":300,"quality":70}})");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no pictures are above that resolution");
  EXPECT_EQ(local.state(doc)->pages, before);
  const auto& snapshots = local.session(doc).snapshots;
  // Every slot is looked at, so no earlier edit may be holding a snapshot at this point either.
  for (std::size_t i = 0; i < snapshots.size(); ++i)
    EXPECT_TRUE(std::holds_alternative<velmo::pdf::SnapshotList::Released>(snapshots.slot(i))) << "the unused snapshot goes";

  auto state = edit_ok(local, doc, R"({"kind":"shrinkImages","shrink":{"dpi":100,"quality":70}})");
  EXPECT_EQ(state.undoLabel, "Make pictures smaller");
  // The first page has no picture, but its revision changes too, because shrinking marks all pages
  // as changed.
  for (std::size_t i = 0; i < state.pages.size(); ++i) EXPECT_NE(state.pages[i].rev, before[i].rev) << i;
  const auto sizes = picture_sizes(local.session(doc));
  ASSERT_EQ(sizes.size(), 2u);
  // The big picture stood on an A4-fitted page at about 137 dpi.
  const float shown_inches = state.pages[1].w / 72;
  // Page widths are in points, 72 to the inch: 595 points are about 8.26 inches, which at 100 dpi
  // allows 826 pixels, and one more for rounding.
  EXPECT_LE(sizes[0].first, std::lround(shown_inches * 100) + 1);
  EXPECT_LT(sizes[0].first, 1600u);
  EXPECT_EQ(sizes[1], (std::pair<unsigned, unsigned>{100, 80}));
  EXPECT_TRUE(local.session(doc).save.content_rewritten) << "the next save drops the old pictures";

  // The pixels given up in shrinking cannot be worked out from the smaller picture, so getting
  // 1600 by 1200 back shows that the earlier document was restored.
  state = edit_ok(local, doc, R"({"kind":"undo"})");
  EXPECT_EQ(picture_sizes(local.session(doc))[0], (std::pair<unsigned, unsigned>{1600, 1200}));
  state = edit_ok(local, doc, R"({"kind":"redo"})");
  EXPECT_LT(picture_sizes(local.session(doc))[0].first, 1600u);
}

}  // namespace
}  // namespace ostrane::doc
