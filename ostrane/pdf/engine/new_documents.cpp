/*
 * Builds new documents out of existing ones: one joined from a list of PDF and image files, or one
 * with an open document's pages imposed several to a sheet or as a booklet. Both paths take an id
 * from the engine, wrap a PDFium document in a session, and end in the same helper, which
 * registers that session. Errors return before that step, so a failed build adds no document to
 * the engine.
 */
#include "ostrane/pdf/engine/new_documents.h"

#include <chrono>

#include <fmt/format.h>

#include "ostrane/edit/page_edits.h"
#include "ostrane/pdf/engine/open_document.h"
#include "velmo/files/n_up_job.h"
#include "velmo/files/n_up_layout.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace ostrane::pdf {
namespace fs = std::filesystem;
namespace pdfium = velmo::pdfium;

namespace {

std::string stem_or(const fs::path& path, const char* fallback) {
  std::string stem = path_text(path.stem());
  return stem.empty() ? std::string(fallback) : stem;
}

// The new session takes the id, is untitled and starts with no history:
// nothing it was built from can be undone.
DocState keep_new_session(Engine& engine, DocId id, std::unique_ptr<DocSession> session) {
  session->untitled = true;
  // The history goes first, so no step in it still needs a snapshot when the next line passes an
  // empty list of references.
  session->history = DocHistory{};
  session->snapshots.release_unreferenced({});
  // Read before the insert, which moves the session away and leaves this pointer null.
  DocState state = build_doc_state(*session);
  insert_doc(engine, id, std::move(session));
  return state;
}

// Moves `at` past what it inserted, so files land in list order: a three-page PDF and then an
// image take it from 0 to 3 to 4. On failure `at` stays as it was.
std::expected<void, std::string> insert_file(DocSession& session, const fs::path& path, std::uint64_t& at) {
  if (edit::is_pdf_path(path_text(path))) {
    auto added = edit::insert_pdf_file(session, path, at);
    if (!added) return std::unexpected(added.error());
    at += *added;
    return {};
  }
  if (auto inserted = edit::insert_image_file(session, path, at); !inserted) return inserted;
  at += 1;
  return {};
}

}  // namespace

// `paths` must not be empty; combine_documents checks that before calling. The first file alone
// sets folder and name: plan.png gives "plan.pdf", with a second file "plan (combined).pdf".
fs::path combined_path(const std::vector<fs::path>& paths) {
  const fs::path& first = paths.front();
  const std::string stem = stem_or(first, "Combined");
  const std::string name = paths.size() == 1 ? stem + ".pdf" : stem + " (combined).pdf";
  return first.parent_path() / name;
}

fs::path n_up_path(const fs::path& source, std::uint8_t cols, std::uint8_t rows, bool booklet) {
  // 2 columns by 3 rows gives "6 per sheet"; a booklet's label ignores the grid.
  const std::string label =
      booklet ? std::string("booklet") : fmt::format("{} per sheet", std::uint32_t{cols} * std::uint32_t{rows});
  return source.parent_path() / fmt::format("{} ({}).pdf", stem_or(source, "Document"), label);
}

std::expected<DocState, std::string> combine_documents(Engine& engine, const std::vector<fs::path>& paths) {
  const auto started = std::chrono::steady_clock::now();
  if (paths.empty()) return std::unexpected(std::string(kNoFiles));
  auto empty = pdfium::create_document(engine.pdfium);
  if (!empty) return std::unexpected(empty.error().text);
  const DocId id = engine.take_id();
  auto session = new_doc_session(engine.pdfium, id, combined_path(paths), std::move(*empty), std::nullopt, 0);
  if (!session) return std::unexpected(session.error());
  std::uint64_t at = 0;
  // The first file that fails ends the whole job, and the half-filled session is freed on return.
  for (const fs::path& path : paths) {
    if (auto inserted = insert_file(**session, path, at); !inserted) return std::unexpected(inserted.error());
  }
  (*session)->open_ms = milliseconds_since(started);
  return keep_new_session(engine, id, std::move(*session));
}

std::expected<DocState, std::string> n_up_document(Engine& engine, DocId doc, std::uint8_t cols, std::uint8_t rows,
                                                   bool booklet) {
  auto found = engine.docs.find(doc);
  if (found == engine.docs.end()) return std::unexpected(std::string("document not found"));
  const DocSession& source = *found->second;
  // PDFium fails on an empty grid with whatever error it last had; the page gets the layout's own text.
  if (!velmo::files::grid_has_places(cols, rows, booklet))
    return std::unexpected(std::string(velmo::files::kLayoutOutOfRange));
  // Works from the open session's handle, not from the file at its path.
  auto bytes = velmo::files::impose_pages(engine.pdfium, source.handle(), booklet, cols, rows);
  if (!bytes) return std::unexpected(bytes.error());
  auto imposed = pdfium::load_document(engine.pdfium, std::move(*bytes));
  if (!imposed) return std::unexpected(imposed.error().text);
  const DocId id = engine.take_id();
  auto session = new_doc_session(engine.pdfium, id, n_up_path(source.path, cols, rows, booklet), std::move(*imposed),
                                 std::nullopt, 0);
  if (!session) return std::unexpected(session.error());
  return keep_new_session(engine, id, std::move(*session));
}

}  // namespace ostrane::pdf
