#include "ostrane/doc/save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <system_error>

#include <fmt/format.h>

#include "ostrane/doc/kept_versions.h"
#include "ostrane/doc/qpdf_passes.h"
#include "velmo/base/system_error.h"
#include "velmo/base/temp_file.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/doc/annot_string.h"

namespace ostrane::doc {
namespace fs = std::filesystem;
namespace pdfium = velmo::pdfium;
using pdf::DocSession;
using pdf::DocState;

namespace {

constexpr std::string_view kStepExtension = "ostrane-step";

void remove_file(const fs::path& path) { ::unlink(path.c_str()); }

// PDFium's output straight into the temporary file, through a buffer: the
// document is never held a second time as bytes in memory.
struct FileWriter : FPDF_FILEWRITE {
  int fd = -1;
  int error = 0;
  std::string buffer;

  bool flush() {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const ssize_t n = ::write(fd, buffer.data() + done, buffer.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    buffer.clear();
    return true;
  }
};

constexpr std::size_t kWriteBuffer = 4u << 20;

int write_block(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* writer = static_cast<FileWriter*>(self);
  if (writer->error) return 0;
  writer->buffer.append(static_cast<const char*>(data), size);
  return writer->buffer.size() < kWriteBuffer || writer->flush() ? 1 : 0;
}

// Writes `document` whole (no incremental update) to a new private file at
// `temp`, flushed to the disk; a leftover of that name is removed first. On
// failure nothing stays at `temp`.
std::expected<void, std::string> write_document(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                const fs::path& temp) {
  ::unlink(temp.c_str());
  FileWriter writer;
  writer.version = 1;
  writer.WriteBlock = write_block;
  writer.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (writer.fd < 0) return std::unexpected(fmt::format("could not write {}: {}", temp.string(), velmo::files::system_error_text(errno)));
  writer.buffer.reserve(kWriteBuffer + (1u << 16));
  const bool saved = pdf->FPDF_SaveAsCopy(document, &writer, 0) && writer.flush();
  if (saved && ::fsync(writer.fd) != 0) writer.error = errno;
  const int closed = ::close(writer.fd);
  if (saved && !writer.error && closed == 0) return {};
  ::unlink(temp.c_str());
  if (writer.error) return std::unexpected(fmt::format("could not write {}: {}", temp.string(), velmo::files::system_error_text(writer.error)));
  return std::unexpected(pdfium::last_error_text(pdf));
}

// Writes the document to `temp`. Deleted annotations, and with `lock` the
// pictures placed since opening, must not reach the file: then a throw-away
// copy is written instead and the working document stays as it is.
std::expected<void, std::string> write_temp(DocSession& session, bool lock, const fs::path& temp) {
  const pdfium::Pdfium& pdf = session.pdfium;
  const bool drop = !session.lookups.deleted_annots.empty();
  const bool lock_pictures = lock && !session.lookups.placed_pictures.empty();
  if (!drop && !lock_pictures) return write_document(pdf, session.handle(), temp);
  auto bytes = pdfium::save_document(pdf, session.handle(), 0);
  if (!bytes) return std::unexpected(bytes.error());
  auto copy = pdfium::load_document(pdf, std::move(*bytes), session.password);
  if (!copy) return std::unexpected(copy.error().text);
  drop_deleted_annots(pdf, copy->get(), session.lookups.deleted_annots);
  return write_document(pdf, copy->get(), temp);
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
  if (auto wrote = write_temp(session, request.lock, temp); !wrote) return std::unexpected(wrote.error());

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
