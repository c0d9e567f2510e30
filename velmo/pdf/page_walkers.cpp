/*
 * Turns the objects of a PDF page into flat data in view space, in two forms: line segments of
 * four floats each, and summary items with a box, a style hash and, for paths, a thinned list of
 * points. Both walks go down through nested forms, joining each form's matrix to its parent's, and
 * are bounded by a nesting depth and an output size. The page geometry has to be read before
 * either walk, since each point is mapped through it. Results are appended to the caller's vector,
 * whose size also serves as the running total for the limit.
 */
#include "velmo/pdf/page_walkers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace velmo::pdf {
namespace {

constexpr double kMinSegment = 0.25;

double manhattan(ViewPoint a, ViewPoint b) { return std::abs(a.x - b.x) + std::abs(a.y - b.y); }

// Each segment takes four floats, start then end, so the size of `out` counts floats and not
// segments.
void push_segment(std::vector<float>& out, ViewPoint a, ViewPoint b) {
  out.insert(out.end(), {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                         static_cast<float>(b.y)});
}

struct Box {
  double left, bottom, right, top;
};

// The corners may come in either order: l = 612 and r = 0 give left 0 and right 612. A failed read
// gives no box, which lets the caller fall back.
std::optional<Box> ordered_box(FPDF_BOOL ok, float l, float b, float r, float t) {
  if (!ok) return std::nullopt;
  return Box{std::min(l, r), std::min(b, t), std::max(l, r), std::max(b, t)};
}

// Straight pieces of one path, in view space.
class SegmentWriter {
 public:
  SegmentWriter(std::vector<float>& out) : out_(out) {}

  // Control points of an unfinished curve are dropped, so they cannot mix with those of the next
  // one.
  void move(ViewPoint p) {
    pending_count_ = 0;
    current_ = start_ = p;
  }
  // The current point moves on even when the piece is too short to write, so a run of tiny pieces
  // adds nothing.
  void line(ViewPoint p) {
    if (manhattan(current_, p) > kMinSegment) push_segment(out_, current_, p);
    current_ = p;
  }
  // A cubic curve arrives as three calls in a row: two control points, then the end. Nothing is
  // written before the third, and resetting the count there keeps the index inside `pending_`.
  void bezier_point(ViewPoint p) {
    pending_[pending_count_++] = p;
    if (pending_count_ < 3) return;
    flatten(pending_[0], pending_[1], pending_[2]);
    pending_count_ = 0;
    // Must come after flattening, which still reads `current_` as the start of the curve.
    current_ = pending_[2];
  }
  void close() {
    if (manhattan(current_, start_) > kMinSegment) push_segment(out_, current_, start_);
    // A piece that follows a close without a move starts from the subpath's first point.
    current_ = start_;
  }

 private:
  // Draws the curve as six chords at equal steps of t. At k = 3, t = 0.5 weighs the four points
  // 1/8, 3/8, 3/8 and 1/8; at k = 6, u is 0 and the last chord ends exactly on e.
  void flatten(ViewPoint c1, ViewPoint c2, ViewPoint e) {
    ViewPoint previous = current_;
    for (int k = 1; k <= 6; ++k) {
      double t = k / 6.0, u = 1 - t;
      ViewPoint p{u * u * u * current_.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * e.x,
                  u * u * u * current_.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * e.y};
      if (manhattan(previous, p) > kMinSegment) push_segment(out_, previous, p);
      previous = p;
    }
  }

  std::vector<float>& out_;
  ViewPoint current_{0, 0}, start_{0, 0};
  std::array<ViewPoint, 3> pending_{};
  int pending_count_ = 0;
};

void path_segments(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT path, const Matrix& t, const PageGeometry& g,
                   std::vector<float>& out) {
  SegmentWriter writer(out);
  // PDFium reports failure as a negative count, which becomes an empty loop.
  int count = std::max(0, pdf->FPDFPath_CountSegments(path));
  for (int i = 0; i < count; ++i) {
    FPDF_PATHSEGMENT segment = pdf->FPDFPath_GetPathSegment(path, i);
    if (!segment) continue;
    float x = 0, y = 0;
    pdf->FPDFPathSegment_GetPoint(segment, &x, &y);
    ViewPoint page_point = t.apply(x, y);
    ViewPoint p = to_view(g, page_point.x, page_point.y);
    switch (pdf->FPDFPathSegment_GetType(segment)) {
      case FPDF_SEGMENT_LINETO: writer.line(p); break;
      case FPDF_SEGMENT_BEZIERTO: writer.bezier_point(p); break;
      case FPDF_SEGMENT_MOVETO: writer.move(p); break;
      default: break;
    }
    // The close flag belongs to a segment that has a point of its own, so that point is handled
    // before the line back to the start.
    if (pdf->FPDFPathSegment_GetClose(segment)) writer.close();
  }
}

// `each` returns false to end the walk over this form's children early.
template <class Each>
void for_each_child(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT form, Each&& each) {
  int count = std::max(0, pdf->FPDFFormObj_CountObjects(form));
  for (int i = 0; i < count; ++i)
    if (!each(pdf->FPDFFormObj_GetObject(form, static_cast<unsigned long>(i)))) return;
}

void mix_color(StyleHash& hash, FPDF_BOOL ok, unsigned r, unsigned g, unsigned b, unsigned a) {
  // A failed read hashes as four zeros, whatever the call left in the variables.
  if (!ok) r = g = b = a = 0;
  for (unsigned v : {r, g, b, a}) hash.u32(v);
}

void mix_fill(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, StyleHash& hash) {
  unsigned r = 0, g = 0, b = 0, a = 0;
  // Read first: the colour must be filled in before it is passed on.
  const FPDF_BOOL ok = pdf->FPDFPageObj_GetFillColor(object, &r, &g, &b, &a);
  mix_color(hash, ok, r, g, b, a);
}

// The object's bounds (its own matrix already applied by PDFium) through the
// parent matrix into view space.
std::optional<std::array<float, 4>> view_bounds(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object,
                                                const Matrix& parent, const PageGeometry& g) {
  float l = 0, b = 0, r = 0, t = 0;
  if (!pdf->FPDFPageObj_GetBounds(object, &l, &b, &r, &t)) return std::nullopt;
  std::array<float, 4> box{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
  // A matrix that rotates or skews can make any corner the outermost, so all four are mapped. The
  // box starts inside out, which lets the first corner set its sides.
  for (auto [x, y] : {std::pair{l, b}, std::pair{r, b}, std::pair{r, t}, std::pair{l, t}}) {
    ViewPoint page_point = parent.apply(x, y);
    ViewPoint v = to_view(g, page_point.x, page_point.y);
    box = {std::min(box[0], float(v.x)), std::min(box[1], float(v.y)), std::max(box[2], float(v.x)),
           std::max(box[3], float(v.y))};
  }
  return box;
}

// Returns the number of UTF-16 units mixed into the hash. Without a text page nothing is mixed, so
// texts that differ only in wording then hash alike.
std::int32_t mix_text(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, FPDF_TEXTPAGE text_page, StyleHash& hash) {
  if (!text_page) return 0;
  // The size is in bytes and includes the two-byte terminator: "Hi" gives 6, hence 3 units, of
  // which 2 are hashed. Less than 3 means there is no text.
  unsigned long size = pdf->FPDFTextObj_GetText(object, text_page, nullptr, 0);
  if (size < 3) return 0;
  std::vector<FPDF_WCHAR> units(size / 2, 0);
  pdf->FPDFTextObj_GetText(object, text_page, units.data(), static_cast<unsigned long>(units.size() * 2));
  std::int32_t mixed = 0;
  for (FPDF_WCHAR unit : units) {
    if (unit == 0) break;
    hash.byte(static_cast<std::uint8_t>(unit));
    hash.byte(static_cast<std::uint8_t>(unit >> 8));
    ++mixed;
  }
  return mixed;
}

// Keeps at most 256 evenly spaced points, plus the last one if the step misses it. For 600 points
// the step is 855 / 256 = 3, which keeps 200 points up to index 597 and then adds index 599.
// `points` must not be empty, or the step is 0 and the remainder below divides by it.
std::vector<float> thinned(const std::vector<ViewPoint>& points) {
  std::size_t n = points.size();
  std::size_t step = (n + 255) / 256;
  std::vector<float> out;
  for (std::size_t i = 0; i < n; i += step) out.insert(out.end(), {float(points[i].x), float(points[i].y)});
  if ((n - 1) % step != 0) out.insert(out.end(), {float(points[n - 1].x), float(points[n - 1].y)});
  return out;
}

// `hash` is a copy that already holds the object type; the draw mode, colours and segment kinds
// are added to it here.
std::optional<VectorItem> path_item(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT path, const Matrix& parent,
                                    const PageGeometry& g, StyleHash hash) {
  const Matrix t = followed_by(object_matrix(pdf, path), parent);
  int fill = 0;
  FPDF_BOOL stroke = 0;
  pdf->FPDFPath_GetDrawMode(path, &fill, &stroke);
  hash.u32(static_cast<std::uint32_t>(fill));
  hash.u32(static_cast<std::uint32_t>(stroke));
  // Colours are mixed in only when they are painted, so an unused fill or stroke colour does not
  // change the style.
  if (fill != 0) mix_fill(pdf, path, hash);
  VectorItem item;
  item.kind = kPathItem;
  if (stroke) {
    unsigned r = 0, gr = 0, b = 0, a = 0;
    const FPDF_BOOL ok = pdf->FPDFPageObj_GetStrokeColor(path, &r, &gr, &b, &a);
    mix_color(hash, ok, r, gr, b, a);
    float width = 0;
    pdf->FPDFPageObj_GetStrokeWidth(path, &width);
    // The width is scaled by the square root of the matrix's area factor: scales of 2 and 8 give
    // sqrt(16) = 4, so a width of 1.5 becomes 6.
    item.stroke_width = static_cast<float>(width * std::sqrt(std::abs(t.a * t.d - t.b * t.c)));
  }
  int count = std::max(0, pdf->FPDFPath_CountSegments(path));
  std::vector<ViewPoint> points;
  for (int i = 0; i < count; ++i) {
    FPDF_PATHSEGMENT segment = pdf->FPDFPath_GetPathSegment(path, i);
    if (!segment) continue;
    float x = 0, y = 0;
    pdf->FPDFPathSegment_GetPoint(segment, &x, &y);
    ViewPoint page_point = t.apply(x, y);
    points.push_back(to_view(g, page_point.x, page_point.y));
    // Only the kind and close flag of a segment are hashed, not its point, so the same shape moved
    // elsewhere keeps its style.
    hash.byte(static_cast<std::uint8_t>(pdf->FPDFPathSegment_GetType(segment)));
    hash.byte(pdf->FPDFPathSegment_GetClose(segment) ? 1 : 0);
  }
  if (points.empty()) return std::nullopt;
  item.bbox = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
               std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
  // The box is taken from the full list before thinning and includes curve control points, so it
  // can reach beyond the drawn curve. A NaN coordinate is left out without losing the other axis.
  for (const ViewPoint& p : points) {
    float x = float(p.x), y = float(p.y);
    if (!std::isnan(x)) item.bbox[0] = std::min(item.bbox[0], x), item.bbox[2] = std::max(item.bbox[2], x);
    if (!std::isnan(y)) item.bbox[1] = std::min(item.bbox[1], y), item.bbox[3] = std::max(item.bbox[3], y);
  }
  item.points = thinned(points);
  item.style = hash.value();
  item.attribute = count;
  return item;
}

}  // namespace

PageGeometry page_geometry(const pdfium::Pdfium& pdf, FPDF_PAGE page) {
  PageGeometry g;
  g.rotation = static_cast<std::uint8_t>(pdf->FPDFPage_GetRotation(page) & 3);
  float l = 0, b = 0, r = 0, t = 0;
  // The box is read before it is passed on: arguments may be evaluated in any
  // order, so the corners must not be copied in the same call that fills them.
  const FPDF_BOOL has_media = pdf->FPDFPage_GetMediaBox(page, &l, &b, &r, &t);
  auto media = ordered_box(has_media, l, b, r, t);
  // A missing or empty media box is replaced by US Letter size in points.
  if (!media || media->right - media->left <= 0 || media->top - media->bottom <= 0) media = Box{0, 0, 612, 792};
  Box box = *media;
  l = b = r = t = 0;
  const FPDF_BOOL has_crop = pdf->FPDFPage_GetCropBox(page, &l, &b, &r, &t);
  auto crop = ordered_box(has_crop, l, b, r, t);
  if (crop && crop->right - crop->left > 0 && crop->top - crop->bottom > 0) {
    Box cut{std::max(crop->left, media->left), std::max(crop->bottom, media->bottom),
            std::min(crop->right, media->right), std::min(crop->top, media->top)};
    // The crop box counts only where it overlaps the media box: with media 0 to 612, a crop from
    // -10 to 300 gives 0 to 300. Without an overlap the media box stands.
    if (cut.right - cut.left > 0 && cut.top - cut.bottom > 0) box = cut;
  }
  g.x0 = box.left, g.y0 = box.bottom, g.x1 = box.right, g.y1 = box.top;
  return g;
}

Matrix object_matrix(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object) {
  FS_MATRIX m{1, 0, 0, 1, 0, 0};
  if (!pdf->FPDFPageObj_GetMatrix(object, &m)) return {};
  return {m.a, m.b, m.c, m.d, m.e, m.f};
}

void collect_path_segments(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, const Matrix& parent,
                           const PageGeometry& geometry, std::vector<float>& out, int depth) {
  if (!object || depth >= kMaxFormDepth) return;
  switch (pdf->FPDFPageObj_GetType(object)) {
    case FPDF_PAGEOBJ_FORM: {
      const Matrix child = followed_by(object_matrix(pdf, object), parent);
      for_each_child(pdf, object, [&](FPDF_PAGEOBJECT c) {
        // The limit is tested between children, so one long path can carry `out` past it.
        // Enclosing forms and the page loop then see the same size and stop too.
        if (out.size() > kMaxSegmentFloats) return false;
        collect_path_segments(pdf, c, child, geometry, out, depth + 1);
        return true;
      });
      break;
    }
    case FPDF_PAGEOBJ_PATH:
      path_segments(pdf, object, followed_by(object_matrix(pdf, object), parent), geometry, out);
      break;
    default: break;
  }
}

void collect_vector_items(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, const Matrix& parent,
                          const PageGeometry& geometry, FPDF_TEXTPAGE text_page, std::vector<VectorItem>& out,
                          int depth) {
  // Each call adds at most one item of its own, so testing here keeps a list that starts within
  // the limit from growing past it.
  if (!object || depth >= kMaxFormDepth || out.size() >= kMaxVectorItems) return;
  const int type = pdf->FPDFPageObj_GetType(object);
  StyleHash hash;
  hash.u32(static_cast<std::uint32_t>(type));
  switch (type) {
    case FPDF_PAGEOBJ_TEXT: {
      if (pdf->FPDFTextObj_GetTextRenderMode(object) == FPDF_TEXTRENDERMODE_INVISIBLE) return;
      auto bounds = view_bounds(pdf, object, parent, geometry);
      if (!bounds) return;
      // Text and fill colour must both be mixed in before the hash value is taken for the item.
      std::int32_t length = mix_text(pdf, object, text_page, hash);
      mix_fill(pdf, object, hash);
      out.push_back(VectorItem{{}, hash.value(), *bounds, length, 0, kTextItem});
      return;
    }
    case FPDF_PAGEOBJ_PATH:
      if (auto item = path_item(pdf, object, parent, geometry, hash)) out.push_back(std::move(*item));
      return;
    case FPDF_PAGEOBJ_IMAGE:
      // The style is a plain 0 and not the hash, so image items differ by their boxes alone.
      if (auto bounds = view_bounds(pdf, object, parent, geometry))
        out.push_back(VectorItem{{}, 0, *bounds, 0, 0, kImageItem});
      return;
    case FPDF_PAGEOBJ_FORM: {
      const Matrix child = followed_by(object_matrix(pdf, object), parent);
      for_each_child(pdf, object, [&](FPDF_PAGEOBJECT c) {
        // The child calls test the item limit themselves, so this walk goes on over the remaining
        // children but adds nothing more.
        collect_vector_items(pdf, c, child, geometry, text_page, out, depth + 1);
        return true;
      });
      return;
    }
    default:
      if (auto bounds = view_bounds(pdf, object, parent, geometry))
        out.push_back(VectorItem{{}, hash.value(), *bounds, 0, 0, kOtherItem});
      return;
  }
}

std::vector<float> page_segments(const pdfium::Pdfium& pdf, FPDF_PAGE page) {
  const PageGeometry geometry = page_geometry(pdf, page);
  std::vector<float> out;
  int count = std::max(0, pdf->FPDFPage_CountObjects(page));
  for (int i = 0; i < count && out.size() <= kMaxSegmentFloats; ++i)
    collect_path_segments(pdf, pdf->FPDFPage_GetObject(page, i), Matrix{}, geometry, out, 0);
  return out;
}

}  // namespace velmo::pdf
