// Test support for the page-edit tests: a drawing opened on the real engine
// with its markup session, edited through edit_pages, travelled through its
// history, saved through the real save with qpdf and read back with qpdf,
// PDFium and poppler.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "velmo/edit/doc_history_hooks.h"
#include "velmo/edit/edit_pages.h"
#include "velmo/markup/cmd.h"
#include "velmo/markup/commands.h"
#include "velmo/markup/fingerprint.h"
#include "velmo/markup/load_job.h"
#include "velmo/markup/parse/file_records.h"
#include "velmo/pdf/command_output.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/save/markup_storage.h"
#include "velmo/save/save_doc.h"
#include "velmo/save/save_test_support.h"
#include "velmo/base/json/parse.h"

namespace velmo::edit::testing {

using namespace pdf::testing;
using ordered_json = nlohmann::ordered_json;

// A generated drawing opened on the engine with its markup session, as
// opening a drawing in the app does; edits go through edit_pages and the
// history, and the state is read back from the engine and the session.
struct EditTestDrawing {
  std::shared_ptr<markup::SessionMap> shared;
  markup::SessionMap& sessions;
  markup::Units units{};
  std::string author = "Ann Reviewer";
  // The name of the folder the save keeps its earlier versions in.
  std::string versions = "versions";
  fs::path path;
  pdf::DocId id = 0;

  // A drawing of these bytes; `beside` shares its session map, as two
  // drawings open in one window do.
  EditTestDrawing(const std::string& name, const std::string& bytes, const EditTestDrawing* beside = nullptr)
      : shared(beside ? beside->shared : std::make_shared<markup::SessionMap>()), sessions(*shared) {
    path = fresh_dir(name) / (name + ".pdf");
    spit(path, bytes);
    open();
  }
  EditTestDrawing(const EditTestDrawing&) = delete;
  EditTestDrawing& operator=(const EditTestDrawing&) = delete;
  ~EditTestDrawing() {
    if (id) pdf::close_doc(engine(), id);
  }

  // Opens the file on the engine (closing it first when open) and reads its
  // markups into a session.
  void open() {
    if (id) pdf::close_doc(engine(), id);
    id = static_cast<pdf::DocId>(open_ok(path));
    const std::string text = slurp(path);
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    auto uids = engine().with_doc<std::vector<std::uint32_t>>(id, [](pdf::EngineDoc& d) {
      std::vector<std::uint32_t> out;
      for (const pdf::PageEntry& p : d.pages) out.push_back(p.uid);
      return pdf::EngineResult<std::vector<std::uint32_t>>(out);
    });
    ASSERT_TRUE(uids);
    markup::DocSession s = markup::new_doc_session(path.string(), std::nullopt, uids->size());
    s.page_uids = *uids;
    s.file_page_uids = *uids;
    auto contents = markup::read_file_markups(bytes, std::nullopt, uids->size());
    ASSERT_TRUE(contents) << contents.error();
    std::vector<std::vector<std::uint32_t>> own;
    for (const auto& list : contents->own_annots) own.emplace_back(list.begin(), list.end());
    markup::fill_store(s, std::move(*contents), markup::fingerprint_of(bytes));
    ASSERT_TRUE(pdf::engine_request(engine(), id, std::move(own)));
    std::lock_guard lock(sessions.lock);
    sessions.docs.insert_or_assign(id, std::move(s));
  }

  markup::DocSession& session() { return sessions.docs.at(id); }

  EditPagesContext context() { return EditPagesContext{engine(), sessions, author, units, {}}; }

  std::expected<markup::MarkupChange, std::string> edit(std::string_view edit_json) {
    auto value = json::parse_strict(edit_json);
    EXPECT_TRUE(value) << edit_json;
    if (!value) return std::unexpected(std::string("bad json"));
    auto read = read_edit(*value);
    EXPECT_TRUE(read) << edit_json << ": " << (read ? "" : read.error());
    if (!read) return std::unexpected(read.error());
    return edit_pages(context(), id, std::move(*read));
  }

  // The change a step that must succeed answers, as JSON; null when refused.
  ordered_json applied(std::string_view edit_json) {
    auto change = edit(edit_json);
    EXPECT_TRUE(change) << edit_json << ": " << (change ? "" : change.error());
    return change ? ordered_json::parse(markup::markup_change_to_json(*change)) : ordered_json();
  }

  // The undo label the step leaves.
  std::string ok(std::string_view edit_json) {
    const ordered_json change = applied(edit_json);
    return change.is_null() ? "" : change["meta"]["undoLabel"].get<std::string>();
  }

  // The refusal's text, when the edit is refused; empty when it was done.
  std::string refusal(std::string_view edit_json) {
    auto change = edit(edit_json);
    EXPECT_FALSE(change) << edit_json;
    return change ? "" : change.error();
  }

  // The refusal's text; a refusal records no step.
  std::string refused(std::string_view edit_json) {
    const std::size_t steps = doc_steps();
    std::string why = refusal(edit_json);
    EXPECT_EQ(doc_steps(), steps) << edit_json << ": a refusal records nothing";
    return why;
  }

  // Undo (-1) or redo (+1): the history's answer; null when it fails.
  ordered_json travel_reply(std::int32_t by) {
    auto reply = markup::history_travel(sessions, {author, units}, id, by, doc_history_hooks(engine()));
    EXPECT_TRUE(reply) << (reply ? "" : reply.error());
    return reply ? ordered_json::parse(*reply) : ordered_json();
  }

  // Undo (-1) or redo (+1); the undo label after it, empty when none.
  std::string travel(std::int32_t by) {
    const ordered_json reply = travel_reply(by);
    if (reply.is_null()) return "";
    const auto label = reply[0]["meta"]["undoLabel"];
    return label.is_string() ? label.get<std::string>() : "";
  }

  // A rectangle markup drawn with the app, in view-space points; the markup
  // as the reply lists it, null when refused.
  ordered_json add_rect(std::uint64_t page, double x, double y, double w, double h) {
    auto value = json::parse_strict(fmt::format(
        R"({{"kind":"add","drafts":[{{"kind":"rect","page":{},"geom":{{"t":"rect","r":[{},{},{},{}]}}}}]}})", page, x, y,
        w, h));
    EXPECT_TRUE(value);
    if (!value) return ordered_json();
    auto cmd = markup::deserialize_cmd(*value);
    EXPECT_TRUE(cmd);
    if (!cmd) return ordered_json();
    auto reply = markup::markup_cmd(sessions, {author, units}, id, *cmd, doc_history_hooks(engine()));
    EXPECT_TRUE(reply) << (reply ? "" : reply.error());
    return reply ? ordered_json::parse(*reply)["changed"][0] : ordered_json();
  }
  ordered_json add_rect(std::uint64_t page, const markup::Rect& r) { return add_rect(page, r.x, r.y, r.w, r.h); }

  std::size_t markup_count() {
    std::lock_guard lock(sessions.lock);
    return sessions.docs.at(id).store.markups.size();
  }

  std::size_t doc_steps() {
    auto n = engine().with_doc<std::size_t>(
        id, [](pdf::EngineDoc& d) { return pdf::EngineResult<std::size_t>(d.history.undo.size()); });
    return n.value_or(0);
  }

  std::vector<pdf::PageEntry> pages() {
    auto pages = engine().with_doc<std::vector<pdf::PageEntry>>(
        id, [](pdf::EngineDoc& d) { return pdf::EngineResult<std::vector<pdf::PageEntry>>(d.pages); });
    return pages.value_or(std::vector<pdf::PageEntry>{});
  }

  // Saves the whole document, as Save does: over its file, or to `dest`.
  std::expected<pdf::SaveResult, std::string> save_to(const std::optional<fs::path>& dest) {
    const pdf::MarkupWriteTask write = pdf::markup_write_task();
    const pdf::MarkupFileSteps steps = pdf::markup_file_steps();
    const pdf::SaveDocContext context{engine(), sessions, write, steps, fresh_dir(versions), units,
                                      true,     "/usr/bin/qpdf", true, std::nullopt};
    return pdf::save_doc(context, id, dest, false);
  }
  std::expected<pdf::SaveResult, std::string> save_as(const fs::path& dest) { return save_to(dest); }
  void save() {
    auto saved = save_to(std::nullopt);
    ASSERT_TRUE(saved) << saved.error();
  }

  std::string shell(const std::string& command_before_path, const std::string& after = "") const {
    return run_output(command_before_path + " '" + path.string() + "' " + after + " 2>&1").second;
  }

  // The saved file with every stream uncompressed, as qpdf writes it for reading.
  std::string qdf() const { return shell("qpdf --qdf --object-streams=disable", "-"); }
};

// The name the cleaning tests know it by.
using CleanDrawing = EditTestDrawing;

// The subtypes of every annotation of every page of a file, as PDFium reads it.
inline std::vector<std::multiset<int>> annot_subtypes(const fs::path& file) {
  const auto doc = static_cast<pdf::DocId>(open_ok(file));
  auto read = engine().with_doc<std::vector<std::multiset<int>>>(doc, [](pdf::EngineDoc& d) {
    std::vector<std::multiset<int>> out;
    for (int i = 0; i < d.pdf->FPDF_GetPageCount(d.handle()); ++i) {
      auto page = pdfium::load_page(d.pdf, d.handle(), i);
      if (!page) return pdf::EngineResult<std::vector<std::multiset<int>>>(std::unexpected(page.error()));
      std::multiset<int>& kinds = out.emplace_back();
      for (int k = 0; k < d.pdf->FPDFPage_GetAnnotCount(page->get()); ++k) {
        auto annot = pdfium::adopt<pdfium::Annotation>(d.pdf, d.pdf->FPDFPage_GetAnnot(page->get(), k));
        if (annot) kinds.insert(d.pdf->FPDFAnnot_GetSubtype(annot.get()));
      }
    }
    return pdf::EngineResult<std::vector<std::multiset<int>>>(out);
  });
  pdf::close_doc(engine(), doc);
  EXPECT_TRUE(read) << (read ? "" : read.error());
  return read.value_or(std::vector<std::multiset<int>>{});
}

inline constexpr int kLink = 2;
inline constexpr int kText = 1;
inline constexpr int kWidget = 20;

}  // namespace velmo::edit::testing
