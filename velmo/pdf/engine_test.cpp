/*
 * Tests the engine from the caller's side: which thread jobs run on, how requests fail, and how
 * damaged and valid files are handled. Most tests send requests to the engine returned by engine()
 * and wait for the reply. StoppedAndDroppedRequests instead builds bare lanes and plays the reader
 * itself, which lets it drop requests or end the reader at a chosen moment. Tests that open
 * documents write or copy their files first and address them by the id in the open reply.
 */
#include <pthread.h>

#include <future>
#include <thread>

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/engine_test_support.h"
#include "velmo/pdf/render.h"

namespace velmo::pdf {
namespace {
using namespace testing;

// The name is read inside the job, so it is that of the thread serving the request and not of the
// test.
TEST(Engine, JobsRunOnThePdfiumThread) {
  auto name = engine().call<std::string>([](ReplySender<std::string> reply) {
    return EngineRequest(request::WithEngine{[reply = std::move(reply)](const pdfium::Pdfium&) mutable {
      // Linux thread names take at most 16 bytes, the closing zero included.
      char buffer[16] = "";
      pthread_getname_np(pthread_self(), buffer, sizeof buffer);
      send_reply(reply, std::string(buffer) + (std::this_thread::get_id() == std::thread::id{} ? "" : ""));
    }});
  });
  EXPECT_EQ(name.value(), "pdfium");
}

// The first call makes sure an engine has already bound the library, so the second start must fail
// whatever order the tests run in.
TEST(Engine, OnlyOneEnginePerProcess) {
  (void)engine();
  auto second = start_engine({fs::path(TEST_BUILD_DIR) / "pdfium", undo_dir(), {}});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "PDFium not found at " + (fs::path(TEST_BUILD_DIR) / "pdfium" / "libpdfium.so").string() +
                                ": PDFium is already bound in this process");
}

TEST(Engine, StoppedAndDroppedRequests) {
  auto lanes = make_lanes<EngineRequest>();
  // The handle gets copies of the senders while `lanes` keeps its own, so next() waits for a
  // request and does not return empty for lack of senders.
  EngineHandle handle(lanes.lane0, lanes.lane1, std::make_shared<RenderState>());
  // A request that the engine takes and drops without answering.
  std::thread dropper([&] { (void)lanes.receiver.next(); });
  // The request taken by next() dies with the discarded result, and destroying its reply slot is
  // what produces this error.
  EXPECT_EQ(engine_open(handle, "x.pdf", std::nullopt).error(), "engine dropped the request");
  dropper.join();
  // A render answered without a waiting thread learns the same, exactly once.
  auto render_later = [&] {
    // The shared pointer keeps the promise alive after this lambda returns. A second answer would
    // make set_value throw, which is how answering twice would show.
    auto answer = std::make_shared<std::promise<std::string>>();
    render_then(handle, 1, 0, {}, RenderKind::Main, [answer](BytesResult r) { answer->set_value(r.error()); });
    return answer->get_future();
  };
  std::thread second_dropper([&] { (void)lanes.receiver.next(); });
  EXPECT_EQ(render_later().get(), "engine dropped the request");
  second_dropper.join();
  // Requests still queued when the engine ends are dropped too.
  std::thread ender([receiver = std::move(lanes.receiver)]() mutable {
    // The pause gives the outline request below time to be queued; sent after the receiver ended,
    // it would fail with "engine stopped" instead.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  EXPECT_EQ(outline(handle, 1).error(), "engine dropped the request");
  ender.join();
  // And once it has ended nothing can be sent at all.
  EXPECT_EQ(page_words(handle, 1, 0).error(), "engine stopped");
  // Thumbnails travel on lane 1, so this shows that the end of the reader closes both lanes.
  EXPECT_EQ(render(handle, 1, 0, {}, RenderKind::Thumb).error(), "engine stopped");
  EXPECT_EQ(render_later().get(), "engine stopped");
  close_doc(handle, 1);  // a failed send is ignored
}

// The documents have one and two pages, so the page counts tell which record reached which place
// in the pair.
TEST(Engine, JobsSeeTheirDocumentsOrDocumentIsClosed) {
  DocId a = static_cast<DocId>(open_ok(write_file("job-a.pdf", pdf_with_pages({{""}}))));
  DocId b = static_cast<DocId>(open_ok(write_file("job-b.pdf", pdf_with_pages({{""}, {""}}))));
  auto pages_of = [](DocId first, DocId second) {
    return engine().call<std::pair<std::size_t, std::size_t>>(
        [&](ReplySender<std::pair<std::size_t, std::size_t>> reply) {
          return EngineRequest(request::WithTwoDocs{
              first, second, [reply = std::move(reply)](auto docs) mutable {
                if (!docs) return send_reply(reply, std::unexpected(docs.error()));
                send_reply(reply, std::pair{docs->first->pages.size(), docs->second->pages.size()});
              }});
        });
  };
  EXPECT_EQ(pages_of(a, b).value(), (std::pair<std::size_t, std::size_t>{1, 2}));
  // Naming one document twice is allowed and gives the same record in both places.
  EXPECT_EQ(pages_of(b, b).value(), (std::pair<std::size_t, std::size_t>{2, 2}));
  // This id fits the signed range, so it is refused by the map lookup and not by the range check.
  EXPECT_EQ(pages_of(a, 777777).error(), "document is closed");
  close_doc(engine(), a);
  // Closing sends no reply, but both requests use lane 0, so the close is served before this job
  // looks for the document.
  EXPECT_EQ(engine().with_doc<int>(a, [](EngineDoc&) -> EngineResult<int> { return 1; }).error(),
            "document is closed");
}

// Either outcome is accepted for each damaged file, as PDFium can repair some of them; what counts
// is a reply every time and a working engine afterwards.
TEST(Engine, DamagedFilesGiveAnErrorOrOpenRepairedAndTheNextRequestIsServed) {
  std::string good = pdf_with_pages({{"0 g 10 10 100 100 re f BT /F1 12 Tf 72 700 Td (Text) Tj ET"}, {""}});
  std::string broken_xref = good;
  // The replacement is as long as the keyword, so all other bytes keep their positions.
  broken_xref.replace(broken_xref.find("xref"), 4, "xfer");
  std::string wrong_offsets = good;
  for (auto at = wrong_offsets.find("00000 n"); at != std::string::npos; at = wrong_offsets.find("00000 n", at + 1))
    wrong_offsets.replace(at - 10, 10, "0000000001");
  std::string garbage(4096, '\0');
  // A formula gives the same bytes on every run, with values from 0 to 250: byte 1 is 138 and byte
  // 2 is 25.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919) % 251);
  std::pair<const char*, std::string> cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"truncated header", good.substr(0, 12)},
      {"broken xref", broken_xref},
      {"wrong offsets", wrong_offsets},
      {"garbage", garbage},
      {"garbage after a header", "%PDF-1.7\n" + garbage},
      {"empty", ""},
  };
  for (const auto& [name, bytes] : cases) {
    auto opened = engine_open(engine(), write_file(std::string(name) + ".pdf", bytes).string(), std::nullopt);
    if (opened) {
      // Results are ignored for repaired files, since their pages may be unusable; the calls only
      // have to return.
      for (std::uint64_t page = 0; page < opened->pages.size(); ++page) {
        (void)render(engine(), static_cast<DocId>(opened->id), page, {1, 0, 0, 100, 100}, RenderKind::Main);
        (void)page_words(engine(), static_cast<DocId>(opened->id), page);
        (void)page_vectors(engine(), static_cast<DocId>(opened->id), page);
      }
      close_doc(engine(), static_cast<DocId>(opened->id));
    } else {
      EXPECT_FALSE(opened.error().empty()) << name;
      EXPECT_EQ(opened.error().find("Password"), std::string::npos) << name;
    }
    // The engine goes on serving.
    EXPECT_TRUE(engine_open(engine(), write_file("after.pdf", good).string(), std::nullopt)) << name;
  }
}

TEST(Engine, CorpusFilesOpenAndRender) {
  fs::path corpus = fs::path(TEST_SOURCE_DIR) / ".." / "shared" / "corpus" / "pdf20examples";
  // The corpus is optional, so a checkout without it skips the test and does not fail.
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int opened_files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".pdf") continue;
    fs::path copy = test_dir() / ("corpus-" + entry.path().filename().string());
    // Overwriting lets the test run again over copies left by an earlier run.
    fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing);
    auto opened = engine_open(engine(), copy.string(), std::nullopt);
    // A file that does not open ends the whole test, while a page that fails below is noted and
    // the loop goes on.
    ASSERT_TRUE(opened) << copy << ": " << opened.error();
    ++opened_files;
    for (std::uint64_t page = 0; page < opened->pages.size(); ++page) {
      auto image = render(engine(), static_cast<DocId>(opened->id), page, {0.5f, 0, 0, 200, 200}, RenderKind::Main);
      EXPECT_TRUE(image) << copy << " page " << page;
      EXPECT_TRUE(page_words(engine(), static_cast<DocId>(opened->id), page));
    }
    // Only a successful reply is required, so a file with an empty outline passes.
    EXPECT_TRUE(outline(engine(), static_cast<DocId>(opened->id)));
    close_doc(engine(), static_cast<DocId>(opened->id));
  }
  // Catches a corpus folder that exists but holds no PDF, where the loop would otherwise pass
  // without testing anything.
  EXPECT_GT(opened_files, 0);
}

}  // namespace
}  // namespace velmo::pdf
