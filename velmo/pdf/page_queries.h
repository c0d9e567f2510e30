// The page queries the engine answers itself: segments for snapping, word
// boxes for selection, the bookmarks, and the engine side of comparing a
// page of one open document with a page of another.
#pragma once

#include <vector>

#include "velmo/pdf/engine_request.h"
#include "velmo/pdf/page_walkers.h"

namespace velmo::pdf {

struct EngineContext;

inline constexpr int kMaxWordChars = 400'000;
inline constexpr std::size_t kMaxOutlineEntries = 5000;
inline constexpr std::uint32_t kMaxOutlineDepth = 8;

std::vector<float> page_word_boxes(const pdfium::Pdfium& pdf, FPDF_PAGE page);
std::vector<OutlineEntry> document_outline(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document);
// One item per drawn object of a loaded page, for the vector comparison.
std::vector<VectorItem> collect_page_vectors(const pdfium::Pdfium& pdf, FPDF_PAGE page);

void serve_page_vectors(EngineContext& engine, request::PageVectors& r);
void serve_page_words(EngineContext& engine, request::PageWords& r);
void serve_outline(EngineContext& engine, request::Outline& r);
void serve_overlay(EngineContext& engine, request::Overlay& r);
void serve_vector_diff(EngineContext& engine, request::VectorDiff& r);

}  // namespace velmo::pdf
