/*
 * Supplies what annotation edits need before they become operations: a lasting name for the
 * annotation, a history label and a rectangle in page space. Names are built from the clock and a
 * counter kept in the session, so asking for one changes the session. Resolving an index can also
 * write a name into the open document, while the label functions only read their argument.
 */
#include "ostrane/edit/annot_edits.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include <fmt/format.h>
#include <glib.h>

#include "ostrane/doc/annot_operations.h"

namespace ostrane::edit {

namespace pdfium = velmo::pdfium;

namespace {

// g_utf8_strdown also lowers letters outside ASCII and returns a new buffer that must be released
// with g_free. If it gives null, the text is used unchanged, and g_free accepts null.
std::string lower_case(const std::string& text) {
  gchar* lowered = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
  std::string out = lowered ? lowered : text;
  g_free(lowered);
  return out;
}

}  // namespace

std::string new_annot_id(pdf::DocSession& session) {
  using namespace std::chrono;
  // The counter keeps two ids made in the same millisecond apart, and it moves on even if the id
  // is never used. A clock set before 1970 counts as 0.
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return fmt::format("qz-{}-{}", std::max<std::int64_t>(ms, 0), ++session.revision);
}

std::expected<std::string, std::string> find_annot_by_id(pdf::DocSession& session, PageUid uid,
                                                          const std::string& id) {
  // Not checked against the page here: an unknown name is only refused by the operation that later
  // looks it up.
  if (!id.starts_with("#")) return id;
  const std::string fresh = new_annot_id(session);
  auto found = doc::find_annot(session, uid, id);
  if (!found) return std::unexpected(found.error());
  const auto& pdf = session.pdf;
  std::string name = doc::annot_text_value(pdf, found->annot.get(), "NM");
  if (!name.empty()) return name;
  // Written straight into the open document and not as a history step, so the name outlives an
  // undo of the edit. Later steps can then find the annotation even if its index changes.
  doc::set_annot_text_value(pdf, found->annot.get(), "NM", fresh);
  return fresh;
}

std::string add_label(const annots::AnnotSpec& spec) {
  using namespace annots;
  return std::visit(
      [](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, MarkupSpec>) {
          constexpr std::array<const char*, 4> styles{"Highlight", "Underline", "Strikeout", "Squiggly"};
          // The table must follow the order of the style enumeration, whose value is used as an
          // unchecked index.
          return styles[static_cast<std::size_t>(s.style)];
        } else if constexpr (std::is_same_v<S, NoteSpec>) return "Add note";
        else if constexpr (std::is_same_v<S, InkSpec>) return "Draw";
        else if constexpr (std::is_same_v<S, ShapeSpec>) return s.ellipse ? "Add ellipse" : "Add rectangle";
        else if constexpr (std::is_same_v<S, LineSpec>) return s.arrow ? "Add arrow" : "Add line";
        else if constexpr (std::is_same_v<S, ImageSpec>) return "Add " + lower_case(s.label);
        else if constexpr (std::is_same_v<S, TextSpec>) return "Add text";
        else if constexpr (std::is_same_v<S, CalloutSpec>) return "Add callout";
        else return "Mark for redaction";
      },
      spec);
}

// The first field found decides, so an update with both a rectangle and a colour is a "Move". Only
// the exact text "Resolved" marks as resolved; "resolved" gives "Reopen".
std::string update_label(const kind::UpdateAnnot& update) {
  if (update.rect) return "Move";
  if (update.color) return "Change colour";
  if (update.replies) return "Reply";
  if (update.status) return *update.status == "Resolved" ? "Mark resolved" : "Reopen";
  return "Edit comment";
}

std::expected<doc::Box, std::string> view_rect_to_pdf(const pdf::DocSession& session, PageUid uid, const Rect& rect) {
  auto loaded = doc::load_page_by_uid(session, uid);
  if (!loaded) return std::unexpected(loaded.error());
  const auto& v = loaded->view;
  const double a = v.x_axis[0], b = v.x_axis[1], c = v.y_axis[0], d = v.y_axis[1];
  // The view maps a page point p to origin + p.x * x_axis + p.y * y_axis; this is the determinant
  // for undoing that, so the axes must not be parallel.
  const double det = a * d - b * c;
  const auto [x, y, w, h] = rect;
  // All four corners are mapped, since a turned page changes which of them is lowest or leftmost.
  // Taking the smallest and largest values gives an ordered box in every case.
  const double corners[4][2] = {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
  float lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
  for (const auto& corner : corners) {
    const double dx = corner[0] - v.origin[0], dy = corner[1] - v.origin[1];
    const auto px = static_cast<float>((d * dx - c * dy) / det);
    const auto py = static_cast<float>((a * dy - b * dx) / det);
    lo_x = std::min(lo_x, px), lo_y = std::min(lo_y, py), hi_x = std::max(hi_x, px), hi_y = std::max(hi_y, py);
  }
  return doc::Box{lo_x, lo_y, hi_x, hi_y};
}

}  // namespace ostrane::edit
