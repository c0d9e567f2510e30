/*
 * Draws backgrounds, headers, footers and watermarks onto chosen pages of an open document.
 * MarksDrawer checks the request, expands the texts for each page, finds their fonts and lets
 * AddedContent collect the new objects in a layer over or under the old content. Only when every
 * page has been drawn is the result written, once, and the document reloaded from those bytes.
 * draw_page_marks is the part for a single page and takes all it needs as arguments. Positions are
 * worked out in view space and converted to page space just before an object is moved.
 */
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
#include "velmo/doc/reload.h"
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

using Line = MarkLine;
using Slot = MarkSlot;

// A standard font of the document, loaded once and kept in its font cache.
std::expected<FPDF_FONT, std::string> standard_font(EngineDoc& doc, const MarkText& mark) {
  // Comes before the cache lookup, so unsuitable text is refused even when its font is already
  // loaded.
  if (!fits_win_ansi(mark.text)) return fail(kMarksLatinOnly);
  const std::string name = standard_font_name(mark.font);
  if (const auto cached = doc.fonts.find(name); cached != doc.fonts.end()) return cached->second.get();
  auto font = pdfium::adopt<pdfium::Font>(doc.pdf, doc.pdf->FPDFText_LoadStandardFont(doc.handle(), name.c_str()));
  if (!font) return fail(kCouldNotLoadFont);
  // Taken before the owner moves into doc.fonts; the raw handle is valid only as long as that
  // cache entry stays.
  FPDF_FONT handle = font.get();
  doc.fonts.insert_or_assign(name, std::move(font));
  return handle;
}

// The width is measured before the text is turned, so it is the length along the baseline at any
// angle.
struct PlacedText {
  pdfium::PageObject object;
  double width = 0;
};

// A text object turned to run at `angle` on the page as displayed, its
// baseline origin still at the page origin.
std::expected<PlacedText, std::string> place_mark_text(const MarkPage& page, const MarkText& mark, FPDF_FONT font,
                                                       double angle) {
  const pdfium::Pdfium& pdf = page.pdf;
  auto object = pdfium::adopt<pdfium::PageObject>(pdf, pdf->FPDFPageObj_CreateTextObj(page.document, font, mark.size));
  if (!object) return fail(kCouldNotCreateText);
  const pdfium::WideString wide(mark.text);
  pdf->FPDFText_SetText(object.get(), wide.get());
  // Rounds down: an opacity of 0.5 gives 127.
  const auto alpha = static_cast<unsigned>(std::floor(std::clamp(mark.opacity, 0.0f, 1.0f) * 255));
  pdf->FPDFPageObj_SetFillColor(object.get(), mark.colour[0], mark.colour[1], mark.colour[2], alpha);
  float left = 0, bottom = 0, right = 0, top = 0;
  double width = 0;
  // Must run before the transform below, after which the bounds would be those of the turned text.
  // If the bounds cannot be read, the width stays 0.
  if (pdf->FPDFPageObj_GetBounds(object.get(), &left, &bottom, &right, &top)) width = std::max(double{right} - left, 0.0);
  const double c = std::cos(angle), s = std::sin(angle);
  // The text's own axes in view space, where up is negative y: at angle 0 they are (1, 0) and (0,
  // -1). Converted to page space they form the matrix, so the text follows the page as displayed
  // even when the page is turned.
  const Point along = to_page_vector(page.view, c, -s);
  const Point up = to_page_vector(page.view, -s, -c);
  pdf->FPDFPageObj_Transform(object.get(), along.x, along.y, up.x, up.y, 0, 0);
  return PlacedText{std::move(object), width};
}

// Moves an object whose origin is at the page origin to a displayed point.
void move_to(const MarkPage& page, FPDF_PAGEOBJECT object, double x, double y) {
  const Point p = to_page(page.view, x, y);
  page.pdf->FPDFPageObj_Transform(object, 1, 0, 0, 1, p.x, p.y);
}

// One page being marked: objects go on top, or under the old content and
// above a background, in the order they are made.
class MarkedPage {
 public:
  explicit MarkedPage(const MarkPage& page) : page_(page) {}

  void on_top(pdfium::PageObject object) { pdfium::insert_object(page_.pdf, page_.layers.over, std::move(object)); }

  void behind(pdfium::PageObject object) { pdfium::insert_object(page_.pdf, page_.layers.under, std::move(object)); }

  void place(pdfium::PageObject object, bool under) {
    if (under) behind(std::move(object));
    else on_top(std::move(object));
  }

  void background(const Colour& colour) {
    const auto& box = page_.box;
    // The box holds two opposite corners while the rectangle wants a corner and a size: [120 220
    // 692 972] becomes 572 × 752 at (120, 220).
    auto rect = pdfium::adopt<pdfium::PageObject>(
        page_.pdf, page_.pdf->FPDFPageObj_CreateNewRect(box[0], box[1], box[2] - box[0], box[3] - box[1]));
    if (!rect) return;
    page_.pdf->FPDFPageObj_SetFillColor(rect.get(), colour[0], colour[1], colour[2], 255);
    page_.pdf->FPDFPath_SetDrawMode(rect.get(), FPDF_FILLMODE_WINDING, false);
    behind(std::move(rect));
  }

 private:
  // Held by reference, so the MarkPage must outlive this object and the PageMarksDrawer that owns
  // it.
  const MarkPage& page_;
};

double radians(float degrees) { return double{degrees} * std::numbers::pi / 180.0; }

// Draws one page's marks: background, texts in order, then the picture.
class PageMarksDrawer {
 public:
  PageMarksDrawer(const MarkPage& page, const Marks& marks) : page_(page), marks_(marks), marked_(page) {}

  std::expected<void, std::string> run(const std::vector<MarkText>& texts, std::span<const FPDF_FONT> fonts,
                                       std::optional<PictureSize> picture) {
    // Has to come first: the rectangle is opaque and shares the under layer with a watermark set
    // behind, which it would cover if added later.
    if (marks_.background) marked_.background(*marks_.background);
    // Texts and fonts are paired by index; a text with no font at its index is not drawn.
    for (std::size_t k = 0; k < texts.size() && k < fonts.size(); ++k) {
      const MarkText& mark = texts[k];
      auto drawn = mark.line == Line::watermark ? draw_watermark_text(mark, fonts[k]) : draw_line_text(mark, fonts[k]);
      if (!drawn) return drawn;
    }
    if (marks_.watermark && marks_.watermark->image && picture) return draw_picture(*picture);
    return {};
  }

 private:
  std::expected<void, std::string> draw_line_text(const MarkText& mark, FPDF_FONT font) {
    auto placed = place_mark_text(page_, mark, font, 0);
    if (!placed) return fail(placed.error());
    const double margin = marks_.margin, w = page_.w, h = page_.h;
    // The left end of the text: on a page 595 wide with margin 28, text 95 wide starts at 28, 250
    // or 472.
    const double x = mark.slot == Slot::left     ? margin
                     : mark.slot == Slot::center ? (w - placed->width) / 2
                                                 : w - margin - placed->width;
    // This is the baseline, not the top of the text. A header goes down by 0.8 of its size to
    // leave room for the letters, so margin 28 and size 10 give 36; a footer's baseline sits on
    // the margin itself.
    const double y = mark.line == Line::header ? margin + 0.8 * double{marks_.size} : h - margin;
    move_to(page_, placed->object.get(), x, y);
    marked_.on_top(std::move(placed->object));
    return {};
  }

  // Draws the text once flat to learn its width, which the layout needs, then makes a new object
  // for each copy, since every copy is handed over to the page.
  std::expected<void, std::string> draw_watermark_text(const MarkText& mark, FPDF_FONT font) {
    const edit::Watermark& watermark = *marks_.watermark;
    const double angle = radians(watermark.rotation);
    double width = 0;
    {
      auto measured = place_mark_text(page_, mark, font, 0);
      if (!measured) return fail(measured.error());
      width = measured->width;
    }  // the measuring copy is destroyed here
    const MarkBox box{page_.w, page_.h, width, mark.size, angle, watermark.position.value_or(""), watermark.tile,
                      marks_.margin};
    // Has to precede mark_text_box, which steps through every place of the grid.
    if (box.tile && tiled_grid_size(box) > kMostTiledPlaces) return fail(kWatermarkTooSmallToRepeat);
    const double c = std::cos(angle), s = std::sin(angle);
    // Unit vectors in view space: u runs along the text, v points to its top.
    const double ux = c, uy = -s, vx = -s, vy = -c;
    for (const MarkCentre& centre : mark_text_box(box)) {
      auto placed = place_mark_text(page_, mark, font, angle);
      if (!placed) return fail(placed.error());
      // Goes from the copy's centre back to its baseline origin: half the width against u and 0.35
      // of the size against v. Unturned text 200 wide and 40 high centred at (297.5, 421) starts
      // at (197.5, 435).
      const double x = centre.x - 0.5 * width * ux - 0.35 * mark.size * vx;
      const double y = centre.y - 0.5 * width * uy - 0.35 * mark.size * vy;
      move_to(page_, placed->object.get(), x, y);
      marked_.place(std::move(placed->object), watermark.behind);
    }
    return {};
  }

  std::expected<void, std::string> draw_picture(PictureSize picture) {
    const edit::Watermark& watermark = *marks_.watermark;
    const edit::WatermarkImage& image = *watermark.image;
    const double angle = radians(watermark.rotation);
    const double scale = std::clamp(double{image.scale}, 0.02, 1.0);
    // The scale is a share of the displayed page width, with a floor of 4 points: 0.25 of 595
    // gives 148.75, and a 400 × 200 picture is then 74.375 high.
    const double pw = std::max(scale * page_.w, 4.0);
    // The division relies on watermark_picture_size, which gives no side below 1.
    const double ph = pw * picture.height / picture.width;
    // Tiling is passed as false whatever the watermark says, so there is exactly one centre and
    // front() is valid.
    const MarkBox box{page_.w, page_.h, pw, ph, angle, watermark.position.value_or(""), false, marks_.margin};
    const MarkCentre centre = mark_text_box(box).front();
    const std::array<float, 4> rect{float(centre.x - pw / 2), float(centre.y - ph / 2), float(pw), float(ph)};
    auto object = picture_object(page_.pdf, page_.document, image.png, page_.view, rect);
    if (!object) return fail(object.error());
    if (watermark.rotation != 0) {
      // Turns the picture about its own centre: the centre is moved to the origin, the rotation
      // applied, and the centre moved back. In any other order the picture would swing away from
      // its place.
      const Point p = to_page(page_.view, centre.x, centre.y);
      const double c = std::cos(angle), s = std::sin(angle);
      page_.pdf->FPDFPageObj_Transform(object->get(), 1, 0, 0, 1, -p.x, -p.y);
      page_.pdf->FPDFPageObj_Transform(object->get(), c, s, -s, c, 0, 0);
      page_.pdf->FPDFPageObj_Transform(object->get(), 1, 0, 0, 1, p.x, p.y);
    }
    marked_.place(std::move(*object), watermark.behind);
    return {};
  }

  const MarkPage& page_;
  const Marks& marks_;
  MarkedPage marked_;
};

}  // namespace

// Applies to text watermarks only, since a picture is sized by its scale. Zero and negative sizes
// fail the comparison, as does NaN; infinity needs the separate test.
std::expected<void, std::string> check_watermark_size(const edit::Marks& marks) {
  const bool text = marks.watermark && !marks.watermark->image;
  if (text && !(marks.watermark->size > 0 && std::isfinite(marks.watermark->size))) return fail(kWatermarkSize);
  return {};
}

namespace {

// Carries out one request over all its pages; used once, through run().
class MarksDrawer {
 public:
  MarksDrawer(EngineDoc& doc, const Marks& marks) : doc_(doc), marks_(marks) {}

  std::expected<void, std::string> run() {
    const std::vector<std::uint32_t> uids = chosen_pages();
    // The size check and the picture decoding come before anything in the document is touched, so
    // marks refused here leave it as it was.
    if (auto sized = check_watermark_size(marks_); !sized) return sized;
    if (marks_.watermark && marks_.watermark->image) {
      auto size = watermark_picture_size(*marks_.watermark->image, edit::kUnreadablePicture,
                                         "could not read the picture: ");
      if (!size) return fail(size.error());
      picture_ = *size;
    }
    doc_.rendered_page.clear();
    // Needs a named string: the token context keeps only a view of it, which would dangle on a
    // temporary.
    const std::string file_name = doc_.path.filename().string();
    AddedContent added(doc_.pdf, doc_.handle());
    for (std::size_t i = 0; i < uids.size(); ++i) {
      const MarkTokenContext tokens{marks_, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(uids.size()),
                                    file_name};
      // A failure on one page returns before the write, so the document is not reloaded with only
      // some pages marked.
      if (auto drawn = mark_page(added, uids[i], page_mark_texts(marks_, tokens)); !drawn) return drawn;
    }
    auto written = added.write(doc_.password);
    if (!written) return fail(written.error());
    return reload_document_bytes(doc_, std::move(*written), uids);
  }

 private:
  // An empty list means every page in document order. A given list is used as it stands, and its
  // order sets the page numbers.
  std::vector<std::uint32_t> chosen_pages() const {
    if (!marks_.uids.empty()) return marks_.uids;
    std::vector<std::uint32_t> all;
    for (const pdf::PageEntry& page : doc_.pages) all.push_back(page.uid);
    return all;
  }

  std::expected<void, std::string> mark_page(AddedContent& added, std::uint32_t uid,
                                            const std::vector<MarkText>& texts) {
    // Filled in the order of the texts, as draw_page_marks pairs the two by index.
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
    auto page = pdfium::load_page(doc_.pdf, doc_.handle(), *index);
    if (!page) return fail(page.error());
    auto view = pdf::page_view_transform(doc_, page->get());
    if (!view) return fail(view.error());
    // The page was opened only to read its view transform; it is let go before AddedContent draws
    // on the same index.
    page->reset();
    return added.draw(*index, [&](const PageLayers& layers) {
      const MarkPage target{doc_.pdf, doc_.handle(), layers, *view, entry.w, entry.h, *box};
      return draw_page_marks(target, marks_, texts, fonts, picture_);
    });
  }

  EngineDoc& doc_;
  const Marks& marks_;
  // Set by run() only for a picture watermark; while empty, no picture is drawn.
  std::optional<PictureSize> picture_;
};

}  // namespace

// The order of the result is the drawing order: header, footer, then watermark, with slots from
// left to right.
std::vector<MarkText> page_mark_texts(const Marks& marks, const MarkTokenContext& tokens) {
  std::vector<MarkText> out;
  const auto add = [&](const std::string& text, MarkText base) {
    base.text = expand_mark_tokens(tokens, text);
    // Tested after expansion, so a slot holding just "{file}" disappears when the file name is
    // empty. Trimming serves the test alone; text that is kept retains its spaces.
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
    // The font pointer refers into marks, so the returned texts must not outlive it.
    add(w.text, {.font = w.font ? &*w.font : nullptr, .size = w.size, .opacity = w.opacity, .line = Line::watermark,
                 .colour = w.color});
  }
  return out;
}

// The caller supplies the wording of the errors; `unreadable` is put in front of the decoder's own
// message.
std::expected<PictureSize, std::string> watermark_picture_size(const edit::WatermarkImage& image,
                                                               std::string_view bad_data,
                                                               std::string_view unreadable) {
  auto bytes = edit::decode_picture_data(image.png, bad_data);
  if (!bytes) return fail(bytes.error());
  auto picture = decode_picture_bytes(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!picture) return fail(std::string(unreadable) + picture.error());
  return PictureSize{std::max(picture->width, 1u), std::max(picture->height, 1u)};
}

// Does not check the watermark's size or load fonts: the caller does both first and passes one
// font for each text.
std::expected<void, std::string> draw_page_marks(const MarkPage& page, const Marks& marks,
                                                 const std::vector<MarkText>& texts, std::span<const FPDF_FONT> fonts,
                                                 std::optional<PictureSize> picture) {
  return PageMarksDrawer(page, marks).run(texts, fonts, picture);
}

std::expected<void, std::string> draw_marks(pdf::EngineDoc& doc, const edit::Marks& marks) {
  return MarksDrawer(doc, marks).run();
}

}  // namespace velmo::doc
