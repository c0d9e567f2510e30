// Turning a page into RGBA pixels for the viewer.
#pragma once

#include <cstdint>
#include <functional>
#include <expected>
#include <string>

#include "velmo/pdf/engine_request.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"

namespace velmo::pdf {

struct EngineContext;
class EngineHandle;
struct EngineDoc;

inline constexpr std::uint32_t kViewerMaxSide = 8192;
inline constexpr std::uint32_t kPictureMaxSide = 14000;

// A render still in PDFium's bitmap, for callers that read the pixels once and
// need no RGBA copy: rows of B, G, R, unused, `stride` bytes apart.
struct BgrxRender {
  pdfium::Bitmap bitmap;
  const std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The same render as render_page_rgba, left in its bitmap.
std::expected<BgrxRender, std::string> render_page_bgrx(const pdfium::Pdfium& pdf, FPDF_PAGE page, const Region& region,
                                                        std::uint32_t max_side, FPDF_FORMHANDLE form);

// Renders `region` of a loaded page into RenderedImage bytes, each side
// clamped to `max_side` (0 becomes 1), form fields drawn when a form handle is
// given.
std::expected<Bytes, std::string> render_page_rgba(const pdfium::Pdfium& pdf, FPDF_PAGE page, const Region& region,
                                                   std::uint32_t max_side, FPDF_FORMHANDLE form);

// The same for the page at `index` of `document`, loaded as `page`, drawn so
// that nothing is written into the document (page_to_draw); the form draws
// its fields on the page itself only.
std::expected<Bytes, std::string> render_page_rgba(const pdfium::Pdfium& pdf, FPDF_DOCUMENT document, int index,
                                                   FPDF_PAGE page, const Region& region, std::uint32_t max_side,
                                                   FPDF_FORMHANDLE form);

// One viewer render of a page of an open document, its markup annotations
// hidden first.
std::expected<Bytes, std::string> render_region(const pdfium::Pdfium& pdf, EngineDoc& doc, std::uint64_t page,
                                                const Region& region, RenderKind kind);

void serve_render(EngineContext& engine, request::Render& render);

// The render command's work without a waiting thread: `answer` gets the
// result exactly once, on the engine thread (or here, "engine stopped", when
// the engine has ended).
void render_then(EngineHandle& engine, DocId doc, std::uint64_t page, const Region& region, RenderKind kind,
                 std::move_only_function<void(std::expected<Bytes, std::string>)> answer);

}  // namespace velmo::pdf
