// The document details written into an XMP metadata packet as plain text
// edits, so that everything else in the packet stays byte for byte: the
// first list item of dc:title, dc:creator and dc:description, and the
// pdf:Keywords element or attribute. Nothing is added that is not there.
#pragma once

#include <string>
#include <string_view>

#include "velmo/edit_records/marks_records.h"

namespace velmo::doc {

// & < > and " as entities; apostrophes and control characters unchanged.
std::string xml_escape(std::string_view text);

// The text of the first rdf:li inside the first <element> (a start tag
// without attributes) replaced by `value`; unchanged when any part is missing.
std::string write_rdf_list(std::string_view xmp, std::string_view element, std::string_view value);

// Title, author, subject, then keywords.
std::string write_xmp(std::string_view xmp, const edit::DocInfo& info);

}  // namespace velmo::doc
