// Opening a file into a new document session on the engine thread.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ostrane/pdf/engine/engine_state.h"

namespace ostrane::pdf {

// Builds the session of a loaded document: an empty page graveyard, pages
// with uids 1 … n and revision 0, nothing pending.
std::expected<std::unique_ptr<DocSession>, std::string> new_doc_session(const velmo::pdfium::Pdfium& pdf, DocId id,
                                                                        std::filesystem::path path,
                                                                        velmo::pdfium::Document document,
                                                                        std::optional<std::string> password,
                                                                        double open_ms);

// Reads and loads the file, takes the next document id and keeps the new
// session under it. "password" for a missing or wrong password (no id used),
// "could not read file: …" when the file cannot be read.
std::expected<DocState, std::string> open_document(Engine& engine, const std::filesystem::path& path,
                                                   const std::optional<std::string>& password);

// Milliseconds since `start`, with the fraction; 0 for a clock that went back.
double milliseconds_since(std::chrono::steady_clock::time_point start);

}  // namespace ostrane::pdf
