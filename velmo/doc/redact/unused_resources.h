// What a redacted page's resources keep after its content lost the marked
// pieces: a pattern, form, font, graphics state, shading or property list
// that nothing on the page names any more still holds what it drew or
// said, such as a pattern cell's text or a property list's /ActualText.
// Taken out at the object level once the pages are clean.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "velmo/doc/redact/redacted_leftovers.h"

namespace velmo::pdf {
struct DocumentRecord;
}

namespace velmo::doc::redact {

// On each redacted page, and in every form, tiling pattern and Type 3 font
// it still draws with: drops the resource entries no operator names, and
// the alternate and actual texts of property lists still named that hold
// one of the `marked` texts (compact, without white space). A page whose
// content cannot all be read keeps its resources. The document is
// reloaded only when something changed; answers whether it was.
std::expected<bool, std::string> remove_unused_resources(pdf::DocumentRecord& doc,
                                                         const std::vector<RedactedPage>& pages,
                                                         const std::vector<std::string>& marked);

}  // namespace velmo::doc::redact
