/*
 * Reads annotation entries from a separate copy of one page by two routes: PDFium for the colour,
 * and qpdf for the quadrilaterals once the copy has been saved and parsed again. Both start from
 * copy(), and each stage is tried once per object with its outcome kept, failure included. Reading
 * a colour strips the appearance in the copy but leaves QuadPoints alone, so the two readers can
 * be called in either order.
 */
#include "ostrane/doc/annot_values.h"

#include <algorithm>

namespace ostrane::doc {

using velmo::doc::redact::MarkBox;
using velmo::doc::redact::MarkBoxes;

// The flag is separate from copy_ so that a failed copy is not attempted again for the next
// annotation. The pointer stays owned by this object.
velmo::pdf::LonePage* AnnotValues::copy() {
  if (!tried_copy_) {
    tried_copy_ = true;
    if (auto made = velmo::pdf::copy_page_alone(pdf_, document_, page_index_)) copy_.emplace(std::move(*made));
  }
  return copy_ ? &*copy_ : nullptr;
}

std::optional<Rgba> AnnotValues::color(int annot_index) {
  velmo::pdf::LonePage* lone = copy();
  if (!lone) return std::nullopt;
  // The caller's index is used unchanged, which relies on the copy keeping the page's annotation
  // order.
  auto annot = velmo::pdfium::adopt<velmo::pdfium::Annotation>(pdf_, pdf_->FPDFPage_GetAnnot(lone->page.get(), annot_index));
  if (!annot) return std::nullopt;
  // In the copy the appearance may go: without it PDFium reads C.
  pdf_->FPDFAnnot_SetAP(annot.get(), FPDF_ANNOT_APPEARANCEMODE_NORMAL, nullptr);
  unsigned r = 0, g = 0, b = 0, a = 0;
  if (!pdf_->FPDFAnnot_GetColor(annot.get(), FPDFANNOT_COLORTYPE_Color, &r, &g, &b, &a)) return std::nullopt;
  return Rgba{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), 255};
}

QPDFObjectHandle AnnotValues::annot_dictionary(int annot_index) {
  if (!tried_objects_) {
    // Set before the work starts, so the early returns below count as the one attempt too.
    tried_objects_ = true;
    velmo::pdf::LonePage* lone = copy();
    if (!lone) return QPDFObjectHandle::newNull();
    auto saved = velmo::pdfium::save_document(pdf_, lone->document.get());
    if (!saved) return QPDFObjectHandle::newNull();
    if (auto read = velmo::doc::read_object_document(std::move(*saved), std::nullopt)) objects_.emplace(std::move(*read));
  }
  if (!objects_) return QPDFObjectHandle::newNull();
  // qpdf reports damaged structure by throwing; here that becomes a null object, which quads()
  // turns into an empty result.
  try {
    std::vector<QPDFObjectHandle> pages = objects_->qpdf->getAllPages();
    if (pages.empty()) return QPDFObjectHandle::newNull();
    QPDFObjectHandle annots = pages.front().getKey("/Annots");
    if (!annots.isArray() || annot_index < 0 || annot_index >= annots.getArrayNItems())
      return QPDFObjectHandle::newNull();
    return annots.getArrayItem(annot_index);
  } catch (const std::exception&) {
    return QPDFObjectHandle::newNull();
  }
}

MarkBoxes AnnotValues::quads(int annot_index) {
  QPDFObjectHandle annot = annot_dictionary(annot_index);
  MarkBoxes boxes;
  if (!annot.isDictionary()) return boxes;
  QPDFObjectHandle points = annot.getKey("/QuadPoints");
  if (!points.isArray()) return boxes;
  std::vector<float> values;
  for (int i = 0; i < points.getArrayNItems(); ++i) {
    double value = 0;
    // One entry that is not a number discards the whole list, as the grouping by eight could no
    // longer be trusted.
    if (!points.getArrayItem(i).getValueAsNumber(value)) return {};
    values.push_back(static_cast<float>(value));
  }
  // Eight numbers, four corners, to each quadrilateral; a part left over is none.
  for (std::size_t q = 0; q + 8 <= values.size(); q += 8) {
    // Taking minimum and maximum makes the corner order irrelevant: (10,50), (90,50), (10,40),
    // (90,40) give the box 10, 40, 90, 50.
    const float xs[] = {values[q], values[q + 2], values[q + 4], values[q + 6]};
    const float ys[] = {values[q + 1], values[q + 3], values[q + 5], values[q + 7]};
    boxes.push_back(MarkBox{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                            *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)});
  }
  return boxes;
}

}  // namespace ostrane::doc
