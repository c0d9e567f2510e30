// Text objects taken out of form objects, written into the file. PDFium
// forgets a form's children as asked but writes the form's content stream as
// it was read, so the text would stay in the file. Each cut names the text by
// its place: which form object of the page (and of each form below it) holds
// it, and which of that form's text objects it is. PDFium makes one text
// object per text-showing operator and one form object per form drawn, in
// content order, so the same places are found again in the streams; counts
// kept with each place guard against a stream that reads differently.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::pdf {
struct DocumentRecord;
}

namespace velmo::doc::redact {

// One step down: the form among the holder's form objects, and how many the
// holder has.
struct FormStep {
  std::size_t index = 0;
  std::size_t count = 0;
};

struct FormTextCut {
  std::size_t page = 0;
  std::vector<FormStep> forms;  // from the page's form objects down to the text's own form
  std::size_t text = 0;         // among its form's text objects, before any was cut
  std::size_t texts = 0;        // how many text objects that form had
};

// Where `object` stands inside the top-level form `top` (nested forms
// included), before anything was cut; false when it is not inside.
bool place_in_form(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT top, FPDF_PAGEOBJECT object, FormTextCut& cut);

// The page-level step of a cut: `top` among the page's form objects now.
bool place_top_form(const pdfium::Pdfium& pdf, FPDF_PAGE page, FPDF_PAGEOBJECT top, FormTextCut& cut);

// Writes the cuts into the forms' streams (a form used elsewhere too is
// copied for the page first) and reloads the document. A stream that does
// not read as PDFium read it is left as it was: the check after the pass
// then finds the text and the page goes to a blunter mode.
std::expected<void, std::string> write_form_text_cuts(pdf::DocumentRecord& doc, const std::vector<FormTextCut>& cuts);

}  // namespace velmo::doc::redact
