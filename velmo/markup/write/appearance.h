// Appearance streams of markup annotations: the markup's Shape, the same
// paths and text runs the viewer paints, as a form XObject in the page's
// user space, with the fonts and graphics states it needs.
#pragma once

#include <array>

#include "velmo/markup/parse/file_structure.h"
#include "velmo/markup/pdfobj/pdf_object.h"
#include "velmo/markup/shape.h"

namespace velmo::markup {

// Makes the form XObject (and any base-14 font the update lacks) as new
// objects of the write; returns the reference for AP /N. `outer` is the
// annotation box [x0 y0 x1 y1] in user space before rounding.
PdfRef markup_appearance(WriterContext& context, const Shape& shape, const std::array<double, 4>& outer,
                         const PageFrame& frame);

// The update's one empty appearance, shared by every reply it writes.
PdfRef empty_appearance(WriterContext& context);

// The content stream alone; `fonts` and `states` collect the resources used.
struct AppearanceResources {
  std::vector<std::string> fonts;  // base-14 names, resource F0, F1, …
  struct State {
    double stroke = 1, fill = 1;
    bool multiply = false;
    friend bool operator==(const State&, const State&) = default;
  };
  std::vector<State> states;  // resource GS0, GS1, …
};
std::string appearance_content(const Shape& shape, const PageFrame& frame, AppearanceResources& resources);

}  // namespace velmo::markup
