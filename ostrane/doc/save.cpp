#include "ostrane/doc/save.h"

#include <unistd.h>

#include <span>
#include <system_error>

#include <fmt/format.h>

#include "ostrane/doc/kept_versions.h"
#include "ostrane/doc/qpdf_passes.h"
#include "velmo/base/temp_file.h"
#include "velmo/doc/annot_string.h"

namespace ostrane::doc {
namespace fs = std::filesystem;
namespace pdfium = velmo::pdfium;
using pdf::DocSession;
using pdf::DocState;

namespace {

constexpr std::string_view kStepExtension = "ostrane-step";

void remove_file(const fs::path& path) { ::unlink(path.c_str()); }

// The document's bytes as PDFium writes them whole (no incremental update).
// Deleted annotations, and with `lock` the pictures placed since opening,
// must not reach the file: then a throw-away copy is written instead.
std::expected<std::string, std::string> bytes_to_write(DocSession& session, bool lock) {
  const pdfium::Pdfium& pdf = session.pdfium;
  auto bytes = pdfium::save_document(pdf, session.handle(), 0);
  if (!bytes) return bytes;
  const bool drop = !session.lookups.deleted_annots.empty();
  const bool lock_pictures = lock && !session.lookups.placed_pictures.empty();
  if (!drop && !lock_pictures) return bytes;
  auto copy = pdfium::load_document(pdf, std::move(*bytes), session.password);
  if (!copy) return std::unexpected(copy.error().text);
  drop_deleted_annots(pdf, copy->get(), session.lookups.deleted_annots);
  return pdfium::save_document(pdf, copy->get(), 0);
}

std::expected<void, std::string> write_temp(const fs::path& temp, const std::string& bytes) {
  const std::span<const std::uint8_t> all(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (auto wrote = velmo::files::write_temp_file(temp, {all}); !wrote)
    return std::unexpected(fmt::format("could not write {}: {}", temp.string(), wrote.error()));
  return {};
}

// After a save of a redacted document nothing may bring the removed content
// back: the whole history goes, with every snapshot.
void forget_history(DocSession& session) {
  session.history = pdf::DocHistory{};
  session.history.saved = 0;
  session.history.started = true;
  session.text_edit.reset();
  session.lookups.snapshots.release_unreferenced({});
}

}  // namespace

fs::path save_temp_path(const fs::path& target) { return velmo::files::temp_path_for(target, "ostrane"); }

fs::path save_step_path(const fs::path& target) {
  fs::path step = save_temp_path(target);
  step.replace_extension(kStepExtension);
  return step;
}

std::string path_match_key(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path, error);
  return pdf::path_text(error ? path : canonical);
}

void drop_deleted_annots(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, const std::set<std::string>& names) {
  if (names.empty()) return;
  const int pages = pdf->FPDF_GetPageCount(document);
  for (int i = 0; i < pages; ++i) {
    auto page = pdfium::load_page(pdf, document, i);
    if (!page) continue;
    for (int k = pdf->FPDFPage_GetAnnotCount(page->get()) - 1; k >= 0; --k) {
      auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page->get(), k));
      if (!annot) continue;
      const std::string name = velmo::doc::annot_string(pdf, annot.get(), "NM");
      annot.reset();
      if (!name.empty() && names.contains(name)) pdf->FPDFPage_RemoveAnnot(page->get(), k);
    }
  }
}

std::expected<DocState, std::string> save_pdf(DocSession& session, const SaveRequest& request,
                                              const fs::path& versions_dir, const std::optional<fs::path>& qpdf) {
  if (!request.dest && session.untitled) return std::unexpected(std::string("untitled"));
  const fs::path target = request.dest ? *request.dest : session.path;
  session.lock = request.lock;
  if (session.redaction && path_match_key(target) == path_match_key(fs::path(session.redaction->original)))
    return std::unexpected(std::string(kRedactedSaveAs));

  const fs::path temp = save_temp_path(target);
  auto bytes = bytes_to_write(session, request.lock);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto wrote = write_temp(temp, *bytes); !wrote) return std::unexpected(wrote.error());
  bytes->clear();
  bytes->shrink_to_fit();

  if (auto passes = run_save_passes(qpdf, temp, save_step_path(target), session.security, session.optimize,
                                    session.text_edited, session.password);
      !passes) {
    remove_file(temp);
    return std::unexpected(passes.error());
  }
  if (!request.copy) session.redacted = false;
  if (auto replaced = replace_keeping_version(temp, target, versions_dir); !replaced) {
    remove_file(temp);
    return std::unexpected(fmt::format("could not replace {}: {}", target.string(), replaced.error()));
  }
  if (request.copy) return pdf::build_doc_state(session);

  session.path = target;
  session.untitled = false;
  session.history.saved = session.history.undo.size();
  session.history.started = true;
  if (session.lookups.redaction_check) {
    session.lookups.redaction_check.reset();
    forget_history(session);
  } else if (session.redaction) {
    session.redaction->file.reset();
  }
  return pdf::build_doc_state(session);
}

}  // namespace ostrane::doc
