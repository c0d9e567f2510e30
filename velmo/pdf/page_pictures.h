// Sheet pictures: a page rendered at a requested resolution on the engine
// thread, then (off it) the markup layers blended on and the file encoded.
#pragma once

#include <optional>

#include "velmo/pdf/engine.h"
#include "velmo/pdf/picture_codec.h"
#include "velmo/pdf/picture_scale.h"

namespace velmo::pdf {

struct EngineDoc;

// The engine-thread part: the page's pixels within the picture bounds.
EngineResult<RgbaImage> page_picture_job(const pdfium::Pdfium& pdf, EngineDoc& doc, std::uint64_t page, double scale,
                                         const std::optional<ClipRect>& clip);

EngineResult<RgbaImage> request_page_picture(EngineHandle& engine, DocId doc, std::uint64_t page, double scale,
                                             const std::optional<ClipRect>& clip);

}  // namespace velmo::pdf
