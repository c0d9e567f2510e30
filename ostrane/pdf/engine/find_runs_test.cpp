// The find bar's runs served by the engine one after another: searching
// children kept from one run serve the next, and every answer is the one a
// single process gives for the document as it stands, unsaved edits included.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ostrane/edit/edit_model_test_support.h"
#include "ostrane/text/find_text.h"
#include "velmo/base/json/write.h"

namespace ostrane::pdf {
namespace {

using namespace ostrane::edit::testing;

constexpr std::uint32_t kRun = 16;

// Page i says "Sheet i DOOR"; every third page has two more hits, one of
// them over a line break, and every fifth is turned a quarter.
std::string sheets_pdf(int pages) {
  std::vector<PageSpec> specs;
  for (int i = 0; i < pages; ++i) {
    std::string content = fmt::format("BT /F1 20 Tf 72 700 Td (Sheet {} DOOR) Tj", i);
    if (i % 3 == 0) content += " 0 -40 Td (door LINE) Tj 0 -40 Td (A4 door) Tj";
    content += " ET";
    specs.push_back({content, i % 5 == 0 ? "/MediaBox [0 0 612 792] /Rotate 90" : "/MediaBox [0 0 612 792]"});
  }
  return pdf_with_pages(specs);
}

struct FindRuns : ::testing::Test {
  LocalEngine local;

  // The session as the test looks at it, without counting a job on it, so
  // that kept children stay kept.
  DocSession& session(DocId doc) { return *local.engine.docs.at(doc); }

  std::size_t kept_children(DocId doc) { return child_pids(doc).size(); }

  std::vector<pid_t> child_pids(DocId doc) {
    std::vector<pid_t> pids;
    if (const auto& workers = session(doc).search_workers)
      for (const auto& child : workers->children) pids.push_back(child.pid());
    return pids;
  }

  std::string find_request(DocId doc, const std::string& query, std::uint32_t from) {
    auto reply = local.call<std::string>([&](Reply<std::string> r) {
      return request::FindText{doc, query, false, false, from, kRun, std::move(r)};
    });
    EXPECT_TRUE(reply) << (reply ? "" : reply.error());
    return reply ? *reply : std::string();
  }

  // The same run searched by this process alone.
  std::string found_here(DocId doc, const std::string& query, std::uint32_t from) {
    DocSession& s = session(doc);
    std::vector<std::uint32_t> uids;
    for (const PageInfo& page : s.pages) uids.push_back(page.uid);
    auto found = text::find_text_hits(s.pdf, s.handle(), uids, {query, false, false, from, kRun}, 1);
    EXPECT_TRUE(found) << (found ? "" : found.error());
    return found ? velmo::json::write_json(text::find_result_json(*found)) : std::string();
  }

  void expect_run_as_found_here(DocId doc, const std::string& query, std::uint32_t from) {
    const std::string served = find_request(doc, query, from);
    EXPECT_EQ(served, found_here(doc, query, from)) << query << " from " << from;
    EXPECT_NE(served.find("\"uid\""), std::string::npos) << "the run has hits: " << query << " from " << from;
  }
};

// With one core there is nothing to split and no child is kept.
std::size_t children_a_run_keeps() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4) - 1;
}

TEST_F(FindRuns, KeptChildrenFindWhatOneProcessFindsAfterEdits) {
  const DocId doc = local.open_ok(write_file("find-runs.pdf", sheets_pdf(70))).id;
  edit_ok(local, doc, R"({"kind":"delete","uids":[1,5,20]})");
  edit_ok(local, doc, R"({"kind":"rotate","uids":[8,30],"quarterTurns":1})");
  for (const std::string query : {"door", "line a4"}) {
    expect_run_as_found_here(doc, query, 0);
    const auto first_children = child_pids(doc);
    EXPECT_EQ(first_children.size(), children_a_run_keeps()) << query;
    expect_run_as_found_here(doc, query, kRun);
    EXPECT_EQ(child_pids(doc), first_children) << "the same children serve the next run: " << query;
    // An edit between two runs: the kept children hold the document as it
    // was, so the next run must not ask them.
    edit_ok(local, doc, R"({"kind":"rotate","uids":[40],"quarterTurns":3})");
    edit_ok(local, doc, R"({"kind":"delete","uids":[2]})");
    expect_run_as_found_here(doc, query, kRun);
    expect_run_as_found_here(doc, query, 2 * kRun);
    edit_ok(local, doc, R"({"kind":"undo"})");
    for (std::uint32_t from = kRun; from < session(doc).pages.size(); from += kRun) {
      const std::string served = find_request(doc, query, from);
      EXPECT_EQ(served, found_here(doc, query, from)) << query << " from " << from << " after undo";
    }
    EXPECT_FALSE(session(doc).search_workers) << "the children go after the last page";
  }
  // The last run ends at the page list's end and says so.
  const std::string last = find_request(doc, "door", 64);
  EXPECT_NE(last.find("\"next\":67,\"total\":67"), std::string::npos) << last;
}

TEST_F(FindRuns, PagesOfAChildThatDiedAreSearchedHere) {
  const DocId doc = local.open_ok(write_file("find-dies.pdf", sheets_pdf(64))).id;
  edit_ok(local, doc, R"({"kind":"delete","uids":[3]})");
  expect_run_as_found_here(doc, "door", 0);
  ASSERT_EQ(kept_children(doc), children_a_run_keeps());
  for (const auto& child : session(doc).search_workers->children) ::kill(child.pid(), SIGKILL);
  expect_run_as_found_here(doc, "door", kRun);
  EXPECT_EQ(kept_children(doc), 0u) << "dead children are let go";
  // The next run starts fresh children in their place.
  expect_run_as_found_here(doc, "door", 2 * kRun);
  EXPECT_EQ(kept_children(doc), children_a_run_keeps());
  // Only some of them dying: the rest still serve.
  if (kept_children(doc) > 1) ::kill(session(doc).search_workers->children.front().pid(), SIGKILL);
  expect_run_as_found_here(doc, "door", 3 * kRun);
}

}  // namespace
}  // namespace ostrane::pdf
