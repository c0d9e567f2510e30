#include "velmo/doc/marks.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "velmo/doc/mark_layout.h"
#include "velmo/doc/pages.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/doc/picture_decode.h"
#include "velmo/edit_records/edit_checks.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/text/utf8.h"

namespace velmo::doc {
namespace {

using edit::Colour;
using edit::Marks;
using edit::Slots;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

enum class Line { header, footer, watermark };
enum class Slot { left, center, right };

// One text to draw on one page.
struct MarkText {
  std::string text;  // tokens expanded
  const std::string* font = nullptr;
  float size = 0;
  float opacity = 1;
  Line line = Line::header;
  Slot slot = Slot::center;
  Colour colour{};
};

// Header and footer slots, then the watermark text, with empty results left out.
std::vector<MarkText> page_texts(const Marks& marks, const MarkTokenContext& tokens) {
  std::vector<MarkText> out;
  const auto add = [&](const std::string& text, MarkText base) {
    base.text = expand_mark_tokens(tokens, text);
    if (!text::trim_unicode_white_space(base.text).empty()) out.push_back(std::move(base));
  };
  const auto add_line = [&](const std::optional<Slots>& slots, Line line) {
    if (!slots) return;
    add(slots->left, {.size = marks.size, .line = line, .slot = Slot::left, .colour = marks.color});
    add(slots->center, {.size = marks.size, .line = line, .slot = Slot::center, .colour = marks.color});
    add(slots->right, {.size = marks.size, .line = line, .slot = Slot::right, .colour = marks.color});
  };
  add_line(marks.header, Line::header);
  add_line(marks.footer, Line::footer);
  if (marks.watermark && !marks.watermark->image) {
    const edit::Watermark& w = *marks.watermark;
    add(w.text, {.font = w.font ? &*w.font : nullptr, .size = w.size, .opacity = w.opacity, .line = Line::watermark,
                 .colour = w.color});
  }
  return out;
}

// A standard font of the document, loaded once and kept in its font cache.
std::expected<FPDF_FONT, std::string> standard_font(EngineDoc& doc, const MarkText& mark) {
  if (!fits_win_ansi(mark.text)) return fail(kMarksLatinOnly);
  const std::string name = standard_font_name(mark.font);
  if (const auto cached = doc.fonts.find(name); cached != doc.fonts.end()) return cached->second.get();
  auto font = pdfium::adopt<pdfium::Font>(doc.pdf, doc.pdf->FPDFText_LoadStandardFont(doc.handle(), name.c_str()));
  if (!font) return fail(kCouldNotLoadFont);
  FPDF_FONT handle = font.get();
  doc.fonts.insert_or_assign(name, std::move(font));
  return handle;
}

struct PlacedText {
  pdfium::PageObject object;
  double width = 0;
};

// A text object turned to run at `angle` on the page as displayed, its
// baseline origin still at the page origin.
std::expected<PlacedText, std::string> place_mark_text(const EngineDoc& doc, const PageViewTransform& view,
                                                       const MarkText& mark, FPDF_FONT font, double angle) {
  const pdfium::Pdfium& pdf = doc.pdf;
  auto object = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_CreateTextObj(doc.handle(), font, mark.size));
  if (!object) return fail(kCouldNotCreateText);
  const pdfium::WideString wide(mark.text);
  pdf->FPDFText_SetText(object.get(), wide.get());
  const auto alpha = static_cast<unsigned>(std::floor(std::clamp(mark.opacity, 0.0f, 1.0f) * 255));
  pdf->FPDFPageObj_SetFillColor(object.get(), mark.colour[0], mark.colour[1], mark.colour[2], alpha);
  float left = 0, bottom = 0, right = 0, top = 0;
  double width = 0;
  if (pdf->FPDFPageObj_GetBounds(object.get(), &left, &bottom, &right, &top)) width = std::max(double{right} - left, 0.0);
  const double c = std::cos(angle), s = std::sin(angle);
  const Point along = to_page_vector(view, c, -s);
  const Point up = to_page_vector(view, -s, -c);
  pdf->FPDFPageObj_Transform(object.get(), along.x, along.y, up.x, up.y, 0, 0);
  return PlacedText{std::move(object), width};
}

// Moves an object whose origin is at the page origin to a displayed point.
void move_to(const EngineDoc& doc, const PageViewTransform& view, FPDF_PAGEOBJECT object, double x, double y) {
  const Point p = to_page(view, x, y);
  doc.pdf->FPDFPageObj_Transform(object, 1, 0, 0, 1, p.x, p.y);
}

// One page being marked: objects go on top, or under the old content and
// above a background, in the order they are made.
class MarkedPage {
 public:
  MarkedPage(EngineDoc& doc, FPDF_PAGE page) : doc_(doc), page_(page) {}

  void on_top(pdfium::PageObject object) { pdfium::insert_object(doc_.pdf, page_, std::move(object)); }

  void behind(pdfium::PageObject object) {
    if (doc_.pdf->FPDFPage_InsertObjectAtIndex(page_, object.get(), under_)) {
      object.release();
      ++under_;
    }
  }

  void place(pdfium::PageObject object, bool under) {
    if (under) behind(std::move(object));
    else on_top(std::move(object));
  }

  void background(const Colour& colour, const Box& box) {
    auto rect = pdfium::adopt<pdfium::PageObject>(
        doc_.pdf, doc_.pdf->FPDFPageObj_CreateNewRect(box[0], box[1], box[2] - box[0], box[3] - box[1]));
    if (!rect) return;
    doc_.pdf->FPDFPageObj_SetFillColor(rect.get(), colour[0], colour[1], colour[2], 255);
    doc_.pdf->FPDFPath_SetDrawMode(rect.get(), FPDF_FILLMODE_WINDING, false);
    behind(std::move(rect));
  }

 private:
  EngineDoc& doc_;
  FPDF_PAGE page_;
  std::size_t under_ = 0;
};

struct PictureSize {
  std::uint32_t width = 1, height = 1;
};

// The picture's size in pixels, read once before any page is touched.
std::expected<PictureSize, std::string> picture_size(const edit::WatermarkImage& image) {
  auto bytes = edit::decode_picture_data(image.png);
  if (!bytes) return fail(bytes.error());
  auto picture = decode_picture_bytes(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!picture) return fail("could not read the picture: " + picture.error());
  return PictureSize{std::max(picture->width, 1u), std::max(picture->height, 1u)};
}

double radians(float degrees) { return double{degrees} * std::numbers::pi / 180.0; }

class MarksDrawer {
 public:
  MarksDrawer(EngineDoc& doc, const Marks& marks) : doc_(doc), marks_(marks) {}

  std::expected<void, std::string> run() {
    const std::vector<std::uint32_t> uids = chosen_pages();
    if (const edit::Watermark* w = text_watermark(); w && !(w->size > 0 && std::isfinite(w->size)))
      return fail(kWatermarkSize);
    if (marks_.watermark && marks_.watermark->image) {
      auto size = picture_size(*marks_.watermark->image);
      if (!size) return fail(size.error());
      picture_ = *size;
    }
    doc_.rendered_page.clear();
    const std::string file_name = doc_.path.filename().string();
    for (std::size_t i = 0; i < uids.size(); ++i) {
      const MarkTokenContext tokens{marks_, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(uids.size()),
                                    file_name};
      if (auto drawn = mark_page(uids[i], page_texts(marks_, tokens)); !drawn) return drawn;
    }
    return {};
  }

 private:
  std::vector<std::uint32_t> chosen_pages() const {
    if (!marks_.uids.empty()) return marks_.uids;
    std::vector<std::uint32_t> all;
    for (const pdf::PageEntry& page : doc_.pages) all.push_back(page.uid);
    return all;
  }

  const edit::Watermark* text_watermark() const {
    return marks_.watermark && !marks_.watermark->image ? &*marks_.watermark : nullptr;
  }

  std::expected<void, std::string> mark_page(std::uint32_t uid, const std::vector<MarkText>& texts) {
    std::vector<FPDF_FONT> fonts;
    for (const MarkText& mark : texts) {
      auto font = standard_font(doc_, mark);
      if (!font) return fail(font.error());
      fonts.push_back(*font);
    }
    auto box = current_crop_box(doc_, uid);
    if (!box) return fail(box.error());
    auto index = page_index_of(doc_, uid);
    if (!index) return fail(index.error());
    const pdf::PageEntry& entry = doc_.pages[static_cast<std::size_t>(*index)];
    const double w = entry.w, h = entry.h;
    auto page = pdfium::load_page(doc_.pdf, doc_.handle(), *index);
    if (!page) return fail(page.error());
    auto view = pdf::page_view_transform(doc_, page->get());
    if (!view) return fail(view.error());

    MarkedPage marked(doc_, page->get());
    if (marks_.background) marked.background(*marks_.background, *box);
    for (std::size_t k = 0; k < texts.size(); ++k) {
      const MarkText& mark = texts[k];
      auto drawn = mark.line == Line::watermark ? draw_watermark_text(marked, *view, mark, fonts[k], w, h)
                                                : draw_line_text(marked, *view, mark, fonts[k], w, h);
      if (!drawn) return drawn;
    }
    if (marks_.watermark && marks_.watermark->image)
      if (auto drawn = draw_picture(marked, *view, w, h); !drawn) return drawn;

    if (!doc_.pdf->FPDFPage_GenerateContent(page->get()))
      return fail("PDFium could not write the page's content");
    page->reset();
    pdf::refresh_page_sizes(doc_, {uid});
    return {};
  }

  std::expected<void, std::string> draw_line_text(MarkedPage& marked, const PageViewTransform& view,
                                                  const MarkText& mark, FPDF_FONT font, double w, double h) {
    auto placed = place_mark_text(doc_, view, mark, font, 0);
    if (!placed) return fail(placed.error());
    const double margin = marks_.margin;
    const double x = mark.slot == Slot::left     ? margin
                     : mark.slot == Slot::center ? (w - placed->width) / 2
                                                 : w - margin - placed->width;
    const double y = mark.line == Line::header ? margin + 0.8 * double{marks_.size} : h - margin;
    move_to(doc_, view, placed->object.get(), x, y);
    marked.on_top(std::move(placed->object));
    return {};
  }

  std::expected<void, std::string> draw_watermark_text(MarkedPage& marked, const PageViewTransform& view,
                                                       const MarkText& mark, FPDF_FONT font, double w, double h) {
    const edit::Watermark& watermark = *marks_.watermark;
    const double angle = radians(watermark.rotation);
    double width = 0;
    {
      auto measured = place_mark_text(doc_, view, mark, font, 0);
      if (!measured) return fail(measured.error());
      width = measured->width;
    }  // the measuring copy is destroyed here
    const MarkBox box{w, h, width, mark.size, angle, watermark.position.value_or(""), watermark.tile,
                      marks_.margin};
    if (box.tile && tiled_grid_size(box) > kMostTiledPlaces) return fail(kWatermarkTooSmallToRepeat);
    const double c = std::cos(angle), s = std::sin(angle);
    const double ux = c, uy = -s, vx = -s, vy = -c;
    for (const MarkCentre& centre : mark_text_box(box)) {
      auto placed = place_mark_text(doc_, view, mark, font, angle);
      if (!placed) return fail(placed.error());
      const double x = centre.x - 0.5 * width * ux - 0.35 * mark.size * vx;
      const double y = centre.y - 0.5 * width * uy - 0.35 * mark.size * vy;
      move_to(doc_, view, placed->object.get(), x, y);
      marked.place(std::move(placed->object), watermark.behind);
    }
    return {};
  }

  std::expected<void, std::string> draw_picture(MarkedPage& marked, const PageViewTransform& view, double w,
                                                double h) {
    const edit::Watermark& watermark = *marks_.watermark;
    const edit::WatermarkImage& image = *watermark.image;
    const double angle = radians(watermark.rotation);
    const double scale = std::clamp(double{image.scale}, 0.02, 1.0);
    const double pw = std::max(scale * w, 4.0);
    const double ph = pw * picture_.height / picture_.width;
    const MarkBox box{w, h, pw, ph, angle, watermark.position.value_or(""), false, marks_.margin};
    const MarkCentre centre = mark_text_box(box).front();
    const std::array<float, 4> rect{float(centre.x - pw / 2), float(centre.y - ph / 2), float(pw), float(ph)};
    auto object = picture_object(doc_.pdf, doc_.handle(), image.png, view, rect);
    if (!object) return fail(object.error());
    if (watermark.rotation != 0) {
      const Point p = to_page(view, centre.x, centre.y);
      const double c = std::cos(angle), s = std::sin(angle);
      doc_.pdf->FPDFPageObj_Transform(object->get(), 1, 0, 0, 1, -p.x, -p.y);
      doc_.pdf->FPDFPageObj_Transform(object->get(), c, s, -s, c, 0, 0);
      doc_.pdf->FPDFPageObj_Transform(object->get(), 1, 0, 0, 1, p.x, p.y);
    }
    marked.place(std::move(*object), watermark.behind);
    return {};
  }

  EngineDoc& doc_;
  const Marks& marks_;
  PictureSize picture_;
};

}  // namespace

std::expected<void, std::string> draw_marks(pdf::EngineDoc& doc, const edit::Marks& marks) {
  return MarksDrawer(doc, marks).run();
}

}  // namespace velmo::doc
