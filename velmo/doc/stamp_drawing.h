// How a stamp is drawn into the annotation just made for it: a redaction
// mark's dashed outline, a text stamp's lines as text objects and a picture
// as an image object. Both apps' stamps look alike and come from here; the
// picture's error texts are each app's own.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "velmo/doc/pdfium_routines.h"
#include "velmo/doc/picture_texts.h"
#include "velmo/edit_records/annot_spec.h"

namespace velmo::doc {

// left, bottom, right, top in page space.
using PageBox = std::array<float, 4>;

// The annotation being drawn, on its page of `document`.
struct StampTarget {
  const pdfium::Pdfium& pdf;
  FPDF_DOCUMENT document;
  const PageViewTransform& view;
  FPDF_ANNOTATION annot;
};

// Opacity 0 to 1 as an alpha byte, rounded half away from zero.
std::uint8_t alpha_byte(float opacity);
bool set_annot_rect(const pdfium::Pdfium& pdf, FPDF_ANNOTATION annot, const PageBox& box);
PageBox grown(PageBox box, float by);
PageBox united(const PageBox& a, const PageBox& b);
// The page-space bounding box of a display rectangle's four corners.
PageBox page_box_of(const PageViewTransform& view, const edit::Rect& rect);

std::expected<void, std::string> draw_redact_mark(const StampTarget& target, const edit::RedactMark& mark);

// One text object per non-empty line, upright as displayed, and the union of
// their bounds (none when every line is empty).
struct TextLines {
  std::vector<pdfium::PageObject> objects;
  std::optional<PageBox> bounds;
};
std::expected<TextLines, std::string> text_line_objects(const StampTarget& target, FPDF_FONT font,
                                                        const edit::TextStamp& stamp);
// Puts the objects into the annotation, which owns them afterwards.
std::expected<void, std::string> append_objects(const StampTarget& target, std::vector<pdfium::PageObject>& objects,
                                                const char* refusal);

std::expected<void, std::string> draw_text_stamp(const StampTarget& target, FPDF_FONT font,
                                                 const edit::TextStamp& stamp);
std::expected<void, std::string> draw_image_stamp(const StampTarget& target, const edit::ImageStamp& stamp,
                                                  const PictureTexts& texts = {});

}  // namespace velmo::doc
