// Writing parts of an open document to files of their own: chosen pages as
// a new PDF, pages as pictures, the pictures placed on the pages, and the
// list of blank pages. The document, its history and its flags never change.
// Engine thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ostrane/session/doc_session.h"

namespace ostrane::doc {

inline constexpr std::uint32_t kNarrowestPicture = 16;
inline constexpr std::uint32_t kWidestPicture = 12000;

// The pages, in the given order (a uid may repeat), written to a temporary
// sibling and renamed over `dest`; annotations deleted in the history are
// left out. A failure leaves `dest` as it was and no temporary file.
std::expected<void, std::string> export_pages_pdf(const pdf::DocSession& session, const std::vector<pdf::PageUid>& uids,
                                                  const std::filesystem::path& dest);

// round(points / 72 × dpi), held to 16 … 12000 pixels.
std::uint32_t picture_width(float points, float dpi);

// "jpg" and "tif" stand for themselves; any other text is "png".
std::string_view picture_extension(std::string_view format);

// "<stem> p<number>.<extension>", the number zero-filled to two digits or
// to as many as the page count has.
std::string page_picture_name(std::string_view stem, std::size_t number, std::size_t page_count,
                              std::string_view extension);

// One picture file per uid, named after the page's place in the document and
// never over an existing file ("… (2).png"); the number of uids. Files
// written before a failure stay; the file that failed does not.
std::expected<std::uint64_t, std::string> export_page_images(const pdf::DocSession& session,
                                                             const std::vector<pdf::PageUid>& uids,
                                                             const std::filesystem::path& dir, std::string_view format,
                                                             float dpi);

// The pictures placed on the pages as PNG files; the number written.
std::expected<std::uint64_t, std::string> extract_doc_pictures(const pdf::DocSession& session,
                                                               const std::filesystem::path& dir);

// The uids of pages with no text and almost no ink, in page order.
std::expected<std::vector<pdf::PageUid>, std::string> find_blank_pages(const pdf::DocSession& session);

}  // namespace ostrane::doc
