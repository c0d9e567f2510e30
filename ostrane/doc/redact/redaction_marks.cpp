/*
 * Walks the pages of a session, loads each by uid and turns its waiting annotations into
 * RedactionMark records, which a second step writes as JSON. Reading changes nothing in the
 * session, and one page that fails to load fails the whole read.
 */
#include "ostrane/doc/redact/redaction_marks.h"

#include <algorithm>

#include "ostrane/session/page_helpers.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/pdf/json_float.h"

namespace ostrane::doc::redact {

namespace pdfium = velmo::pdfium;
namespace vr = velmo::doc::redact;

namespace {

// Undoing a placed mark only hides its annotation, so the hidden flag has to be tested or undone
// marks would still be listed.
bool is_waiting_mark(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot) {
  return !(pdf->FPDFAnnot_GetFlags(annot) & vr::kAnnotFlagHidden) && vr::is_redact_annot(pdf, annot);
}

}  // namespace

std::expected<std::vector<RedactionMark>, std::string> read_redaction_marks(const pdf::DocSession& session) {
  return read_redaction_marks(session, 0, session.pages.size());
}

std::expected<std::vector<RedactionMark>, std::string> read_redaction_marks(const pdf::DocSession& session,
                                                                            std::size_t first, std::size_t end) {
  const pdfium::Pdfium& pdf = session.pdf;
  std::vector<RedactionMark> marks;
  // An end past the last page is cut back, and a first at or beyond it gives an empty list.
  end = std::min(end, session.pages.size());
  for (std::size_t at = first; at < end; ++at) {
    const pdf::PageInfo& info = session.pages[at];
    auto page = load_page_by_uid(session, info.uid);
    if (!page) return std::unexpected(page.error());
    const int count = pdf->FPDFPage_GetAnnotCount(page->get());
    for (int i = 0; i < count; ++i) {
      auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page->get(), i));
      if (!annot || !is_waiting_mark(pdf, annot.get())) continue;
      const std::string name = vr::annot_string(pdf, annot.get(), "NM");
      // Deleted annotations are known by name, so one without a name can't be matched here and
      // stays in the list.
      if (!name.empty() && session.lookups.deleted_annots.contains(name)) continue;
      RedactionMark mark;
      mark.uid = info.uid;
      mark.page = static_cast<std::uint32_t>(page->position);
      // The index counts all annotations of the page, not just marks: an unnamed mark after two
      // links is "#2". Such an id holds only while the annotations before it stay in place.
      mark.id = name.empty() ? "#" + std::to_string(i) : name;
      FS_RECTF r{};
      // The annotation's edges are in page space and are converted through the page's view; if
      // they can't be read, the mark is still listed with its rect unset.
      if (pdf->FPDFAnnot_GetRect(annot.get(), &r))
        mark.rect = velmo::doc::display_rect(page->view, r.left, r.bottom, r.right, r.top);
      mark.label = vr::read_redact_spec(pdf, annot.get());
      marks.push_back(std::move(mark));
    }
  }
  return marks;
}

// The ordered type keeps the keys in the order they are set here.
nlohmann::ordered_json redaction_marks_json(const std::vector<RedactionMark>& marks) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const RedactionMark& mark : marks) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["uid"] = mark.uid;
    item["page"] = mark.page;
    item["id"] = mark.id;
    nlohmann::ordered_json rect = nlohmann::ordered_json::array();
    for (float v : mark.rect) rect.push_back(velmo::pdf::json_float(v));
    item["rect"] = std::move(rect);
    if (!mark.label.empty()) item["label"] = mark.label;
    out.push_back(std::move(item));
  }
  return out;
}

}  // namespace ostrane::doc::redact
