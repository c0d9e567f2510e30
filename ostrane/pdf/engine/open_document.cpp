/*
 * Turns a PDF on disk into a session that the engine keeps. The file is read whole, PDFium loads
 * the bytes, and only then is an id taken, so a file that can't be read or loaded costs none. The
 * session is built apart from the engine and inserted as the last step, so a failure on the way
 * leaves nothing behind but, at most, a used id.
 */
#include "ostrane/pdf/engine/open_document.h"

#include "velmo/base/file_read.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"

namespace ostrane::pdf {
namespace fs = std::filesystem;
namespace pdfium = velmo::pdfium;

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  return ms > 0 ? ms : 0;
}

std::expected<std::unique_ptr<DocSession>, std::string> new_doc_session(const pdfium::Pdfium& pdf, DocId id,
                                                                        fs::path path, pdfium::Document document,
                                                                        std::optional<std::string> password,
                                                                        double open_ms) {
  auto graveyard = pdfium::create_document(pdf);
  if (!graveyard) return std::unexpected(graveyard.error().text);
  auto session = std::make_unique<DocSession>(pdf, std::move(document), std::move(*graveyard));
  FPDF_DOCUMENT handle = session->handle();
  const int count = pdf->FPDF_GetPageCount(handle);
  // A negative count cast to std::size_t would ask for an enormous reserve; the loop below then
  // doesn't run either.
  session->pages.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
  for (int i = 0; i < count; ++i) {
    auto [w, h] = velmo::pdf::page_size_or_letter(pdf, handle, i);
    session->pages.push_back(PageInfo{.uid = session->next_page_uid++, .w = w, .h = h, .rev = 0});
  }
  if (pdf->FPDF_GetFormType(handle) != FORMTYPE_NONE) {
    // A form that fails to start leaves `form` empty, and the document still opens.
    if (auto form = pdfium::FormFill::init(pdf, handle)) session->form.emplace(std::move(*form));
  }
  // PDFium gives -1 for a document without a security handler.
  session->encrypted = pdf->FPDF_GetSecurityHandlerRevision(handle) >= 0;
  session->path = std::move(path);
  session->password = std::move(password);
  session->open_ms = open_ms;
  session->id = id;
  return session;
}

std::expected<DocState, std::string> open_document(Engine& engine, const fs::path& path,
                                                   const std::optional<std::string>& password) {
  const auto started = std::chrono::steady_clock::now();
  auto read = velmo::pdf::read_whole_file_and_identity(path);
  if (!read) return std::unexpected("could not read file: " + read.error());
  auto loaded = pdfium::load_document(engine.pdfium, std::move(read->bytes), password);
  if (!loaded) {
    if (loaded.error().text.find("Password") != std::string::npos) return std::unexpected(std::string("password"));
    return std::unexpected(loaded.error().text);
  }
  const DocId id = engine.take_id();
  auto session = new_doc_session(engine.pdfium, id, path, std::move(*loaded), password, milliseconds_since(started));
  if (!session) return std::unexpected(session.error());
  (*session)->opened_file = read->identity;
  // The state is built first because the next line moves the session away and leaves this pointer
  // null.
  DocState state = build_doc_state(**session);
  insert_doc(engine, id, std::move(*session));
  return state;
}

}  // namespace ostrane::pdf
