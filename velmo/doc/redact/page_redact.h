// Removing what lies under one page's redaction marks, so that it is gone
// from the file rather than covered: marked characters out of the text,
// paths cut, marked pixels overwritten, forms searched, the marks and the
// annotations they overlap deleted, and every mark painted over. The page's
// text is read back afterwards; a mode that cannot guarantee a clean page
// says so and the caller runs the page again in a blunter mode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velmo/doc/redact/content_edit.h"
#include "velmo/doc/redact/form_text_cut.h"
#include "velmo/doc/redact/mark_box.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::pdf {
struct DocumentRecord;
}

namespace velmo::doc::redact {

// From the finest to the bluntest.
enum class RedactMode : std::uint8_t { chars = 0, objects = 1, forms = 2, picture = 3 };

struct PageRedaction {
  MarkBoxes boxes;  // every applied mark box, in annotation order
  std::uint64_t marks = 0;
  bool blunt = false;  // a path could not be cut, or a text inside a form, went whole
  std::vector<FormTextCut> form_cuts;  // texts taken out of forms, still to be written into their streams
  MarkBoxes removed;  // bounds of the pieces removed whole, which may reach beyond the boxes
  // What is still to be written into the page's streams; none when PDFium
  // wrote the page's content anew.
  std::optional<PageContentEdit> content_edit;
};

struct Escalate {};  // run the page again in the next mode
struct ToRaster {};  // run the page again as a picture

using PageOutcome = std::variant<PageRedaction, Escalate, ToRaster, std::string>;

// How the page's changed content is written: into its own streams where
// every change can be, or by PDFium anew.
enum class ContentWay : std::uint8_t { streams, regenerate };

PageOutcome redact_page(pdf::DocumentRecord& doc, std::uint32_t uid, std::uint32_t colour, RedactMode mode,
                        ContentWay way = ContentWay::streams);

// Deletes the listed mark annotations and every other annotation but popups
// (and the app's own markups) that overlaps a box, from the last index down.
void remove_marked_annots(const pdfium::Pdfium& pdf, FPDF_PAGE page, const std::vector<int>& marks,
                          const std::vector<std::uint32_t>& keep, const MarkBoxes& boxes);

// The form object (`form` or one nested in it) whose direct child `object` is.
FPDF_PAGEOBJECT form_contains_object(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT form, FPDF_PAGEOBJECT object);

}  // namespace velmo::doc::redact
