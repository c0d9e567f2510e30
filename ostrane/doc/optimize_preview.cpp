/*
 * Measures what a document takes now and what it would take optimised, in two halves.
 * start_preview does the PDFium work: it makes the work folder and either writes qpdf's input
 * there or points qpdf at the document's own file. PendingPreview::measure then runs qpdf and
 * pairs the two sizes. For a file read in place, the size now comes from count_size_now through a
 * future that must be set before measure, which waits for it. shrink_doc_images stands apart and
 * changes the open document itself.
 */
#include "ostrane/doc/optimize_preview.h"

#include <sys/stat.h>

#include <cerrno>

#include "ostrane/doc/save.h"
#include "ostrane/session/page_helpers.h"
#include "velmo/base/system_error.h"
#include "velmo/doc/shrink_images.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/save/qpdf_runs.h"

namespace ostrane::doc {
namespace fs = std::filesystem;
namespace pdfium = velmo::pdfium;

namespace {

std::expected<std::uint64_t, std::string> size_of_file(const fs::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) return std::unexpected(velmo::files::system_error_text(errno));
  return static_cast<std::uint64_t>(info.st_size);
}

// Writes what qpdf reads and gives the document's size as saved now. The
// document's bytes are held in memory only when its pictures are shrunk, and
// then once: the shrunk copy goes straight to the file.
std::expected<std::uint64_t, std::string> write_qpdf_input(const pdf::DocSession& session,
                                                           const std::optional<velmo::edit::Shrink>& shrink,
                                                           const fs::path& input) {
  const pdfium::Pdfium& pdf = session.pdf;
  if (!shrink) {
    if (auto wrote = write_document(pdf, session.handle(), input, Flush::not_needed); !wrote) return std::unexpected(wrote.error());
    return size_of_file(input);
  }
  auto bytes = pdfium::save_document(pdf, session.handle());
  if (!bytes) return std::unexpected(bytes.error());
  // Taken before the bytes are moved away and before any shrinking, so it is the size of the
  // document with its pictures as they are.
  const std::uint64_t now = bytes->size();
  auto copy = pdfium::load_document(pdf, std::make_shared<const std::string>(std::move(*bytes)), session.password);
  if (!copy) return std::unexpected(copy.error().text);
  // The number of pictures changed is not looked at: with none changed, the copy is still written
  // and measured.
  if (auto shrunk = velmo::doc::shrink_images(pdf, copy->get(), shrink->dpi, shrink->quality); !shrunk)
    return std::unexpected(shrunk.error());
  if (auto wrote = write_document(pdf, copy->get(), input, Flush::not_needed); !wrote) return std::unexpected(wrote.error());
  return now;
}

}  // namespace

SizeCount count_size_now(const pdf::DocSession& session) {
  return pdfium::saved_size(session.pdf, session.handle());
}

void RemovedFolder::remove() {
  // Empty once removed or moved from, so the destructor's call after measure has already removed
  // the folder does nothing.
  if (folder_.empty()) return;
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
  folder_.clear();
}

std::expected<SizePair, std::string> PendingPreview::measure() {
  std::expected<std::uint64_t, std::string> smaller = std::unexpected(std::string());
  // The file is checked after qpdf has finished, so a change made during the run is noticed too.
  // An error from qpdf itself comes first.
  if (auto ran = velmo::pdf::run_hidden(qpdf, qpdf_args); !ran) smaller = std::unexpected(ran.error());
  else if (read_in_place && !read_in_place->still_there()) smaller = std::unexpected(std::string(kFileChangedMeanwhile));
  else smaller = size_of_file(output);
  if (now_counted) {
    // Blocks until the count is there, even when qpdf failed. A failed count replaces a good
    // result, but never an earlier error.
    SizeCount counted = now_counted->get();
    if (counted) now = *counted;
    else if (smaller) smaller = std::unexpected(counted.error());
  }
  // Gone before the answer, so that whoever hears it never finds the folder.
  work_dir.remove();
  if (!smaller) return std::unexpected(smaller.error());
  return SizePair{now, *smaller};
}

std::expected<PendingPreview, std::string> start_preview(const pdf::DocSession& session, bool linearize,
                                                         const std::optional<velmo::edit::Shrink>& shrink,
                                                         const std::optional<fs::path>& qpdf, const fs::path& work_dir) {
  if (!qpdf) return std::unexpected(std::string(velmo::pdf::kQpdfMissing));
  std::error_code error;
  fs::create_directories(work_dir, error);
  if (error) return std::unexpected(velmo::files::system_error_text(error.value()));
  const fs::path input = work_dir / "now.pdf";
  const fs::path output = work_dir / "smaller.pdf";
  // An empty password is treated like none, so the argument builder gets no value for it.
  const std::optional<std::string> password =
      session.password && !session.password->empty() ? session.password : std::nullopt;
  // Shrinking rules out reading in place, because the shrunk pictures exist only in a copy PDFium
  // writes.
  std::optional<FileAsOpened> in_place = shrink ? std::nullopt : file_as_opened(session);
  // From here `pending` owns the folder, so an error returned further down removes it with
  // everything written so far.
  PendingPreview pending{RemovedFolder(work_dir), *qpdf,
                         velmo::pdf::compress_args(password, linearize, pdf::path_text(in_place ? in_place->path : input),
                                                   pdf::path_text(output)),
                         output};
  if (in_place) {
    // qpdf reads the file itself; the size now is still what PDFium would
    // write, which count_size_now gives.
    pending.read_in_place = std::move(in_place);
    return pending;
  }
  auto now = write_qpdf_input(session, shrink, input);
  if (!now) return std::unexpected(now.error());
  pending.now = *now;
  return pending;
}

std::expected<unsigned, std::string> shrink_doc_images(pdf::DocSession& session, float dpi, std::uint8_t quality) {
  auto count = velmo::doc::shrink_images(session.pdf, session.handle(), dpi, quality);
  if (!count) return count;
  // With no picture changed, the session keeps its page revisions and its save settings.
  if (*count > 0) {
    session.save.content_rewritten = true;
    touch_all_pages(session);
  }
  return count;
}

}  // namespace ostrane::doc
