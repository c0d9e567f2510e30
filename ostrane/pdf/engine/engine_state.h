// The state the engine thread owns for its whole life: the bound library,
// the open documents by id and the counter of document ids, and what
// requests need from start-up (versions folder, qpdf, wanted pages).
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ostrane/pdf/engine/requests.h"
#include "ostrane/pdf/engine/worker_jobs.h"
#include "ostrane/session/doc_session.h"
#include "ostrane/session/wanted_pages.h"
#include "velmo/pdf/engine_lanes.h"
#include "velmo/pdf/pdfium/pdfium_library.h"

namespace ostrane::pdf {

struct Engine {
  Engine(const velmo::pdfium::Pdfium& library, std::filesystem::path versions, std::optional<std::filesystem::path> qpdf_program,
         std::shared_ptr<WantedPages> wanted_pages)
      : versions_dir(std::move(versions)),
        qpdf(std::move(qpdf_program)),
        pdfium(library),
        wanted(std::move(wanted_pages)) {}
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  std::filesystem::path versions_dir;
  std::optional<std::filesystem::path> qpdf;
  const velmo::pdfium::Pdfium& pdfium;
  std::unordered_map<DocId, std::unique_ptr<DocSession>> docs;
  std::shared_ptr<WantedPages> wanted;
  // The id the next new document takes; it only grows, so no id comes back.
  DocId next_id = 1;
  // Requests served in turns (a long word count) that want another turn once
  // the current request is done: they go to the back of their lane, so that
  // what was queued meanwhile is served first.
  std::vector<EngineRequest> next_turns;
  // Numbers the previews' work folders: a preview's qpdf may still run when
  // the next preview starts.
  std::uint64_t previews_started = 0;
  // Requests finishing off this thread. Declared last, so that they are
  // waited for before anything else of the engine goes.
  WorkerJobs workers;

  DocId take_id() { return next_id++; }
};

// The open document, or "document is closed"; counts a job on it.
std::expected<DocSession*, std::string> find_doc(Engine& engine, DocId doc);
// Stores the session under `doc` and hands back the one that stood there.
std::unique_ptr<DocSession> insert_doc(Engine& engine, DocId doc, std::unique_ptr<DocSession> session);
// Takes the session out of the map; none when the id is not open.
std::unique_ptr<DocSession> remove_doc(Engine& engine, DocId doc);

// Serves one request to completion, its reply included, or one turn of a
// request served in turns (left in `next_turns`). A request that may change
// its document first counts a change on it. A fault inside the request (an
// exception) answers that request with an error and leaves the other
// documents alone.
void handle_request(Engine& engine, EngineRequest request);

// Takes the next request, lane 0 first, and serves it; a request that wants
// another turn goes to the back of its lane. False once the lanes have closed
// and been drained.
bool serve_next_request(Engine& engine, velmo::pdf::LaneReceiver<EngineRequest>& lanes);

}  // namespace ostrane::pdf
