/*
 * Finds and loads pages by uid, renews their size and revision after a change, swaps in a reloaded
 * document, and writes dates and annotation texts. Pages are addressed by uid, while PDFium wants
 * an index; `page_position` translates, which holds only while the page list and the document have
 * the same order. Code that changes a page's look calls `touch_pages`, and a swap of the whole
 * document touches them all.
 */
#include "ostrane/session/page_helpers.h"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "velmo/doc/annot_string.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace ostrane::doc {

namespace pdfium = velmo::pdfium;

std::expected<std::size_t, std::string> page_position(const DocSession& session, PageUid uid) {
  for (std::size_t i = 0; i < session.pages.size(); ++i)
    if (session.pages[i].uid == uid) return i;
  return std::unexpected(std::string(pdf::kPageNotFound));
}

std::expected<LoadedPage, std::string> load_page_by_uid(const DocSession& session, PageUid uid) {
  auto position = page_position(session, uid);
  if (!position) return std::unexpected(position.error());
  auto page = pdfium::load_page(session.pdf, session.handle(), static_cast<int>(*position));
  if (!page) return std::unexpected(page.error());
  auto view = velmo::pdf::view_transform(session.pdf, page->get());
  if (!view) return std::unexpected(view.error());
  return LoadedPage{std::move(*page), *view, *position};
}

std::expected<Box, std::string> page_box(const DocSession& session, PageUid uid) {
  auto loaded = load_page_by_uid(session, uid);
  if (!loaded) return std::unexpected(loaded.error());
  const auto& pdf = session.pdf;
  Box box{};
  // The crop box wins where the page has one; the media box is the fallback. Both are filled as
  // left, bottom, right, top.
  if (pdf->FPDFPage_GetCropBox(loaded->get(), &box[0], &box[1], &box[2], &box[3])) return box;
  if (pdf->FPDFPage_GetMediaBox(loaded->get(), &box[0], &box[1], &box[2], &box[3])) return box;
  return std::unexpected(std::string(kPageHasNoBox));
}

void touch_pages(DocSession& session, const std::vector<PageUid>& uids) {
  for (PageUid uid : uids) {
    auto position = page_position(session, uid);
    // A uid no longer in the list, such as that of a removed page, is skipped without an error.
    if (!position) continue;
    auto [w, h] = velmo::pdf::page_size_or_letter(session.pdf, session.handle(), static_cast<int>(*position));
    pdf::PageInfo& page = session.pages[*position];
    // Each page gets a number of its own: with the counter at 7, two pages become 8 and 9, and no
    // revision is handed out twice.
    page.rev = ++session.revision;
    page.w = w;
    page.h = h;
  }
}

void touch_all_pages(DocSession& session) {
  for (std::size_t i = 0; i < session.pages.size(); ++i) {
    auto [w, h] = velmo::pdf::page_size_or_letter(session.pdf, session.handle(), static_cast<int>(i));
    session.pages[i].rev = ++session.revision;
    session.pages[i].w = w;
    session.pages[i].h = h;
  }
}

std::expected<void, std::string> reload_document_bytes(DocSession& session, std::string bytes) {
  auto loaded = pdfium::load_document(session.pdf, std::move(bytes), session.password);
  if (!loaded) return std::unexpected(loaded.error().text);
  // Checked before the swap, so on a refusal the session still has its old document, form and
  // fonts.
  if (session.pdf->FPDF_GetPageCount(loaded->get()) != static_cast<int>(session.pages.size()))
    return std::unexpected(std::string(kCleanedLostPages));
  put_document_in_place(session, std::move(*loaded));
  return {};
}

void put_document_in_place(DocSession& session, pdfium::Document document) {
  // The form and the fonts belong to the old document and go before it.
  session.fonts.clear();
  session.form.reset();
  session.document = std::move(document);
  // The form is built on the new document's handle, so this must follow the assignment. If it
  // cannot be set up, the document stays in place without one.
  if (session.pdf->FPDF_GetFormType(session.handle()) != FORMTYPE_NONE) {
    if (auto form = pdfium::FormFill::init(session.pdf, session.handle())) session.form.emplace(std::move(*form));
  }
  touch_all_pages(session);
}

std::string pdf_date(std::int64_t seconds_since_1970) {
  using namespace std::chrono;
  // Times before 1970 are raised to 0, so -5 gives D:19700101000000Z.
  const sys_seconds moment{seconds{std::max<std::int64_t>(seconds_since_1970, 0)}};
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  // What is left after whole days is the time of day: 86461 seconds are one day and 61 seconds,
  // written D:19700102000101Z. The time is UTC, hence the closing Z.
  const hh_mm_ss time{moment - day};
  return fmt::format("D:{:04}{:02}{:02}{:02}{:02}{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

std::string pdf_date_now() {
  using namespace std::chrono;
  return pdf_date(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

bool set_annot_text_value(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key, std::string_view value) {
  // PDFium takes UTF-16 text here; the local keeps the converted buffer alive during the call.
  pdfium::WideString text(value);
  return pdf->FPDFAnnot_SetStringValue(annot, key, text.get());
}

std::string annot_text_value(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const char* key) {
  return velmo::doc::annot_string(pdf, annot, key);
}

}  // namespace ostrane::doc
