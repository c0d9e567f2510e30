/*
 * Turns a PDF file into a record stored under a numeric id, finds that record for later requests
 * and drops it on close. Opening reads the bytes, loads the document, checks it for restrictions
 * and fills the page list before the record goes into the engine's map. Markup annotations are
 * hidden in two stages: a page first needed before the markup load is hidden by a guess from
 * annotation kinds, and serve_markups_loaded then corrects the prepared pages from the reported
 * lists. Both stages go through sync_hidden_annots, which remembers the original flags so that
 * they can be put back.
 */
#include "velmo/pdf/engine_doc.h"

#include <chrono>
#include <limits>
#include <unordered_set>

#include "velmo/base/file_read.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/utf8.h"

namespace velmo::pdf {
namespace {

constexpr int kSecurityModify = 0x8;
constexpr int kSecurityAssemble = 0x400;

// Signatures are tested first, so a document that is both signed and restricted gets the signature
// message.
std::optional<std::string> guard_for(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document) {
  if (pdf->FPDF_GetSignatureCount(document) > 0) return kSignedGuard;
  // PDFium reports -1 for a document without a security handler, and such a document skips the
  // permission test.
  if (pdf->FPDF_GetSecurityHandlerRevision(document) >= 0) {
    unsigned long permissions = pdf->FPDF_GetDocPermissions(document);
    // Either bit alone is enough to avoid the guard: permissions of 0x400 allow assembling pages,
    // so nothing is returned.
    if (!(permissions & kSecurityModify) && !(permissions & kSecurityAssemble)) return kSecurityGuard;
  }
  return std::nullopt;
}

// Annotation kinds that the app's markups are stored as; before the markup
// load reports which ones are ours, every visible one of them is hidden.
bool is_markup_subtype(int subtype) {
  switch (subtype) {
    case FPDF_ANNOT_TEXT: case FPDF_ANNOT_FREETEXT: case FPDF_ANNOT_LINE: case FPDF_ANNOT_SQUARE:
    case FPDF_ANNOT_CIRCLE: case FPDF_ANNOT_POLYGON: case FPDF_ANNOT_POLYLINE: case FPDF_ANNOT_HIGHLIGHT:
    case FPDF_ANNOT_UNDERLINE: case FPDF_ANNOT_STRIKEOUT: case FPDF_ANNOT_INK:
      return true;
    default:
      return false;
  }
}

// Returned indexes from the markup lists are not checked against `count`; sync_hidden_annots does
// that before it opens them.
std::unordered_set<std::uint32_t> wanted_hidden(const pdfium::Pdfium& pdf, const EngineDoc& doc, FPDF_PAGE page,
                                                std::uint32_t index, int count) {
  std::unordered_set<std::uint32_t> wanted;
  if (doc.markup_lists) {
    // Reported lists replace the guess completely: a page with an empty list, or beyond the last
    // list, wants nothing hidden, so its earlier hidden annotations are shown again.
    if (index < doc.markup_lists->size()) wanted.insert((*doc.markup_lists)[index].begin(), (*doc.markup_lists)[index].end());
    return wanted;
  }
  for (int j = 0; j < count; ++j) {
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, j));
    if (!annot) continue;
    int flags = pdf->FPDFAnnot_GetFlags(annot.get());
    // Annotations the file itself hides are left out. So are those already hidden by an earlier
    // pass, which a second pass before the lists arrive would therefore show again; the prepared
    // flag keeps prepare_page from making one.
    bool visible = !(flags & FPDF_ANNOT_FLAG_HIDDEN) && !(flags & FPDF_ANNOT_FLAG_NOVIEW);
    if (visible && is_markup_subtype(pdf->FPDFAnnot_GetSubtype(annot.get()))) wanted.insert(static_cast<std::uint32_t>(j));
  }
  return wanted;
}

}  // namespace

std::pair<float, float> page_size_or_letter(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, int page) {
  // 612 by 792 points is 8.5 by 11 inches at 72 points per inch.
  FS_SIZEF size{612, 792};
  if (!pdf->FPDF_GetPageSizeByIndexF(document, page, &size)) return {612, 792};
  return {size.width, size.height};
}

std::optional<std::string> page_label(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, int page) {
  std::string text = pdfium::get_text([&](FPDF_WCHAR* buffer, unsigned long length) {
    return pdf->FPDF_GetPageLabel(document, page, buffer, length);
  });
  std::string_view trimmed = velmo::text::trim_unicode_white_space(text);
  // A label of white space alone counts as no label.
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::unique_ptr<EngineDoc> load_engine_doc(const pdfium::Pdfium& pdf, std::filesystem::path path,
                                           pdfium::Document document, std::optional<std::string> password,
                                           std::filesystem::path undo_folder) {
  // The record takes over the document here, so the raw handle is fetched from the record
  // afterwards.
  auto doc = std::make_unique<EngineDoc>(pdf, std::move(document), std::move(undo_folder));
  FPDF_DOCUMENT handle = doc->handle();
  doc->path = std::move(path);
  doc->password = std::move(password);
  doc->encrypted = pdf->FPDF_GetSecurityHandlerRevision(handle) >= 0;
  int count = std::max(0, pdf->FPDF_GetPageCount(handle));
  // Page 0 decides for the whole document: if it has no label, the other pages are not asked.
  doc->has_page_labels = count > 0 && page_label(pdf, handle, 0).has_value();
  doc->pages.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto [w, h] = page_size_or_letter(pdf, handle, i);
    std::optional<std::string> label = doc->has_page_labels ? page_label(pdf, handle, i) : std::nullopt;
    doc->pages.push_back(PageEntry{doc->next_page_uid++, w, h, std::move(label), 0});
  }
  doc->prepared.assign(doc->pages.size(), false);
  if (pdf->FPDF_GetFormType(handle) != FORMTYPE_NONE) {
    // If form filling cannot start, the document still opens, with `form` left empty.
    if (auto form = pdfium::FormFill::init(pdf, handle)) doc->form.emplace(std::move(*form));
  }
  return doc;
}

std::expected<EngineDoc*, std::string> find_engine_doc(EngineContext& engine, DocId doc) {
  // Larger ids would turn negative in the cast below, so they are refused first.
  if (doc > static_cast<DocId>(std::numeric_limits<std::int32_t>::max()))
    return std::unexpected(std::string(kDocumentClosed));
  auto it = engine.docs.find(static_cast<std::int32_t>(doc));
  if (it == engine.docs.end()) return std::unexpected(std::string(kDocumentClosed));
  // The count rises for each successful lookup, including those for a page size or a close. The
  // returned pointer stays owned by the map and dies with its entry.
  ++it->second->jobs;
  return it->second.get();
}

std::expected<std::pair<float, float>, std::string> find_engine_page(EngineContext& engine, DocId doc,
                                                                     std::uint64_t page) {
  auto found = find_engine_doc(engine, doc);
  if (!found) return std::unexpected(found.error());
  const auto& pdf = engine.pdfium;
  FPDF_DOCUMENT handle = (*found)->handle();
  // The comparison is made in 64 bits, so a huge page number is refused before the cast to int
  // could shorten it.
  if (page >= static_cast<std::uint64_t>(std::max(0, pdf->FPDF_GetPageCount(handle))))
    return std::unexpected(std::string("PageIndexOutOfBounds"));
  FS_SIZEF size{};
  // Unlike page_size_or_letter, a failure here is reported and not covered by a default size.
  if (!pdf->FPDF_GetPageSizeByIndexF(handle, static_cast<int>(page), &size))
    return std::unexpected(pdfium::last_error_text(pdf));
  return std::pair{size.width, size.height};
}

std::expected<void, std::string> prepare_page(const pdfium::Pdfium& pdf, EngineDoc& doc, std::uint64_t page,
                                              FPDF_PAGE loaded) {
  if (page >= doc.pages.size() || page >= doc.prepared.size()) return std::unexpected(std::string(kPageNotFound));
  if (doc.prepared[page]) return {};
  doc.prepared[page] = true;
  (void)sync_hidden_annots(pdf, doc, static_cast<std::uint32_t>(page), loaded);
  return {};
}

// Works in two passes, restoring what is no longer wanted and then hiding what is new. With a
// record of {2: 4} and 5 wanted, annotation 2 gets flags 4 back, annotation 5 goes from 4 to 6,
// and the record becomes {5: 4}.
bool sync_hidden_annots(const pdfium::Pdfium& pdf, EngineDoc& doc, std::uint32_t index, FPDF_PAGE page) {
  int count = std::max(0, pdf->FPDFPage_GetAnnotCount(page));
  auto wanted = wanted_hidden(pdf, doc, page, index, count);
  auto& record = doc.hidden_annots[index];
  bool changed = false;
  for (auto it = record.begin(); it != record.end();) {
    if (wanted.contains(it->first)) {
      ++it;
      continue;
    }
    if (auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, static_cast<int>(it->first))))
      pdf->FPDFAnnot_SetFlags(annot.get(), it->second);
    // The entry goes even if the annotation could not be opened, and the page still counts as
    // changed.
    it = record.erase(it);
    changed = true;
  }
  for (std::uint32_t j : wanted) {
    // Recorded annotations are skipped so that their saved flags stay the original ones, without
    // the hidden bit set here.
    if (record.contains(j) || j >= static_cast<std::uint32_t>(count)) continue;
    auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, static_cast<int>(j)));
    if (!annot) continue;
    int flags = pdf->FPDFAnnot_GetFlags(annot.get());
    if (!(flags & FPDF_ANNOT_FLAG_HIDDEN)) {
      // Adding equals setting the bit, because the test above found it clear.
      pdf->FPDFAnnot_SetFlags(annot.get(), flags + FPDF_ANNOT_FLAG_HIDDEN);
      changed = true;
    }
    // An annotation that was already hidden is recorded too, so a later restore leaves it hidden.
    record.emplace(j, flags);
  }
  return changed;
}

void serve_open(EngineContext& engine, request::Open& open) {
  const auto started = std::chrono::steady_clock::now();
  const auto& pdf = engine.pdfium;
  auto bytes = read_whole_file(open.path);
  if (!bytes) return send_reply(open.reply, std::unexpected("could not read file: " + bytes.error()));
  auto document = pdfium::load_document(pdf, std::move(*bytes), open.password);
  if (!document)
    return send_reply(open.reply, std::unexpected(document.error().needs_password() ? std::string("password")
                                                                                     : document.error().text));
  if (pdf->FPDF_GetPageCount(document->get()) <= 0) return send_reply(open.reply, std::unexpected(std::string(kNoPages)));
  // The guard needs the handle before the document is moved into the record on the next line.
  std::optional<std::string> guard = guard_for(pdf, document->get());
  auto doc = load_engine_doc(pdf, open.path, std::move(*document), open.password, engine.undo_folder);
  // The answer copies the id and pages before the record is moved away and the id advances: with
  // next_id at 5, the reply says 5, the map stores 5 and the next document gets 6.
  OpenAnswer answer{engine.next_id, doc->pages, doc->encrypted, std::move(guard), 0};
  engine.docs[engine.next_id++] = std::move(doc);
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  answer.open_ms = took.count();
  send_reply(open.reply, std::move(answer));
}

void serve_close(EngineContext& engine, DocId doc) {
  auto found = find_engine_doc(engine, doc);
  // An unknown id is ignored, as a close request has no reply to carry an error.
  if (found) engine.docs.erase(static_cast<std::int32_t>(doc));
}

void serve_markups_loaded(EngineContext& engine, request::MarkupsLoaded& loaded) {
  auto found = find_engine_doc(engine, loaded.doc);
  if (!found) return send_reply(loaded.reply, std::unexpected(found.error()));
  EngineDoc& doc = **found;
  // For a detached document the lists are discarded and no page is reported as changed.
  if (doc.markups_detached) return send_reply(loaded.reply, RevisionChanges{});
  doc.markup_lists = std::move(loaded.lists);
  RevisionChanges changes;
  for (std::uint32_t j = 0; j < doc.prepared.size() && j < doc.pages.size(); ++j) {
    // Unprepared pages need no work now: prepare_page will use the stored lists when they are
    // first needed.
    if (!doc.prepared[j]) continue;
    auto page = pdfium::load_page(engine.pdfium, doc.handle(), static_cast<int>(j));
    if (!page || !sync_hidden_annots(engine.pdfium, doc, j, page->get())) continue;
    // Pages draw from one counter per document: from revision 7, two changed pages get 8 and 9.
    doc.pages[j].rev = ++doc.revision;
    changes.emplace_back(j, doc.pages[j].rev);
  }
  send_reply(loaded.reply, std::move(changes));
}

}  // namespace velmo::pdf
