// What page-level redaction leaves elsewhere in the file: a form field whose
// widget was taken off the page still holds its value and appearance in the
// form's field tree, and a structure element whose marked content was cut
// out still carries the words as its alternate or actual text. Both are
// taken out at the object level once the pages are clean.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "velmo/doc/redact/mark_box.h"

namespace velmo::pdf {
struct DocumentRecord;
}

namespace velmo::doc::redact {

struct RedactedPage {
  std::size_t index = 0;  // position in the document
  MarkBoxes boxes;
  bool pictured = false;  // the whole page became a picture: all it held went
};

// Takes out of the object graph:
// - widgets on no page any more that lay on a redacted page (under a box, or
//   anywhere on a pictured page), from their parent's kids or the form's
//   fields, and every parent field left without kids;
// - structure references to annotations taken off a redacted page;
// - the alternate, actual and expanded texts of structure elements (and
//   their ancestors) whose marked content on a redacted page is gone, or
//   that hold one of the `marked` texts (compact, without white space);
// - the entries of the redacted pages' fonts' ToUnicode maps whose text
//   holds one of the `marked` texts.
// The document is reloaded only when something changed; answers whether it
// was.
std::expected<bool, std::string> remove_redacted_leftovers(pdf::DocumentRecord& doc,
                                                           const std::vector<RedactedPage>& pages,
                                                           const std::vector<std::string>& marked);

}  // namespace velmo::doc::redact
