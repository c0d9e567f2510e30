#include "ostrane/doc/save.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <system_error>

#include <fmt/format.h>

#include "ostrane/doc/file_as_opened.h"
#include "ostrane/doc/kept_versions.h"
#include "ostrane/doc/qpdf_passes.h"
#include "ostrane/doc/redact/redaction_check.h"
#include "ostrane/doc/signature_lock.h"
#include "velmo/base/file_paths.h"
#include "velmo/base/system_error.h"
#include "velmo/base/temp_file.h"
#include "velmo/doc/metadata_filter_repair.h"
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

// PDFium's output straight into the temporary file: the document is never
// held a second time as bytes in memory. With `start_writeback` the system is
// told to start putting each written stretch on the disk at once, so that
// the one flush at the end finds little left to wait for.
struct FileWriter : FPDF_FILEWRITE {
  int fd = -1;
  int error = 0;
  bool start_writeback = false;
  std::string buffer;
  std::uint64_t written = 0;
  std::uint64_t handed_to_disk = 0;

  bool write_out(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    written += size;
    if (start_writeback && written - handed_to_disk >= kWritebackStretch) {
      // Only a hint: the flush before the rename is what the guarantees rest on.
      (void)::sync_file_range(fd, static_cast<off_t>(handed_to_disk), static_cast<off_t>(written - handed_to_disk),
                              SYNC_FILE_RANGE_WRITE);
      handed_to_disk = written;
    }
    return true;
  }

  bool flush() {
    if (!write_out(buffer.data(), buffer.size())) return false;
    buffer.clear();
    return true;
  }

  static constexpr std::uint64_t kWritebackStretch = 8u << 20;
};

constexpr std::size_t kWriteBuffer = 4u << 20;
// From this size on a piece is not worth a copy into the buffer.
constexpr std::size_t kWriteDirect = 64u << 10;

// Small pieces (PDFium writes many of a few bytes) are gathered; a larger
// piece, such as a picture's stream, goes to the file as it is, without a
// copy into the buffer first.
int write_block(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* writer = static_cast<FileWriter*>(self);
  if (writer->error) return 0;
  const auto* bytes = static_cast<const char*>(data);
  if (size >= kWriteDirect) return writer->flush() && writer->write_out(bytes, size) ? 1 : 0;
  writer->buffer.append(bytes, size);
  return writer->buffer.size() < kWriteBuffer || writer->flush() ? 1 : 0;
}

}  // namespace

std::expected<void, std::string> write_document(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document,
                                                const fs::path& temp, Flush flush) {
  ::unlink(temp.c_str());
  FileWriter writer;
  writer.version = 1;
  writer.WriteBlock = write_block;
  writer.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (writer.fd < 0) return std::unexpected(fmt::format("could not write {}: {}", temp.string(), velmo::files::system_error_text(errno)));
  writer.start_writeback = flush == Flush::by_caller;
  writer.buffer.reserve(kWriteBuffer + kWriteDirect);
  const bool saved = pdf->FPDF_SaveAsCopy(document, &writer, 0) && writer.flush();
  if (saved && flush == Flush::to_disk && ::fsync(writer.fd) != 0) writer.error = errno;
  const int closed = ::close(writer.fd);
  if (saved && !writer.error && closed == 0) return {};
  ::unlink(temp.c_str());
  if (writer.error) return std::unexpected(fmt::format("could not write {}: {}", temp.string(), velmo::files::system_error_text(writer.error)));
  return std::unexpected(pdfium::last_error_text(pdf));
}

namespace {

// Writes the document to `temp`. Deleted annotations must not reach the
// file, and with `lock` the signatures placed since opening reach it as page
// content: then a throw-away copy is written instead and the working
// document stays as it is.
std::expected<void, std::string> write_temp(DocSession& session, bool lock, const fs::path& temp) {
  const pdfium::Pdfium& pdf = session.pdf;
  const bool drop = !session.lookups.deleted_annots.empty();
  const bool lock_pictures = signatures_to_lock(session, lock);
  // The file is flushed to the disk once, by the rename that puts it in
  // place, after any qpdf pass has rewritten it.
  if (!drop && !lock_pictures) return write_document(pdf, session.handle(), temp, Flush::by_caller);
  auto bytes = pdfium::save_document(pdf, session.handle(), 0);
  if (!bytes) return std::unexpected(bytes.error());
  auto copy = pdfium::load_document(pdf, std::move(*bytes), session.password);
  if (!copy) return std::unexpected(copy.error().text);
  drop_deleted_annots(pdf, copy->get(), session.lookups.deleted_annots);
  if (lock_pictures) {
    if (auto locked = lock_signatures_in(session, *copy, session.password); !locked)
      return std::unexpected(locked.error());
  }
  return write_document(pdf, copy->get(), temp, Flush::by_caller);
}

// The finished temporary file, through qpdf's passes when the save has any.
// A document still as it was read from its file gives qpdf that file to
// read, which spares PDFium's copy; should qpdf fail on it, or the file be
// replaced meanwhile, PDFium's copy is made after all.
std::expected<void, std::string> make_temp(DocSession& session, bool lock, const std::optional<fs::path>& qpdf,
                                           const fs::path& temp, const fs::path& step) {
  const velmo::pdf::DocSaveState& save = session.save;
  const bool passes = save_has_passes(save.security, save.optimize, save.content_rewritten);
  if (passes && qpdf) {
    if (std::optional<FileAsOpened> file = file_as_opened(session)) {
      auto ran = run_save_passes(qpdf, temp, step, save.security, save.optimize, save.content_rewritten,
                                 session.password, file->path);
      if (ran && file->still_there()) return {};
      remove_file(temp);
    }
  }
  if (auto wrote = write_temp(session, lock, temp); !wrote) return wrote;
  if (auto repaired = velmo::doc::repair_metadata_filters(temp, session.password); !repaired) {
    remove_file(temp);
    return repaired;
  }
  if (auto ran = run_save_passes(qpdf, temp, step, save.security, save.optimize, save.content_rewritten,
                                 session.password);
      !ran) {
    remove_file(temp);
    return ran;
  }
  return {};
}

// After a save of a redacted document nothing may bring the removed content
// back: the whole history goes, with every snapshot.
void forget_history(DocSession& session) {
  session.history = pdf::DocHistory{};
  session.history.saved = 0;
  session.history.started = true;
  session.text_edit.reset();
  session.snapshots.release_unreferenced({});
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
  if (session.save.redaction && path_match_key(target) == path_match_key(fs::path(session.save.redaction->original)))
    return std::unexpected(std::string(kRedactedSaveAs));

  // Through a link the file it leads to is replaced, and kept as a version;
  // the link stays a link.
  const fs::path file = velmo::files::written_file(target);
  const fs::path temp = save_temp_path(file);
  if (auto made = make_temp(session, request.lock, qpdf, temp, save_step_path(file)); !made)
    return std::unexpected(made.error());
  if (auto replaced = replace_keeping_version(temp, file, versions_dir); !replaced) {
    remove_file(temp);
    return std::unexpected(fmt::format("could not replace {}: {}", target.string(), replaced.error()));
  }
  if (request.copy) return pdf::build_doc_state(session);

  // Only a save that reached the file clears it: a failed one leaves the
  // earlier versions' warning standing.
  session.redacted = false;
  session.path = target;
  session.untitled = false;
  session.history.saved = session.history.undo.size();
  session.history.started = true;
  if (session.save.redaction_check) {
    velmo::pdf::FileCheck check = redact::verify_redaction(session, *session.save.redaction_check, target);
    if (session.save.redaction) session.save.redaction->file = std::move(check);
    // Whatever the check found, the history goes: undo would otherwise
    // bring the removed content back into the next save. Traces found are
    // reported, not kept as steps.
    session.save.redaction_check.reset();
    forget_history(session);
  } else if (session.save.redaction) {
    session.save.redaction->file.reset();
  }
  return pdf::build_doc_state(session);
}

}  // namespace ostrane::doc
