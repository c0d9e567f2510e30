/*
 * Turns one description into a PDFium annotation: a font is loaded if the kind has text, an empty
 * annotation of the matching subtype is made on the page, and a visitor writes the entries of that
 * kind. The entries common to all kinds follow only when the visitor succeeds; otherwise the new
 * annotation is taken off the page again. Descriptions use displayed coordinates, with y running
 * down from the top left, while PDFium takes unturned page space with y running up, so points are
 * converted through the page's view transform. The annotation handle is closed before returning,
 * while a page given to create_annot_on stays with its caller.
 */
#include "ostrane/annots/create_annot.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ostrane/annots/annot_font.h"
#include "ostrane/annots/annot_geometry.h"
#include "ostrane/annots/note_appearance.h"
#include "ostrane/session/page_helpers.h"
#include "velmo/doc/stamp_drawing.h"
#include "velmo/text/utf8.h"

namespace ostrane::annots {

namespace {

namespace pdfium = velmo::pdfium;
using velmo::doc::PageBox;
using velmo::doc::StampTarget;
using velmo::pdf::PageViewTransform;

// The print bit of the PDF annotation flags; without it viewers show the annotation on screen but
// leave it out of printouts.
constexpr int kPrintFlag = 4;
constexpr const char* kNoText = "PDFium could not create text";

// The editor's own texts for pictures that cannot be placed.
const velmo::doc::PictureTexts kPictureTexts{
    .bad_data = "bad image data",
    .unreadable = "could not read image: ",
    .not_made = "PDFium could not create the image",
    .not_placed = "PDFium could not place the image",
    .decode_limit = velmo::doc::kPictureDecodeLimit,
};

FS_POINTF user_point(const PageViewTransform& view, Point p) {
  const auto q = velmo::doc::to_page(view, p[0], p[1]);
  return {static_cast<float>(q.x), static_cast<float>(q.y)};
}

Point displayed(const PageViewTransform& view, float x, float y) {
  const auto q = velmo::doc::to_display(view, x, y);
  return {static_cast<float>(q.x), static_cast<float>(q.y)};
}

// Grows a box (or starts one) by a page-space point.
void include(std::optional<PageBox>& box, FS_POINTF p) {
  const PageBox point{p.x, p.y, p.x, p.y};
  box = box ? velmo::doc::united(*box, point) : point;
}

// The case numbers are positions in the AnnotSpec variant: moving an alternative shifts them, and
// std::get throws when a number no longer matches its type. A new kind falls to the stamp default
// unless it gets a case.
int subtype_of(const AnnotSpec& spec) {
  switch (spec.index()) {
    case 0:
      switch (std::get<MarkupSpec>(spec).style) {
        case MarkupStyle::highlight: return FPDF_ANNOT_HIGHLIGHT;
        case MarkupStyle::underline: return FPDF_ANNOT_UNDERLINE;
        case MarkupStyle::strikeout: return FPDF_ANNOT_STRIKEOUT;
        case MarkupStyle::squiggly: return FPDF_ANNOT_SQUIGGLY;
      }
      return FPDF_ANNOT_HIGHLIGHT;
    case 1: return FPDF_ANNOT_TEXT;
    case 3: {
      const auto& shape = std::get<ShapeSpec>(spec);
      // Such an outline, a dotted one for example, is drawn as strokes in an ink list. KindEntries
      // asks the same question, so subtype and entries agree.
      if (!shape_is_square_or_circle(shape)) return FPDF_ANNOT_INK;
      return shape.ellipse ? FPDF_ANNOT_CIRCLE : FPDF_ANNOT_SQUARE;
    }
    case 2:
    case 4: return FPDF_ANNOT_INK;
    case 8: return FPDF_ANNOT_HIGHLIGHT;
    default: return FPDF_ANNOT_STAMP;  // image, text, callout
  }
}

// Each kind writes its own entries into the annotation just made.
struct KindEntries {
  pdf::DocSession& session;
  const doc::LoadedPage& page;
  // Borrowed from create_annot_on, which keeps the handle open during the visit and closes it
  // afterwards.
  FPDF_ANNOTATION annot;
  FPDF_FONT font;  // text boxes and callouts

  const pdfium::Pdfium& pdf() const { return session.pdf; }
  const PageViewTransform& view() const { return page.view; }
  StampTarget target() const { return {pdf(), session.handle(), page.view, annot}; }

  // PDFium keeps one CA per annotation and writes it on each call, whichever colour type is given.
  // It also refuses colours once an appearance stream exists, so they have to be set before one is
  // written.
  void colour(Colour c, std::uint8_t alpha, FPDFANNOT_COLORTYPE type = FPDFANNOT_COLORTYPE_Color) const {
    pdf()->FPDFAnnot_SetColor(annot, type, c[0], c[1], c[2], alpha);
  }
  void text(const char* key, std::string_view value) const {
    doc::set_annot_text_value(pdf(), annot, key, value);
  }
  void border(float width) const { pdf()->FPDFAnnot_SetBorder(annot, 0, 0, width); }

  // Adds the strokes in page space; gives their bounding box.
  std::optional<PageBox> ink(const std::vector<Stroke>& strokes) const {
    std::optional<PageBox> box;
    for (const Stroke& stroke : strokes) {
      if (stroke.empty()) continue;
      std::vector<FS_POINTF> points;
      points.reserve(stroke.size());
      for (const Point& p : stroke) {
        points.push_back(user_point(view(), p));
        include(box, points.back());
      }
      pdf()->FPDFAnnot_AddInkStroke(annot, points.data(), points.size());
    }
    return box;
  }

  // Ink with its width, rectangle and colour, as lines and dashed shapes have.
  void stroked(const std::vector<Stroke>& strokes, float width, Colour c, float opacity) const {
    const std::optional<PageBox> box = ink(strokes);
    border(width);
    // Half the line's width lies outside its path, so the box of the points alone would be too
    // tight. When all strokes are empty there is no box, and the rectangle is left unset.
    if (box) velmo::doc::set_annot_rect(pdf(), annot, velmo::doc::grown(*box, width));
    colour(c, opacity_alpha(opacity));
  }

  std::optional<PageBox> quads(const std::vector<Rect>& rects) const {
    std::optional<PageBox> box;
    for (const auto& [x, y, w, h] : rects) {
      // The corners are named as the reader sees them, so on a turned page they turn with the
      // text. The rect {10, 30, 80, 10} on an upright page 842 high gives (10, 812), (90, 812),
      // (10, 802) and (90, 802).
      const FS_POINTF ul = user_point(view(), {x, y}), ur = user_point(view(), {x + w, y});
      const FS_POINTF ll = user_point(view(), {x, y + h}), lr = user_point(view(), {x + w, y + h});
      const FS_QUADPOINTSF quad{ul.x, ul.y, ur.x, ur.y, ll.x, ll.y, lr.x, lr.y};
      pdf()->FPDFAnnot_AppendAttachmentPoints(annot, &quad);
      for (FS_POINTF p : {ul, ur, ll, lr}) include(box, p);
    }
    return box;
  }

  std::expected<void, std::string> operator()(const MarkupSpec& markup) const {
    if (auto box = quads(markup.rects)) velmo::doc::set_annot_rect(pdf(), annot, *box);
    colour(markup.color, opacity_alpha(markup.opacity));
    if (markup.text) text("Contents", *markup.text);
    return {};
  }

  std::expected<void, std::string> operator()(const NoteSpec& note) const {
    velmo::doc::set_annot_rect(pdf(), annot, velmo::doc::page_box_of(view(), {note.x, note.y, 20, 20}));
    colour(note.color, 255);
    text("Contents", note.contents);
    // Comes last, since the colour can no longer be set once the appearance exists. The rotation
    // is given in quarter turns, 0 to 3.
    doc::write_annot_appearance(pdf(), annot, pdf()->FPDFPage_GetRotation(page.get()));
    return {};
  }

  std::expected<void, std::string> operator()(const InkSpec& drawing) const {
    stroked(drawing.strokes, drawing.width, drawing.color, drawing.opacity);
    return {};
  }

  std::expected<void, std::string> operator()(const LineSpec& line) const {
    text("Subj", line.arrow ? "Arrow" : "Line");
    stroked(line_strokes(line), line.width, line.color, line.opacity);
    return {};
  }

  std::expected<void, std::string> operator()(const ShapeSpec& shape) const {
    // The fill is not written for a shape made of strokes, because ink has no interior colour.
    if (!shape_is_square_or_circle(shape)) {
      stroked(shape_strokes(shape), shape.width, shape.color, shape.opacity);
      text("Subj", shape.ellipse ? "Ellipse" : "Rectangle");
      return {};
    }
    velmo::doc::set_annot_rect(pdf(), annot, velmo::doc::page_box_of(view(), shape.rect));
    border(shape.width);
    const std::uint8_t alpha = opacity_alpha(shape.opacity);
    colour(shape.color, alpha);
    if (shape.fill) colour(*shape.fill, alpha, FPDFANNOT_COLORTYPE_InteriorColor);
    return {};
  }

  std::expected<void, std::string> operator()(const ImageSpec& picture) const {
    return velmo::doc::draw_image_stamp(target(), picture, kPictureTexts);
  }

  std::expected<void, std::string> operator()(const TextSpec& box) const {
    return velmo::doc::draw_text_stamp(target(), font, box);
  }

  std::expected<void, std::string> operator()(const CalloutSpec& callout) const;

  std::expected<void, std::string> operator()(const RedactSpec& mark) const {
    return velmo::doc::draw_redact_mark(target(), mark);
  }

  // A path through displayed points, stroked in the callout's colour.
  pdfium::PageObject path(const std::vector<Point>& points, bool closed, std::optional<Colour> fill,
                          std::uint8_t alpha, Colour stroke, float width) const {
    const FS_POINTF first = user_point(view(), points.front());
    auto object = pdfium::adopt<pdfium::PageObject>(pdf(), pdf()->FPDFPageObj_CreateNewPath(first.x, first.y));
    if (!object) return object;
    for (std::size_t i = 1; i < points.size(); ++i) {
      const FS_POINTF p = user_point(view(), points[i]);
      pdf()->FPDFPath_LineTo(object.get(), p.x, p.y);
    }
    if (closed) pdf()->FPDFPath_Close(object.get());
    if (fill) pdf()->FPDFPageObj_SetFillColor(object.get(), (*fill)[0], (*fill)[1], (*fill)[2], alpha);
    pdf()->FPDFPageObj_SetStrokeColor(object.get(), stroke[0], stroke[1], stroke[2], alpha);
    pdf()->FPDFPageObj_SetStrokeWidth(object.get(), width);
    pdf()->FPDFPath_SetDrawMode(object.get(), fill ? FPDF_FILLMODE_WINDING : FPDF_FILLMODE_NONE, 1);
    return object;
  }
};

// The frame around the text, the leader from the frame's nearest side to the
// tip, and the head at the tip; the text is drawn over the filled frame.
std::expected<void, std::string> KindEntries::operator()(const CalloutSpec& callout) const {
  const TextSpec& box = callout.box;
  // The text is laid out before anything is written, because the frame takes its size from the
  // text's bounds.
  auto lines = velmo::doc::text_line_objects(target(), font, box);
  if (!lines) return std::unexpected(lines.error());
  PageBox text_box;
  if (lines->bounds) {
    text_box = *lines->bounds;
  } else {
    // Without bounds to measure, the text is taken to be four sizes wide and one high in page
    // space: 56 by 14 at size 14.
    const FS_POINTF p = user_point(view(), {box.x, box.y});
    text_box = {p.x, p.y - box.size, p.x + 4 * box.size, p.y};
  }
  // On a turned page the lower left corner in page space is another corner on display, so all four
  // are converted and the smallest and largest coordinates taken.
  const std::array<Point, 4> corners{displayed(view(), text_box[0], text_box[1]),
                                     displayed(view(), text_box[2], text_box[1]),
                                     displayed(view(), text_box[0], text_box[3]),
                                     displayed(view(), text_box[2], text_box[3])};
  float x0 = corners[0][0], y0 = corners[0][1], x1 = x0, y1 = y0;
  for (const Point& c : corners) {
    x0 = std::min(x0, c[0]), y0 = std::min(y0, c[1]), x1 = std::max(x1, c[0]), y1 = std::max(y1, c[1]);
  }
  // At size 14 the padding is 5.6; below size 7.5 the minimum of 3 takes over.
  const float pad = std::max(0.4f * box.size, 3.0f);
  const float fx = x0 - pad, fy = y0 - pad, fw = x1 - x0 + 2 * pad, fh = y1 - y0 + 2 * pad;
  const float cx = fx + fw / 2, cy = fy + fh / 2;
  const float dx = callout.tip[0] - cx, dy = callout.tip[1] - cy;
  // Compares |dx| / fw with |dy| / fh without dividing, to find the side through which the line
  // from centre to tip leaves the frame. With a frame 60 by 30, dx = 50 and dy = 40, 1500 is below
  // 2400, so the leader starts at the middle of the bottom side although dx is larger. A tip
  // exactly at the centre gives the top side.
  const Point anchor = std::abs(dx) * fh > std::abs(dy) * fw ? Point{dx > 0 ? fx + fw : fx, cy}
                                                             : Point{cx, dy > 0 ? fy + fh : fy};
  const float lw = std::min(std::max(box.size / 12, 0.75f), 2.0f);
  const auto head = arrow_head(anchor, callout.tip, lw);
  const std::vector<Point> frame{{fx, fy}, {fx + fw, fy}, {fx + fw, fy + fh}, {fx, fy + fh}};

  std::optional<PageBox> bounds;
  for (const Point& p : frame) include(bounds, user_point(view(), p));
  for (const Point& p : {anchor, callout.tip, head[0], head[1], head[2]}) include(bounds, user_point(view(), p));
  // The four frame corners guarantee a box here. Lines are at most 2 wide, so the frame's sides
  // reach at most 1 past its corners, within the margin of 2.
  velmo::doc::set_annot_rect(pdf(), annot, velmo::doc::grown(*bounds, 2));

  const std::uint8_t alpha = velmo::doc::alpha_byte(box.opacity);
  std::vector<pdfium::PageObject> objects;
  objects.push_back(path(frame, true, Colour{255, 255, 255}, alpha, box.color, lw));
  objects.push_back(path({anchor, callout.tip}, false, std::nullopt, alpha, box.color, lw));
  objects.push_back(path({head.begin(), head.end()}, true, box.color, alpha, box.color, lw));
  // Checked before anything is appended, so that no partial callout gets into the annotation.
  if (std::ranges::any_of(objects, [](const auto& object) { return !object; }))
    return std::unexpected(std::string("PDFium could not create the callout"));
  for (auto& object : lines->objects) objects.push_back(std::move(object));
  if (auto appended = velmo::doc::append_objects(target(), objects, kNoText); !appended) return appended;
  text("Contents", box.text);
  text("Subj", "Callout");
  return {};
}

// Non-null exactly for the kinds that need a font; the pointer reaches into the description and
// lasts only as long as it does.
const std::string* text_of(const AnnotSpec& spec) {
  if (const auto* box = std::get_if<TextSpec>(&spec)) return &box->text;
  if (const auto* callout = std::get_if<CalloutSpec>(&spec)) return &callout->box.text;
  return nullptr;
}

void remember_picture(pdf::DocSession& session, const std::string& id, const ImageSpec& picture) {
  session.lookups.placed_pictures.insert_or_assign(id, picture.png);
  // Case matters: a picture labelled "signature" is kept only among the placed pictures.
  if (picture.label == "Signature" || picture.label == "Initials")
    session.lookups.signature_pictures.insert_or_assign(id, picture.png);
}

}  // namespace

std::uint8_t opacity_alpha(float opacity) { return std::isnan(opacity) ? 0 : velmo::doc::alpha_byte(opacity); }

std::string annot_author(const velmo::shell::EnvLookup& env) {
  for (const char* name : {"USERNAME", "USER"}) {
    const auto value = env(name);
    if (value && velmo::text::is_valid_utf8(*value)) return *value;
  }
  return "Ostrane";
}

std::expected<void, std::string> create_annot(pdf::DocSession& session, pdf::PageUid uid, const std::string& id,
                                              const AnnotSpec& spec) {
  auto page = doc::load_page_by_uid(session, uid);
  if (!page) return std::unexpected(page.error());
  return create_annot_on(session, *page, id, spec);
}

std::expected<void, std::string> create_annot_on(pdf::DocSession& session, doc::LoadedPage& page,
                                                 const std::string& id, const AnnotSpec& spec) {
  FPDF_FONT font = nullptr;
  // The font comes before the annotation, so a failure here has nothing to take off the page.
  if (const std::string* text = text_of(spec)) {
    auto loaded = load_text_font(session, *text);
    if (!loaded) return std::unexpected(loaded.error());
    font = *loaded;
  }
  const pdfium::Pdfium& pdf = session.pdf;
  auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_CreateAnnot(page.get(), subtype_of(spec)));
  if (!annot) return std::unexpected(std::string("PDFium could not create the annotation"));

  auto written = std::visit(KindEntries{session, page, annot.get(), font}, spec);
  if (!written) {
    // Nothing of an annotation that could not be made stays on the page.
    const int index = pdf->FPDFPage_GetAnnotIndex(page.get(), annot.get());
    // The index was taken while the handle was open, because PDFium finds it by the handle; the
    // handle then goes before the annotation it refers to is removed.
    annot.reset();
    if (index >= 0) pdf->FPDFPage_RemoveAnnot(page.get(), index);
    return std::unexpected(written.error());
  }
  doc::set_annot_text_value(pdf, annot.get(), "NM", id);
  doc::set_annot_text_value(pdf, annot.get(), "T", annot_author());
  doc::set_annot_text_value(pdf, annot.get(), "M", doc::pdf_date_now());
  // For a picture this text is the same whatever its label or opacity; the picture itself is kept
  // by id in the session below.
  doc::set_annot_text_value(pdf, annot.get(), kSpecKey, ser_annot_spec(spec));
  pdf->FPDFAnnot_SetFlags(annot.get(), kPrintFlag);
  annot.reset();
  // Only after success, so a refused picture leaves no entry in the lookups.
  if (const auto* picture = std::get_if<ImageSpec>(&spec)) remember_picture(session, id, *picture);
  return {};
}

}  // namespace ostrane::annots
