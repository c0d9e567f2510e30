// What the properties dialog shows of an open document, read on the engine
// thread from PDFium and the engine's record of the document.
#pragma once

#include <nlohmann/json.hpp>

namespace velmo::pdf {
struct EngineDoc;
}

namespace velmo::files {

// "1.0" … "1.7", "2.0"; "Other(n)" for any other number; "Unset" when
// PDFium cannot tell.
std::string pdf_version_text(bool known, int version);

// {title, author, subject, keywords, creator, producer, created, modified,
// version, pages, fileSize, encrypted, pageSize, hasForm, tagged,
// attachments}. Never fails: what cannot be read takes its empty value.
nlohmann::ordered_json doc_properties_job(pdf::EngineDoc& doc);

}  // namespace velmo::files
