// How a markup is stored as a PDF annotation: standard keys for what PDF can
// say (subtype, geometry, colours, texts, dates, line endings, measurement),
// the private `Velmo` dictionary for the app's own style and review fields,
// reply and review-state annotations, and the page's sheet-scale viewport.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velmo/markup/measure.h"
#include "velmo/markup/parse/file_structure.h"
#include "velmo/markup/pdfobj/pdf_object.h"

namespace velmo::markup {

// The annotation dictionary of a markup, built on `existing` (whose keys the
// app does not write survive). With `redraw` the geometry keys and a new
// appearance are written too; the appearance objects go into the context.
PdfDict markup_annotation(WriterContext& context, const Markup& markup, const PageFrame& frame,
                          ObjectId page, std::optional<PdfDict> existing, bool redraw, Units units);

// A reply annotation at (x, y) in user space, before its Contents and F.
PdfDict reply_annotation(WriterContext& context, ObjectId parent, ObjectId page, double x, double y,
                         std::string_view author, std::string_view date, std::string_view nm);

// "None" for Open or empty, "Completed" for Resolved, else the status itself.
std::string review_state(std::string_view status);

PdfDict measure_dict(const Scale& scale, LengthUnit unit);
PdfDict number_format_dict(std::string_view unit, double factor, std::int64_t denominator);

// The app's own viewport of a page's sheet scale, named "Velmo sheet scale".
PdfDict sheet_scale_viewport(const PageFrame& frame, const Scale& scale, LengthUnit unit);
inline constexpr std::string_view sheet_scale_viewport_name = "Velmo sheet scale";

}  // namespace velmo::markup
