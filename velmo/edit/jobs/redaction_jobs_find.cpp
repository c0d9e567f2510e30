/*
 * Finds the places a redaction request describes and returns them as rectangles on the displayed
 * pages. A plain query goes through PDFium-based text matching, while a user's expression and the
 * built-in patterns run over text rebuilt character by character, with a byte offset and a box for
 * each. Matches of a pattern must also pass its digit rule before their byte range is turned into
 * one rectangle per line. Both routes fill the same list, and find_redaction_places drops exact
 * repeats at the end.
 */
#include "velmo/edit/jobs/redaction_jobs_find.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "velmo/doc/pdfium_routines.h"
#include "velmo/doc/redact/redact_regex.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/page_text.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/text/utf8.h"

namespace velmo::edit {
namespace {

using doc::redact::RedactRegex;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// Half a point more on every side, so that the box covers the glyphs' edges.
Rect grown(const Rect& r) { return {r[0] - 0.5f, r[1] - 0.5f, r[2] + 1.0f, r[3] + 1.0f}; }

// Separators fall away, so "12-34 5" gives 1, 2, 3, 4, 5 and the checks below see digits alone.
std::vector<int> digits_of(std::string_view text) {
  std::vector<int> out;
  for (char c : text)
    if (c >= '0' && c <= '9') out.push_back(c - '0');
  return out;
}

// Stops at the shorter list; the callers test the digit count first so that each digit meets its
// weight.
int weighted_sum(const std::vector<int>& digits, const std::vector<int>& weights) {
  int sum = 0;
  for (std::size_t i = 0; i < digits.size() && i < weights.size(); ++i) sum += digits[i] * weights[i];
  return sum;
}

// ISO/IEC 7812: from the last digit, every second one doubled (less 9 above 9).
bool passes_luhn(const std::vector<int>& digits) {
  // An empty list would sum to 0 and pass, so the length has to be checked by the caller, as
  // pattern_accepts does.
  int sum = 0;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    int d = digits[digits.size() - 1 - k];
    // k counts from the last digit, which is itself not doubled. The digits 1 8 give 8 + 2 = 10
    // and pass; a 6 in a doubled place becomes 12 and counts as 3.
    if (k % 2 == 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return sum % 10 == 0;
}

// Australian tax file numbers: nine digits, or the older eight.
bool passes_tfn(const std::vector<int>& digits) {
  // For 123456782 the sum is 1 + 8 + 9 + 28 + 25 + 48 + 42 + 72 + 20 = 253, which is 23 × 11, so
  // it passes.
  if (digits.size() == 9) return weighted_sum(digits, {1, 4, 3, 7, 5, 8, 6, 9, 10}) % 11 == 0;
  if (digits.size() == 8) return weighted_sum(digits, {10, 7, 8, 4, 6, 3, 5, 1}) % 11 == 0;
  return false;
}

// Australian business numbers: 1 off the first digit, then modulus 89.
bool passes_abn(std::vector<int> digits) {
  // A leading 0 is refused because taking 1 off it would leave a negative digit.
  if (digits.size() != 11 || digits[0] == 0) return false;
  digits[0] -= 1;
  // For 10000000032 the first digit becomes 0 and the rest gives 3 × 17 + 2 × 19 = 89, so it
  // passes.
  return weighted_sum(digits, {10, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19}) % 89 == 0;
}

// One character of a page's text for the expression search.
struct CharBox {
  std::size_t offset = 0;  // byte offset in the page's UTF-8 text
  bool boxed = false;
  Rect rect{};
};

// `chars` has one entry per PDFium character, in text order. Each one adds at least a byte to
// `text`, so the offsets strictly rise, and match_rects depends on that for its binary search.
struct PageChars {
  std::string text;
  std::vector<CharBox> chars;
};

// Leaves out zero, the surrogates and values past the Unicode range, which read_page_chars
// replaces with a space.
bool is_scalar(unsigned int u) { return u != 0 && u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF); }

Rect display_box(const pdf::PageViewTransform& view, double left, double right, double bottom, double top) {
  // All four corners are mapped because a turned page swaps width and height; the result is x, y,
  // width, height.
  const doc::Point corners[4] = {doc::to_display(view, left, bottom), doc::to_display(view, left, top),
                                 doc::to_display(view, right, bottom), doc::to_display(view, right, top)};
  double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
  for (const doc::Point& c : corners) {
    x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
    y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
  }
  return {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0), static_cast<float>(y1 - y0)};
}

PageChars read_page_chars(const pdfium::Pdfium& pdf, FPDF_TEXTPAGE text, const pdf::PageViewTransform& view) {
  PageChars page;
  const int count = pdf->FPDFText_CountChars(text);
  for (int i = 0; i < count; ++i) {
    const unsigned int u = pdf->FPDFText_GetUnicode(text, i);
    const char32_t c = is_scalar(u) ? static_cast<char32_t>(u) : U' ';
    CharBox entry;
    // Taken before the character is appended, so it marks the first byte: in "é7" the offsets are
    // 0 and 2.
    entry.offset = page.text.size();
    if (is_scalar(u) && !text::is_unicode_white_space(c)) {
      double left = 0, right = 0, bottom = 0, top = 0;
      // PDFium fills these in the order left, right, bottom, top. A character with no box or an
      // empty one keeps its place in the text but adds no rectangle.
      if (pdf->FPDFText_GetCharBox(text, i, &left, &right, &bottom, &top) && right > left && top > bottom) {
        entry.boxed = true;
        entry.rect = display_box(view, left, right, bottom, top);
      }
    }
    page.chars.push_back(entry);
    text::append_utf8(page.text, c);
  }
  return page;
}

// The end of [first, last) moved back over white space.
std::size_t trimmed_end(std::string_view text, std::size_t first, std::size_t last) {
  // `end` moves only past characters that are not white space: "12 34 " over bytes 0 to 6 ends at
  // 5. A range of nothing but white space returns `first`, which the caller takes as empty.
  std::size_t end = first;
  for (std::size_t pos = first; pos < last;) {
    const char32_t c = text::next_code_point_or_replacement(text, pos);
    if (!text::is_unicode_white_space(c)) end = pos;
  }
  return end;
}

// Boxed characters of a match joined line by line: a character stays in the
// latest rectangle while its vertical centre lies within that rectangle.
std::vector<Rect> match_rects(const PageChars& page, std::size_t first, std::size_t last) {
  std::vector<Rect> rects;
  auto it = std::lower_bound(page.chars.begin(), page.chars.end(), first,
                             [](const CharBox& c, std::size_t at) { return c.offset < at; });
  for (; it != page.chars.end() && it->offset < last; ++it) {
    // Spaces have no box, yet the gap they leave is covered once the next character on the line is
    // joined to the rectangle.
    if (!it->boxed) continue;
    const Rect& r = it->rect;
    const float centre = r[1] + r[3] / 2;
    // With an open rectangle from y 100 to 110, a centre of 104 joins it and a centre of 118
    // starts a new one. Only the latest rectangle is tested, so text order decides what is joined.
    if (!rects.empty() && rects.back()[1] <= centre && centre <= rects.back()[1] + rects.back()[3]) {
      Rect& open = rects.back();
      const float x0 = std::min(open[0], r[0]), y0 = std::min(open[1], r[1]);
      const float x1 = std::max(open[0] + open[2], r[0] + r[2]), y1 = std::max(open[1] + open[3], r[1] + r[3]);
      open = {x0, y0, x1 - x0, y1 - y0};
    } else {
      rects.push_back(r);
    }
  }
  return rects;
}

// An expression to run and the pattern whose rule judges its matches (none:
// the user's own, which keeps every match).
struct Expression {
  RedactRegex regex;
  std::optional<RedactPattern> pattern;
};

std::expected<std::vector<Expression>, std::string> expressions_of(const RedactFind& find) {
  std::vector<Expression> out;
  if (find.regex) {
    auto users = doc::redact::check_redact_regex(find.query, find.match_case);
    if (!users) return fail(users.error());
    out.push_back({std::move(*users), std::nullopt});
  }
  for (RedactPattern pattern : find.patterns) {
    // The patterns run with case matched: they spell out both cases where both are wanted, and so
    // "3 Jan 2024" is a date but "3 jan 2024" is not.
    auto compiled = doc::redact::check_redact_regex(pattern_expression(pattern), true);
    if (!compiled) return fail(compiled.error());
    out.push_back({std::move(*compiled), pattern});
  }
  return out;
}

std::expected<void, std::string> find_words(pdf::EngineDoc& doc, const RedactFind& find, std::vector<RedactHit>& hits) {
  const std::string_view query = text::trim_unicode_white_space(find.query);
  // A blank query is no error, since the request may consist of patterns alone. With `regex` set
  // the query belongs to expressions_of.
  if (find.regex || query.empty()) return {};
  pdf::SearchQuery search{std::string(query), 0, static_cast<std::uint32_t>(doc.pages.size()), find.match_case,
                          find.whole_word};
  auto found = pdf::match_page_text(doc.pdf, doc.handle(), search);
  if (!found) return fail(found.error());
  for (const pdf::SearchHit& hit : found->hits) {
    // Guards the lookup of the uid in the next line against a page number past the list.
    if (hit.page >= doc.pages.size()) continue;
    RedactHit place{doc.pages[hit.page].uid, {}};
    for (const auto& r : hit.rects) place.rects.push_back(grown(r));
    hits.push_back(std::move(place));
  }
  return {};
}

std::expected<void, std::string> find_expressions(pdf::EngineDoc& doc, const std::vector<Expression>& expressions,
                                                  std::vector<RedactHit>& hits) {
  const pdfium::Pdfium& pdf = doc.pdf;
  // Each page is searched on its own, so a match cannot run over a page break. Its text is read
  // once and shared by all the expressions.
  for (std::size_t index = 0; index < doc.pages.size(); ++index) {
    auto page = pdfium::load_page(pdf, doc.handle(), static_cast<int>(index));
    if (!page) return fail(page.error());
    auto view = pdf::page_view_transform(doc, page->get());
    if (!view) return fail(view.error());
    auto text = pdfium::adopt<pdfium::TextPage>(pdf, pdf->FPDFText_LoadPage(page->get()));
    // A page without a text layer to load is passed over, whereas a page that fails to load ends
    // the search.
    if (!text) continue;
    const PageChars chars = read_page_chars(pdf, text.get(), *view);
    for (const Expression& expression : expressions) {
      auto matches = expression.regex.find_all(chars.text);
      if (!matches) return fail(matches.error());
      for (auto [first, last] : *matches) {
        // The card expression can take in the space after the last digit. Trimming also turns
        // matches of mere white space into empty ones, dropped in the next line.
        last = trimmed_end(chars.text, first, last);
        if (last <= first) continue;
        if (expression.pattern &&
            !pattern_accepts(*expression.pattern, std::string_view(chars.text).substr(first, last - first)))
          continue;
        std::vector<Rect> rects = match_rects(chars, first, last);
        // A match whose characters have no boxes has nothing to cover.
        if (rects.empty()) continue;
        for (Rect& r : rects) r = grown(r);
        hits.push_back({doc.pages[index].uid, std::move(rects)});
      }
    }
  }
  return {};
}

}  // namespace

// These expressions only propose candidates by shape; pattern_accepts then judges the digits. The
// two must be changed together.
std::string_view pattern_expression(RedactPattern pattern) {
  switch (pattern) {
    case RedactPattern::email: return R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})";
    case RedactPattern::phone: return R"((?:\+\d{1,3}[\s.-]?)?(?:\(?\d{1,4}\)?[\s.-]?)?\d{3,4}[\s.-]?\d{3,4})";
    case RedactPattern::card: return R"(\b(?:\d[ -]?){13,19}\b)";
    case RedactPattern::tfn: return R"(\b\d{3}[ -]?\d{3}[ -]?\d{2,3}\b)";
    case RedactPattern::abn: return R"(\b\d{2} ?\d{3} ?\d{3} ?\d{3}\b)";
    case RedactPattern::date:
      return R"(\b\d{1,2}[/.-]\d{1,2}[/.-](?:\d{4}|\d{2})\b|\b\d{1,2} (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]* \d{4}\b)";
  }
  return {};
}

bool pattern_accepts(RedactPattern pattern, std::string_view matched) {
  const std::vector<int> digits = digits_of(matched);
  switch (pattern) {
    // The expression alone accepts six digits, as in "123-456"; the lower limit of 8 turns those
    // down.
    case RedactPattern::phone: return digits.size() >= 8 && digits.size() <= 15;
    case RedactPattern::card: return digits.size() >= 13 && digits.size() <= 19 && passes_luhn(digits);
    case RedactPattern::tfn: return passes_tfn(digits);
    case RedactPattern::abn: return passes_abn(digits);
    case RedactPattern::email:
    // Taken on shape alone: 45/67/2024 is accepted as a date.
    case RedactPattern::date: return true;
  }
  return false;
}

std::expected<std::vector<RedactHit>, std::string> find_redaction_places(pdf::EngineDoc& doc, const RedactFind& find) {
  std::vector<RedactHit> hits;
  if (auto words = find_words(doc, find, hits); !words) return fail(words.error());
  // Compiled in full before a page is read for expressions, so one that fails to compile ends the
  // request and the word hits are dropped with it.
  auto expressions = expressions_of(find);
  if (!expressions) return fail(expressions.error());
  if (!expressions->empty())
    if (auto found = find_expressions(doc, *expressions, hits); !found) return fail(found.error());
  std::vector<RedactHit> unique;
  // Only the same page with exactly equal rectangles counts as a repeat. "123 456 782" found both
  // as a phone and as a tax file number gives one mark, while overlapping but different boxes stay
  // separate.
  std::set<std::pair<std::uint32_t, std::vector<Rect>>> seen;
  // The key is a copy of the rectangles, so the hit can still be moved out whole. The first of
  // equal hits is kept, with word hits ahead of expression hits.
  for (RedactHit& hit : hits)
    if (seen.emplace(hit.uid, hit.rects).second) unique.push_back(std::move(hit));
  return unique;
}

}  // namespace velmo::edit
