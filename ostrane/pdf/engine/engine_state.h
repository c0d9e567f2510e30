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

#include "ostrane/pdf/engine/doc_session.h"
#include "ostrane/pdf/engine/requests.h"
#include "ostrane/pdf/wanted_pages.h"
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

  DocId take_id() { return next_id++; }
};

// The open document, or "document is closed".
std::expected<DocSession*, std::string> find_doc(Engine& engine, DocId doc);
// Stores the session under `doc` and hands back the one that stood there.
std::unique_ptr<DocSession> insert_doc(Engine& engine, DocId doc, std::unique_ptr<DocSession> session);
// Takes the session out of the map; none when the id is not open.
std::unique_ptr<DocSession> remove_doc(Engine& engine, DocId doc);

// Serves one request to completion, its reply included. A fault inside the
// request (an exception) answers that request with an error and leaves the
// other documents alone.
void handle_request(Engine& engine, EngineRequest request);

}  // namespace ostrane::pdf
