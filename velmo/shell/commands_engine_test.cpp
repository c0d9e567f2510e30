// The render command through the dispatcher, as the page calls it.
#include <condition_variable>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "velmo/pdf/engine_test_support.h"
#include "velmo/shell/app_state.h"
#include "velmo/shell/dispatcher.h"
#include "velmo/base/shell_test_util.h"

namespace velmo::shell {
namespace {
using namespace velmo::pdf::testing;

// The answers of the calls, in the order they reach the page.
struct Answers {
  // Guards `got`, which the runtime's worker fills while the test's thread waits and reads.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::pair<std::string, platform::Reply>> got;

  // The callback keeps `this`, so the object must stay in place until the last answer is in. Both
  // tests see to that by waiting for the full count before they return.
  platform::Invocation call(std::string label, std::string args) {
    return platform::Invocation{"render", std::move(args), "main", [this, label](platform::Reply reply) {
                                  std::lock_guard lock(mutex);
                                  got.emplace_back(label, std::move(reply));
                                  arrived.notify_all();
                                }};
  }
  // Waits for at least `count`, so a surplus answer does not make it hang; a test that cares about
  // surplus must compare the size itself.
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    arrived.wait(lock, [&] { return got.size() >= count; });
  }
};

struct RenderCommand : ::testing::Test {
  // Members are destroyed in reverse order: the runtime goes before the app it works on, and the
  // app before the folder that holds its settings file. Keep this order when adding members.
  velmo::testing::TempDir folder;
  AppState app{folder / "settings.json", folder.path(), true};
  // One worker, so the answers reach the page in the order the engine gave them.
  Runtime runtime{1};
  CommandEnv env;

  RenderCommand() {
    // The engine belongs to the test support and not to this fixture, so the shared pointer gets a
    // deleter that does nothing.
    app.engine = std::shared_ptr<pdf::EngineHandle>(&engine(), [](pdf::EngineHandle*) {});
    env.runtime = &runtime;
    env.app = &app;
  }
};

// Lines up 500 thumbnail calls and then one sheet call behind a blocked engine. In plain arrival
// order the sheet would be answer 501; it has to be first or second.
TEST_F(RenderCommand, TheSheetOvertakesHundredsOfQueuedThumbnails) {
  const auto doc = open_ok(write_file("overtake.pdf", pdf_with_pages({{"0 g 100 100 300 400 re f"},
                                                                      {"0 g 50 50 200 200 re f"}})));
  // The engine is kept busy, as by a thumbnail being drawn, while the rail
  // asks for its thumbnails and then the sheet asks for its picture.
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  // Must be sent before the first thumbnail. Otherwise the engine could draw thumbnails before the
  // sheet has asked, and the order of the answers would prove nothing.
  ASSERT_TRUE(engine().send(pdf::request::WithEngine{[held](const pdfium::Pdfium&) { held.wait(); }}));
  constexpr int kThumbs = 500;
  Answers answers;
  for (int i = 0; i < kThumbs; ++i) {
    // `i % 2` alternates between the two pages of the file, so the page number is valid for each
    // of the calls.
    auto call = answers.call("thumb", fmt::format(R"({{"doc":{},"page":{},"region":[0.05,0,0,31,40],"kind":"thumb"}})",
                                                  doc, i % 2));
    ASSERT_TRUE(invoke_handler(env, call));
  }
  auto sheet = answers.call("main", fmt::format(R"({{"doc":{},"page":0,"region":[1,0,0,612,792],"kind":"main"}})", doc));
  ASSERT_TRUE(invoke_handler(env, sheet));
  // Let go only after the sheet's call was accepted, so the thumbnails have a head start in the
  // queue and none in the drawing.
  release.set_value();
  answers.wait_for(kThumbs + 1);

  std::lock_guard lock(answers.mutex);
  auto main = std::find_if(answers.got.begin(), answers.got.end(), [](const auto& a) { return a.first == "main"; });
  ASSERT_NE(main, answers.got.end());
  // Only what the engine was already doing may come first.
  EXPECT_LE(main - answers.got.begin(), 1);
  ASSERT_EQ(main->second.kind, platform::Reply::Kind::Bytes) << main->second.body();
  // Two 4-byte sizes come first, then four bytes for each pixel: 8 + 612 * 792 * 4 = 1,938,824
  // bytes for this sheet at scale 1.
  EXPECT_EQ(main->second.body().size(), 8u + 612u * 792u * 4u);
  for (const auto& [label, reply] : answers.got)
    ASSERT_EQ(reply.kind, platform::Reply::Kind::Bytes) << label << ": " << reply.body();
  pdf::close_doc(engine(), static_cast<pdf::DocId>(doc));
}

TEST_F(RenderCommand, EveryCallIsAnsweredOnceWithItsErrorOrPicture) {
  // The page is empty, so its picture is white throughout and the expected bytes can be written
  // out in full.
  const auto doc = open_ok(write_file("answers.pdf", pdf_with_pages({{""}})));
  struct Case {
    std::string args;
    platform::Reply::Kind kind;
    std::string text;
  };
  // The first case asks for 2 by 3 pixels: width 2 and height 3 as little-endian 32-bit numbers,
  // then 2 * 3 * 4 = 24 bytes of 0xff. The others fail at a missing key, at arguments that are no
  // object, at a page that isn't there and at an unknown document.
  const Case cases[] = {
      {fmt::format(R"({{"doc":{},"page":0,"region":[1,0,0,2,3],"kind":"main"}})", doc), platform::Reply::Kind::Bytes,
       std::string("\x02\0\0\0\x03\0\0\0", 8) + std::string(24, '\xff')},
      {fmt::format(R"({{"doc":{},"page":0,"region":[1,0,0,2,3]}})", doc), platform::Reply::Kind::Error,
       "command render missing required key kind"},
      {"[1]", platform::Reply::Kind::Error, "invalid args for command `render`: expected a JSON object"},
      {fmt::format(R"({{"doc":{},"page":5,"region":[1,0,0,2,3],"kind":"thumb"}})", doc), platform::Reply::Kind::Error,
       "page not found"},
      {R"({"doc":999999,"page":0,"region":[1,0,0,2,3],"kind":"detail"})", platform::Reply::Kind::Error,
       "document is closed"},
  };
  Answers answers;
  for (const Case& c : cases) {
    // The arguments serve as the label too, so each answer is found whatever order they come in.
    // This needs the arguments of the cases to differ from each other.
    auto call = answers.call(c.args, c.args);
    ASSERT_TRUE(invoke_handler(env, call));
  }
  answers.wait_for(std::size(cases));
  std::lock_guard lock(answers.mutex);
  // `wait_for` is content with more answers than asked, so this equality is what catches a call
  // answered twice by now.
  ASSERT_EQ(answers.got.size(), std::size(cases));
  for (const Case& c : cases) {
    auto got = std::find_if(answers.got.begin(), answers.got.end(), [&](const auto& a) { return a.first == c.args; });
    ASSERT_NE(got, answers.got.end()) << c.args;
    EXPECT_EQ(got->second.kind, c.kind) << c.args;
    EXPECT_EQ(got->second.body(), c.text) << c.args;
  }
  pdf::close_doc(engine(), static_cast<pdf::DocId>(doc));
}

}  // namespace
}  // namespace velmo::shell
