/*
 * Answers the page-text commands by running a job on the open document through `with_doc` and
 * turning its value into JSON. Commands with a plain value share `document_job`; links and search
 * hits are structs and get their own converters. A search has two outputs, a JSON tree and direct
 * text, fed by the same run. An error from the engine or the job goes back to the caller
 * unchanged.
 */
#include "velmo/pdf/text_commands.h"

#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/json_float.h"
#include "velmo/pdf/search_answer_text.h"

namespace velmo::pdf {
namespace {

nlohmann::ordered_json rect_json(const std::array<float, 4>& rect) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (float v : rect) out.push_back(json_float(v));
  return out;
}

// Runs `job(pdf, document)` on the engine thread and answers its value as JSON.
template <class T, class Job>
CommandResult document_job(EngineHandle& engine, DocId doc, Job job) {
  // The job is moved into the closure, so what it captured travels with it to the engine thread.
  // Its own error and one from the engine arrive in the same `result`.
  auto result = engine.with_doc<T>(doc, [job = std::move(job)](EngineDoc& d) -> EngineResult<T> {
    return job(d.pdf, d.handle());
  });
  if (!result) return std::unexpected(result.error());
  return nlohmann::ordered_json(*result);
}

}  // namespace

nlohmann::ordered_json page_link_json(const PageLink& link) {
  nlohmann::ordered_json out;
  out["rect"] = rect_json(link.rect);
  // Both keys are present in the answer even when unset: a link with just a web target has "page":
  // null.
  out["page"] = link.page ? nlohmann::ordered_json(*link.page) : nlohmann::ordered_json(nullptr);
  out["uri"] = link.uri ? nlohmann::ordered_json(*link.uri) : nlohmann::ordered_json(nullptr);
  return out;
}

// The ordered JSON type keeps keys in the order they are added, so the order here fixes the order
// in the text. `search_run_text` must write the same keys in the same order; change both together.
nlohmann::ordered_json search_run_json(const SearchRun& run) {
  nlohmann::ordered_json hits = nlohmann::ordered_json::array();
  for (const SearchHit& hit : run.hits) {
    nlohmann::ordered_json rects = nlohmann::ordered_json::array();
    for (const auto& rect : hit.rects) rects.push_back(rect_json(rect));
    nlohmann::ordered_json entry;
    entry["page"] = hit.page;
    entry["rects"] = std::move(rects);
    entry["before"] = hit.before;
    entry["text"] = hit.text;
    entry["after"] = hit.after;
    hits.push_back(std::move(entry));
  }
  nlohmann::ordered_json out;
  out["hits"] = std::move(hits);
  out["next"] = run.next;
  out["total"] = run.total;
  return out;
}

std::string search_run_text(const SearchRun& run) {
  // The callback writes just the members of a hit; `search_answer_text` opens and closes the
  // object around them and adds "next" and "total".
  return search_answer_text(run, [](const SearchHit& hit, json::JsonTextWriter& out) {
    out.key("page");
    out.number(hit.page);
    out.key("rects");
    write_rects(out, hit.rects);
    write_context(out, hit);
  });
}

CommandResult page_text(EngineHandle& engine, DocId doc, std::uint64_t page) {
  return document_job<std::string>(engine, doc, [page](const pdfium::Pdfium& pdf, FPDF_DOCUMENT document) {
    return page_plain_text(pdf, document, page);
  });
}

CommandResult text_in(EngineHandle& engine, DocId doc, std::uint64_t page, const std::array<float, 4>& rect) {
  // Page and rectangle are captured by value, so the job holds no reference to the caller's
  // arguments.
  return document_job<std::string>(engine, doc, [page, rect](const pdfium::Pdfium& pdf, FPDF_DOCUMENT document) {
    return text_in_view_rect(pdf, document, page, rect);
  });
}

CommandResult word_count(EngineHandle& engine, DocId doc) {
  return document_job<std::uint64_t>(engine, doc, [](const pdfium::Pdfium& pdf, FPDF_DOCUMENT document) {
    return document_word_count(pdf, document);
  });
}

CommandResult page_links(EngineHandle& engine, DocId doc, std::uint64_t page) {
  // Bypasses `document_job` because the links need `page_link_json` for each element; that
  // conversion runs after the job has returned.
  auto links = engine.with_doc<std::vector<PageLink>>(doc, [page](EngineDoc& d) {
    return page_link_list(d.pdf, d.handle(), page);
  });
  if (!links) return std::unexpected(links.error());
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const PageLink& link : *links) out.push_back(page_link_json(link));
  return out;
}

namespace {

// The one place where both search commands start their run, so the tree and the text cannot differ
// in what was matched. The query is moved into the job, and the document supplies the workers and
// job queue.
EngineResult<SearchRun> search_run(EngineHandle& engine, DocId doc, SearchQuery query) {
  return engine.with_doc<SearchRun>(doc, [query = std::move(query)](EngineDoc& d) {
    return match_page_text(d.pdf, d.handle(), query, d.search_workers, d.jobs);
  });
}

}  // namespace

CommandResult search(EngineHandle& engine, DocId doc, SearchQuery query) {
  auto run = search_run(engine, doc, std::move(query));
  if (!run) return std::unexpected(run.error());
  return search_run_json(*run);
}

// Differs from `search` in the last step alone: no tree is built.
std::expected<std::string, std::string> search_text(EngineHandle& engine, DocId doc, SearchQuery query) {
  auto run = search_run(engine, doc, std::move(query));
  if (!run) return std::unexpected(run.error());
  return search_run_text(*run);
}

// The whole text is built in memory first and written once the job has ended, so a failed
// extraction leaves `dest` untouched and file writing does not occupy the engine job.
CommandResult export_text(EngineHandle& engine, const FileWriter& files, DocId doc, const std::string& dest) {
  auto bytes = engine.with_doc<std::string>(doc, [](EngineDoc& d) { return document_text_export(d.pdf, d.handle()); });
  if (!bytes) return std::unexpected(bytes.error());
  if (auto written = files.write_atomic(dest, *bytes); !written) return std::unexpected(written.error());
  return nlohmann::ordered_json(nullptr);
}

}  // namespace velmo::pdf
