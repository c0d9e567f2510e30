/*
 * Reopens the saved file from disk and adds up what is left of the redacted content in one total,
 * `traces`. examine_saved_file first looks under the boxes, then counts marked strings in page and
 * markup text against an allowance, and finally scans the raw file for widgets, undrawn text and
 * objects holding marked text. The labels gathered in the first step feed the allowance in the
 * second. A page's position in doc.pages serves as its index in the file, so the file must have
 * been written in that order.
 */
#include "velmo/pdf/redaction_check.h"

#include <algorithm>
#include <set>

#include "velmo/pdf/engine_doc.h"
#include "velmo/base/file_read.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/hyphen_join.h"
#include "velmo/pdf/pdfium/pdfium_errors.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/pdf/object_scan.h"
#include "velmo/text/utf8.h"

namespace velmo::pdf {

namespace {

// Each invalid sequence becomes a replacement character, so a path that is not UTF-8 can still be
// reported as text.
std::string valid_text(std::string_view bytes) {
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) text::append_utf8(out, text::next_code_point_or_replacement(bytes, pos));
  return out;
}

// The password the written file opens with.
std::optional<std::string> read_back_password(const DocumentRecord& doc) {
  const SecurityPlan& plan = doc.save.security;
  switch (plan.kind) {
    case SecurityPlan::Kind::set:
      // The owner password is preferred, with the user password as the fallback when no owner
      // password was set.
      return plan.value.ownerPassword.empty() ? plan.value.userPassword : plan.value.ownerPassword;
    case SecurityPlan::Kind::remove: return std::nullopt;
    case SecurityPlan::Kind::keep: return doc.password;
  }
  return doc.password;
}

// Characters whose box centre lies in one of the rectangles (half a point of
// slack), white space and invalid values left out, in page order.
std::string text_in_rects(const pdfium::Pdfium& pdf, FPDF_TEXTPAGE text, const std::vector<std::array<float, 4>>& rects) {
  std::string out;
  const int count = pdf->FPDFText_CountChars(text);
  for (int i = 0; i < count; ++i) {
    const unsigned int code = pdf->FPDFText_GetUnicode(text, i);
    // Zero, surrogates and values past U+10FFFF are no characters and could not be encoded as
    // UTF-8.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) continue;
    if (text::is_unicode_white_space(static_cast<char32_t>(code))) continue;
    double left = 0, right = 0, bottom = 0, top = 0;
    if (!pdf->FPDFText_GetCharBox(text, i, &left, &right, &bottom, &top)) continue;
    const double x = (left + right) / 2, y = (bottom + top) / 2;
    // A rectangle is read as left, bottom, right, top, with the smaller values first. For a right
    // edge of 20, a centre at 20.4 still counts and one at 20.6 does not.
    const bool inside = std::any_of(rects.begin(), rects.end(), [&](const std::array<float, 4>& r) {
      return r[0] - 0.5 <= x && x <= r[2] + 0.5 && r[1] - 0.5 <= y && y <= r[3] + 0.5;
    });
    if (inside) text::append_utf8(out, static_cast<char32_t>(code));
  }
  return out;
}

}  // namespace

std::string compact_text(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    auto code = text::next_code_point(text, pos);
    if (!code) {
      // An invalid byte is kept and reading resumes one byte later, so whatever the failed decode
      // did to `pos` neither drops bytes nor stalls the loop.
      out += text[start];
      pos = start + 1;
      continue;
    }
    if (!text::is_unicode_white_space(*code)) out.append(text.substr(start, pos - start));
  }
  return out;
}

std::uint64_t count_occurrences(std::string_view haystack, std::string_view needle) {
  // An empty needle is found at every position and would move the search forward by nothing, so
  // the loop below would not end.
  if (needle.empty()) return 0;
  std::uint64_t count = 0;
  // The search resumes after the whole match: "aa" in "aaaa" is found at 0 and 2, not at 1.
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + needle.size()))
    ++count;
  return count;
}

FileCheck examine_saved_file(const DocumentRecord& doc, const RedactionCheck& check, const std::filesystem::path& written,
                             const MarkupFileSteps::MarkupTexts& markup_texts) {
  const pdfium::Pdfium& pdf = doc.pdf;
  FileCheck found;
  found.path = valid_text(written.native());
  auto bytes = read_whole_file(written);
  if (!bytes) {
    found.error = bytes.error();
    return found;
  }
  const std::optional<std::string> password = read_back_password(doc);
  // One shared copy of the bytes serves PDFium and the raw scans further down, so they examine the
  // same content even if the file changes on disk meanwhile.
  const auto file_bytes = std::make_shared<const std::string>(std::move(*bytes));
  auto loaded = pdfium::load_document(pdf, file_bytes, password);
  if (!loaded) {
    // From here on a failure returns the counts gathered so far along with `error`, so a total of
    // zero means nothing until `error` has been checked.
    found.error = loaded.error().text;
    return found;
  }

  std::vector<std::string> labels;
  for (const CheckRegion& region : check.regions) {
    auto at = std::find_if(doc.pages.begin(), doc.pages.end(), [&](const PageEntry& p) { return p.uid == region.page_uid; });
    // A region whose page has left the document is skipped and not counted in `regions`.
    if (at == doc.pages.end()) continue;
    auto page = pdfium::load_page(pdf, loaded->get(), static_cast<int>(at - doc.pages.begin()));
    if (!page) {
      found.error = page.error();
      return found;
    }
    auto text = pdfium::load_text_page(pdf, page->get());
    if (!text) {
      found.error = text.error();
      return found;
    }
    const std::string under = compact_text(text_in_rects(pdf, text->get(), region.rects));
    const std::string label = compact_text(region.label);
    // The replacement label may stand in the box, but it must be the whole text there. A region
    // adds at most one trace, however many characters are left.
    if (!under.empty() && under != label) ++found.traces;
    if (!region.label.empty()) labels.push_back(label);
    ++found.regions;
  }

  const int pages = pdf->FPDF_GetPageCount(loaded->get());
  // Markup texts; a file whose markups cannot be read is searched without them.
  std::string markup_text;
  if (markup_texts) {
    auto texts = markup_texts(std::span(reinterpret_cast<const std::uint8_t*>(file_bytes->data()), file_bytes->size()),
                              password, static_cast<std::size_t>(pages));
    if (texts) {
      for (const std::string& t : *texts) {
        markup_text += compact_text(t);
        markup_text += '\n';
      }
    }
  }

  std::string page_text;
  for (int i = 0; i < pages; ++i) {
    auto page = pdfium::load_page(pdf, loaded->get(), i);
    if (!page) {
      found.error = page.error();
      return found;
    }
    auto text = pdfium::load_text_page(pdf, page->get());
    if (!text) {
      found.error = text.error();
      return found;
    }
    // Read as the redaction counted it: a word broken by a hyphen at a line end is whole.
    page_text += compact_text(page_text_hyphens_closed(pdf, text->get()));
    // Compacted text has no line breaks of its own, so this one keeps the end of a page and the
    // start of the next from forming a match.
    page_text += '\n';
  }

  const std::string search_text = page_text + markup_text;
  for (const CheckString& s : check.strings) {
    // Each label containing the string allows one more occurrence. With 1 expected and two such
    // labels the allowance is 3, so 5 occurrences add 2 traces.
    std::uint64_t allowance = s.expected;
    for (const std::string& label : labels)
      if (!s.text.empty() && label.find(s.text) != std::string::npos) ++allowance;
    const std::uint64_t occurrences = count_occurrences(search_text, s.text);
    if (occurrences > allowance) found.traces += occurrences - allowance;
  }
  found.strings = check.strings.size();

  // A protected file is read with the password it was written with: its
  // objects hold the marked text as much as any other file's.
  const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(file_bytes->data()), file_bytes->size());
  // Field widgets are no page text: one left under a box keeps its value
  // and appearance in the file.
  PageRects rects;
  // Boxes are grouped by page index, so several regions on one page share a list; the keys also
  // name the pages searched for undrawn text.
  for (const CheckRegion& region : check.regions) {
    auto at = std::find_if(doc.pages.begin(), doc.pages.end(), [&](const PageEntry& p) { return p.uid == region.page_uid; });
    if (at == doc.pages.end()) continue;
    auto& list = rects[static_cast<std::size_t>(at - doc.pages.begin())];
    list.insert(list.end(), region.rects.begin(), region.rects.end());
  }
  auto widgets = count_widgets_under(file, rects, password);
  if (!widgets) {
    found.error = "could not read the saved file's structure: " + widgets.error();
    return found;
  }
  found.traces += *widgets;
  std::set<std::size_t> checked_pages;
  for (const auto& [index, boxes] : rects) checked_pages.insert(index);
  auto undrawn = count_undrawn_text_on(file, checked_pages, password);
  if (!undrawn) {
    found.error = "could not read the saved file's structure: " + undrawn.error();
    return found;
  }
  found.traces += *undrawn;

  std::vector<std::string> gone_everywhere;
  // Only texts expected nowhere are searched for in the file's objects. One with permitted
  // occurrences would be found there legitimately.
  for (const std::string& marked : check.marked_texts) {
    const std::string compact = compact_text(marked);
    const bool must_be_gone = std::any_of(check.strings.begin(), check.strings.end(), [&](const CheckString& s) {
      return s.expected == 0 && s.text == compact;
    });
    if (must_be_gone) gone_everywhere.push_back(marked);
  }
  const std::vector<SearchForms> needles = search_forms(gone_everywhere);
  // Without needles the object scan is skipped, and `objects` keeps its initial value.
  if (needles.empty()) return found;
  auto objects = count_objects_with(file, needles, password);
  if (!objects) {
    found.error = "could not read the saved file's structure: " + objects.error();
    return found;
  }
  found.objects = *objects;
  found.traces += *objects;
  return found;
}

// The saved position goes back to 0 to fit the emptied undo list. The lists are cleared before
// history_page_refs runs, so their entries no longer count as references.
void clear_doc_history(EngineDoc& doc) {
  doc.history.undo.clear();
  doc.history.redo.clear();
  doc.history.saved = 0;
  history_page_refs(doc);
}

}  // namespace velmo::pdf
