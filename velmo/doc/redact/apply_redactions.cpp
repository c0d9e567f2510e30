/*
 * Carries out the redaction marks of a PDF: the marked content is removed, the result is checked,
 * and a report is stored with the document. A run takes a snapshot, collects the marks with the
 * text under them, and then works in passes over all pages. Each pass starts from the snapshot's
 * content, and a page that fails a check is tried again in a blunter mode, up to a picture of the
 * page. After a good pass come leftovers, unused resources, the count of remaining traces, the
 * labels and the optional cleaning, in that order. Pages are tracked by uid and turned into
 * indexes where PDFium needs them.
 */
#include "velmo/doc/redact/apply_redactions.h"

#include <algorithm>

#include "velmo/doc/detach_markups.h"
#include "velmo/doc/redact/ink_check.h"
#include "velmo/doc/redact/redaction_label.h"
#include "velmo/doc/redact/redacted_leftovers.h"
#include "velmo/doc/redact/redaction_marks.h"
#include "velmo/doc/redact/unused_resources.h"
#include "velmo/pdf/engine_doc.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/hyphen_join.h"
#include "velmo/pdf/pdfium/pdfium_text.h"
#include "velmo/pdf/redaction_check.h"
#include "velmo/text/utf8.h"

namespace velmo::doc::redact {

namespace {

using Regions = std::vector<std::pair<std::uint32_t, MarkBoxes>>;

// Surrogates (0xD800 to 0xDFFF) and values above 0x10FFFF are no characters of their own and give
// nullopt; callers skip them, so they don't reach the UTF-8 writer.
std::optional<char32_t> scalar_value(unsigned int code) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(code);
}

// The buffer's words joined by single spaces.
std::string words_of(std::string_view buffer) {
  std::string out;
  bool gap = false;
  for (std::size_t pos = 0; pos < buffer.size();) {
    const std::size_t start = pos;
    const char32_t c = text::next_code_point_or_replacement(buffer, pos);
    if (text::is_unicode_white_space(c)) {
      // A gap is only remembered here and written before the next visible character. Leading white
      // space is dropped because `out` is still empty, and trailing white space because no
      // character follows: "  a   b " becomes "a b".
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    out.append(buffer.substr(start, pos - start));
  }
  return out;
}

// Counts characters rather than bytes, so a two-byte "é" is one. `marked_strings` uses it for its
// minimum length.
std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) (void)text::next_code_point_or_replacement(text, pos);
  return n;
}

// One step up the ladder: chars, objects, forms, picture. Picture answers itself, so a caller must
// test for picture first or it would plan the same mode again.
RedactMode next_mode(RedactMode mode) {
  switch (mode) {
    case RedactMode::chars: return RedactMode::objects;
    case RedactMode::objects: return RedactMode::forms;
    default: return RedactMode::picture;
  }
}

// Decodes and encodes again, so malformed bytes come out as replacement characters. The report
// needs it for the file path, which may hold bytes that are not UTF-8.
std::string valid_text(std::string_view bytes) {
  std::string out;
  for (std::size_t pos = 0; pos < bytes.size();) text::append_utf8(out, text::next_code_point_or_replacement(bytes, pos));
  return out;
}

// The result is zero-based and in page order, whatever the order of the uids; a uid that no page
// has is left out.
std::vector<std::uint32_t> page_indices_of(const pdf::DocumentRecord& doc, const std::set<std::uint32_t>& uids) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < doc.pages.size(); ++i)
    if (uids.contains(doc.pages[i].uid)) out.push_back(static_cast<std::uint32_t>(i));
  return out;
}

// Text of the characters whose centre lies in a box, white space left out.
std::string page_text_compact(const pdfium::Pdfium& pdf, FPDF_PAGE page, const MarkBoxes& boxes) {
  if (boxes.empty()) return {};
  auto text = pdfium::adopt<pdfium::TextPage>(pdf, pdf->FPDFText_LoadPage(page));
  if (!text) return {};
  std::string out;
  const int count = pdf->FPDFText_CountChars(text.get());
  for (int i = 0; i < count; ++i) {
    const auto code = scalar_value(pdf->FPDFText_GetUnicode(text.get(), i));
    if (!code || text::is_unicode_white_space(*code)) continue;
    double left = 0, right = 0, bottom = 0, top = 0;
    if (!pdf->FPDFText_GetCharBox(text.get(), i, &left, &right, &bottom, &top)) continue;
    // The centre decides for a character that straddles an edge: one from x = 8 to 14 has its
    // centre at 11, so a box starting at 10 takes it and a box ending at 10 does not.
    if (any_box_contains_centre(boxes, left, right, bottom, top)) text::append_utf8(out, *code);
  }
  return out;
}

// The result of the pass that found the document clean.
struct PassResult {
  // The sum of what the pages report in this one pass; passes that were undone add nothing.
  std::uint64_t marks = 0;
  // Holds only pages that reported boxes, in page order. The later checks and cleaners look at
  // these pages alone.
  Regions regions;
  // Pages whose own step reported a blunt removal, which can happen without the page's mode having
  // been raised.
  std::set<std::uint32_t> blunt;
  std::map<std::uint32_t, MarkBoxes> removed;  // pieces removed whole, by page
};

// Declared ahead because `run_passes` calls it before its definition. Failure is told through
// `error`: an empty result also means that nothing was left, so callers test `error` first.
std::vector<std::uint32_t> leftover_in_copy(const pdfium::Pdfium& pdf, const pdf::DocumentRecord& doc,
                                            FPDF_DOCUMENT copy, const Regions& regions, std::string& error);

}  // namespace

// For a page that fails even as a picture; the sentence below is for a run that uses up its
// passes.
std::string unsafe_on_one_page_text(std::string_view app) {
  return std::string(app) + " couldn't remove the marked content safely on one page, so nothing was changed.";
}
std::string unsafe_text(std::string_view app) {
  return std::string(app) + " couldn't remove the marked content safely, so nothing was changed.";
}

namespace {

// Ties one snapshot to the document so that each failure path can undo and report in one
// expression. The same snapshot is restored as often as passes fail, so it must stay valid for the
// whole run, and the document must outlive this object.
class Restorer {
 public:
  Restorer(pdf::DocumentRecord& doc, std::size_t snapshot) : doc_(doc), snapshot_(snapshot) {}
  std::expected<void, std::string> restore() {
    auto restored = pdf::restore_snapshot(doc_, snapshot_);
    if (!restored) return std::unexpected(restored.error());
    return {};
  }
  // Restores and fails with `message` (a failed restore keeps the message).
  std::unexpected<std::string> fail(std::string message) {
    (void)restore();
    return std::unexpected(std::move(message));
  }

 private:
  pdf::DocumentRecord& doc_;
  std::size_t snapshot_;
};

// Looks the uid up again on each call instead of keeping an index, and gives nullopt when no page
// has it.
std::optional<std::size_t> index_of(const pdf::DocumentRecord& doc, std::uint32_t uid) {
  auto at = std::find_if(doc.pages.begin(), doc.pages.end(), [&](const pdf::PageEntry& p) { return p.uid == uid; });
  if (at == doc.pages.end()) return std::nullopt;
  return static_cast<std::size_t>(at - doc.pages.begin());
}

// The pages whose ink changed outside their marks and the pieces they
// removed whole. A page that is already a picture is not drawn again: its
// picture differs from the vectors it replaced everywhere a little.
std::expected<std::vector<std::uint32_t>, std::string> pages_with_lost_ink(
    const pdfium::Pdfium& pdf, const pdf::DocumentRecord& doc, FPDF_DOCUMENT before, FPDF_DOCUMENT after,
    const PassResult& result, const std::function<RedactMode(std::uint32_t)>& mode_of) {
  std::vector<std::uint32_t> out;
  for (const auto& [uid, boxes] : result.regions) {
    if (mode_of(uid) == RedactMode::picture) continue;
    const auto index = index_of(doc, uid);
    if (!index) return std::unexpected(std::string(pdf::kPageNotFound));
    // Ink may change under the marks and where a piece was removed whole; a change elsewhere
    // counts as lost. One index serves both copies, so a pass must keep the number and order of
    // the pages.
    InkPage page{*index, boxes};
    if (auto removed = result.removed.find(uid); removed != result.removed.end())
      page.allowed.insert(page.allowed.end(), removed->second.begin(), removed->second.end());
    auto changed = changed_ink(pdf, before, after, page);
    if (!changed) return std::unexpected(changed.error());
    if (*changed > 0) out.push_back(uid);
  }
  return out;
}

// A page that changed more than it should in the finest mode removes whole
// pieces next; one that did in a blunter mode lost what no mode can keep.
RedactMode mode_after_lost_ink(RedactMode mode) {
  // Unlike `next_mode`, this skips forms: a page in objects mode that lost ink goes straight to
  // picture.
  return mode == RedactMode::chars ? RedactMode::objects : RedactMode::picture;
}

// Each pass redacts every page, then checks the result in steps: the outcomes of the pages, the
// written content edits, text left in a saved copy, and ink lost against `before`. A later check
// runs only if the earlier ones planned no retry. Any planned page undoes the whole pass, so all
// pages are redacted again from the snapshot. On success the document keeps the redacted content
// and `modes` tells the caller which mode each raised page ended in; on failure the restorer has
// already been used.
std::expected<PassResult, std::string> run_passes(pdf::DocumentRecord& doc, const std::vector<std::uint32_t>& uids,
                                                  std::uint32_t colour, std::string_view app, const PageStep& step,
                                                  Restorer& restorer, std::map<std::uint32_t, RedactMode>& modes,
                                                  FPDF_DOCUMENT before) {
  // A page missing from `modes` is in chars mode, the finest, so the map can start empty.
  auto mode_of = [&](std::uint32_t uid) {
    auto it = modes.find(uid);
    return it == modes.end() ? RedactMode::chars : it->second;
  };
  // Pages whose streams did not read as PDFium read them: PDFium writes them.
  std::set<std::uint32_t> regenerate;
  for (int pass = 0; pass < kMaxRedactionPasses; ++pass) {
    // Everything gathered belongs to this pass only. Just `modes` and `regenerate` carry over to
    // the next one.
    PassResult result;
    std::vector<std::pair<std::uint32_t, RedactMode>> planned;
    std::vector<FormTextCut> form_cuts;
    std::vector<PageContentEdit> content_edits;
    // `write_content_edits` answers with page indexes, while retries are planned by uid; this map
    // leads back.
    std::map<std::size_t, std::uint32_t> uid_at;
    for (std::uint32_t uid : uids) {
      const RedactMode mode = mode_of(uid);
      const ContentWay way = regenerate.contains(uid) ? ContentWay::regenerate : ContentWay::streams;
      // A step given by the caller replaces `redact_page` entirely and is not told the content
      // way.
      PageOutcome outcome = step ? step(doc, uid, colour, mode) : redact_page(doc, uid, colour, mode, way);
      if (auto* done = std::get_if<PageRedaction>(&outcome)) {
        result.marks += done->marks;
        if (done->blunt) result.blunt.insert(uid);
        if (!done->removed.empty()) result.removed[uid] = std::move(done->removed);
        if (!done->boxes.empty()) result.regions.emplace_back(uid, std::move(done->boxes));
        std::move(done->form_cuts.begin(), done->form_cuts.end(), std::back_inserter(form_cuts));
        if (done->content_edit) {
          uid_at[done->content_edit->page] = uid;
          content_edits.push_back(std::move(*done->content_edit));
        }
      } else if (std::holds_alternative<Escalate>(outcome)) {
        if (mode == RedactMode::picture) return restorer.fail(unsafe_on_one_page_text(app));
        // Escalate goes up one step, for example from chars to objects; ToRaster below jumps
        // straight to picture.
        planned.emplace_back(uid, next_mode(mode));
      } else if (std::holds_alternative<ToRaster>(outcome)) {
        if (mode == RedactMode::picture) return restorer.fail(unsafe_on_one_page_text(app));
        planned.emplace_back(uid, RedactMode::picture);
      } else {
        return restorer.fail(std::get<std::string>(outcome));
      }
    }
    // The edits are written only when no page asked for another mode, since a pass with a planned
    // retry is undone anyway.
    if (planned.empty()) {
      auto unproven = write_content_edits(doc, content_edits);
      if (!unproven) return restorer.fail(unproven.error());
      for (std::size_t index : *unproven) {
        regenerate.insert(uid_at[index]);
        // The mode stays the same; what changes in the next pass is that `regenerate` now holds
        // the page. Without the entry in `planned` the pass would go on with an edit that was not
        // proven.
        planned.emplace_back(uid_at[index], mode_of(uid_at[index]));
      }
    }
    // Tested again because unproven edits may have filled the plan just above.
    if (planned.empty()) {
      if (auto written = write_form_text_cuts(doc, form_cuts); !written) return restorer.fail(written.error());
      // The checks read a saved copy, not the open document. `after` has to live until the ink
      // comparison below, which borrows its handle.
      auto after = saved_copy(doc);
      if (!after) return restorer.fail(after.error());
      std::string error;
      const std::vector<std::uint32_t> leftover = leftover_in_copy(doc.pdf, doc, after->get(), result.regions, error);
      if (!error.empty()) return restorer.fail(error);
      for (std::uint32_t uid : leftover) {
        const RedactMode mode = mode_of(uid);
        // A picture page is planned as picture again on purpose: the loop at the end of the pass
        // finds it there and gives up. A chars page moves on to objects.
        planned.emplace_back(uid, mode == RedactMode::picture ? RedactMode::picture : next_mode(mode));
      }
      if (planned.empty()) {
        auto lost = pages_with_lost_ink(doc.pdf, doc, before, after->get(), result, mode_of);
        if (!lost) return restorer.fail(lost.error());
        // The only successful way out. The document is not restored here, so it holds exactly what
        // was checked.
        if (lost->empty()) return result;
        for (std::uint32_t uid : *lost) planned.emplace_back(uid, mode_after_lost_ink(mode_of(uid)));
      }
    }
    // Restoring comes before the modes are raised, so the next pass meets the original content and
    // not a half-redacted page. If the restore itself fails, its error is returned, as no further
    // pass could start from a known state.
    if (auto restored = restorer.restore(); !restored) return std::unexpected(restored.error());
    for (const auto& [uid, mode] : planned) {
      // `mode_of` still gives the mode the failed pass used, as `modes` is updated one line later.
      // A page that failed as a picture has no blunter mode left.
      if (mode_of(uid) == RedactMode::picture) return restorer.fail(unsafe_on_one_page_text(app));
      modes[uid] = mode;
    }
  }
  // Reached when the last allowed pass still planned a retry. The limit also ends runs in which
  // different pages fail one after another.
  return restorer.fail(unsafe_text(app));
}

// Takes zero-based indexes, which `page_numbers_text` turns into the numbers a reader sees. An
// empty list adds no note.
std::vector<std::string> report_notes(const std::vector<std::uint32_t>& blunt, const std::vector<std::uint32_t>& raster) {
  std::vector<std::string> notes;
  if (!blunt.empty())
    notes.push_back("On page " + page_numbers_text(blunt) +
                    " something marked was part of a larger piece (a line of text or a placed graphic), so the whole "
                    "piece was removed. Check those pages.");
  if (!raster.empty())
    notes.push_back("Page " + page_numbers_text(raster) +
                    " was turned into a picture because a picture or drawing under a mark couldn't be edited in place. "
                    "Its text can't be selected or searched any more, and form fields on it are flat.");
  return notes;
}

std::expected<void, std::string> clean_document(pdf::DocumentRecord& doc, const ApplyRedactionsInput& input,
                                                std::vector<std::string>& notes) {
  const pdfium::Pdfium& pdf = doc.pdf;
  if (doc.encrypted) {
    // Counts down because deleting an attachment moves the later ones forward: of three, 2, 1 and
    // 0 are deleted, and no index goes stale.
    for (int i = pdf->FPDFDoc_GetAttachmentCount(doc.handle()) - 1; i >= 0; --i)
      pdf->FPDFDoc_DeleteAttachment(doc.handle(), i);
    // An encrypted document ends here with a note, and `clean_step` is not called for it.
    notes.emplace_back(kEncryptedCleanNote);
    return {};
  }
  if (!input.clean_step)
    return std::unexpected(std::string("Removing document details isn't available here, so nothing was changed."));
  return input.clean_step(doc);
}

// The fonts are closed before the caller may replace the document.
std::expected<void, std::string> draw_labels(pdf::DocumentRecord& doc, const std::vector<CollectedMark>& marks,
                                             std::uint32_t colour) {
  TextFontCache fonts(doc.pdf);
  for (const CollectedMark& mark : marks) {
    if (mark.label.empty()) continue;
    // One label for each mark, in its largest box, even if the mark spans several lines. A mark
    // without boxes gets none.
    if (auto box = largest_box(mark.rects)) {
      auto drawn = draw_redaction_label(doc, fonts, mark.uid, {box->x0, box->y0, box->x1, box->y1}, mark.label, colour);
      if (!drawn) return drawn;
    }
  }
  return {};
}

// Turns uids into the current indexes for the two cleaners. The last field is true for a page that
// ended as a picture.
std::vector<RedactedPage> redacted_pages(const pdf::DocumentRecord& doc, const Regions& regions,
                                         const std::map<std::uint32_t, RedactMode>& modes) {
  std::vector<RedactedPage> out;
  for (const auto& [uid, boxes] : regions) {
    auto at = std::find_if(doc.pages.begin(), doc.pages.end(), [&](const pdf::PageEntry& p) { return p.uid == uid; });
    if (at == doc.pages.end()) continue;
    auto mode = modes.find(uid);
    out.push_back({static_cast<std::size_t>(at - doc.pages.begin()), boxes,
                   mode != modes.end() && mode->second == RedactMode::picture});
  }
  return out;
}

// The marked texts that stood nowhere unmarked: no copy of them may stay.
std::vector<std::string> texts_gone_everywhere(const std::vector<pdf::CheckString>& strings) {
  // `expected` is the number of unmarked copies. A text found twice and marked twice has 0 and is
  // listed; one found three times and marked twice has 1 and is left out, because that copy may
  // stay.
  std::vector<std::string> out;
  for (const pdf::CheckString& s : strings)
    if (s.expected == 0) out.push_back(s.text);
  return out;
}

// Unset lists count as no markups, and so does a set of lists that are all empty.
bool holds_markup_annots(const pdf::EngineDoc& doc) {
  return doc.markup_lists && std::any_of(doc.markup_lists->begin(), doc.markup_lists->end(),
                                         [](const auto& list) { return !list.empty(); });
}

}  // namespace

// Goes page by page, annotations first and text second, so the marks come out in page order and
// then annotation order. It only reads the document. One page that fails to load fails the whole
// call, since a missed mark would leave its content in place.
std::expected<std::vector<CollectedMark>, std::string> collect_marks(pdf::DocumentRecord& doc) {
  const pdfium::Pdfium& pdf = doc.pdf;
  std::vector<CollectedMark> all;
  for (std::size_t index = 0; index < doc.pages.size(); ++index) {
    auto page = pdfium::load_page(pdf, doc.handle(), static_cast<int>(index));
    if (!page) return std::unexpected(page.error());
    // The app's own markups are off the pages by now: the run takes them off first.
    const std::vector<std::uint32_t> markups;
    std::vector<CollectedMark> marks;
    const int count = pdf->FPDFPage_GetAnnotCount(page->get());
    for (int i = 0; i < count; ++i) {
      if (std::find(markups.begin(), markups.end(), static_cast<std::uint32_t>(i)) != markups.end()) continue;
      auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page->get(), i));
      if (!annot || (pdf->FPDFAnnot_GetFlags(annot.get()) & kAnnotFlagHidden) || !is_redact_annot(pdf, annot.get()))
        continue;
      // The text starts empty and is filled once all marks of the page are known, so the page's
      // characters are walked only once.
      marks.push_back({list_annot_rects(pdf, annot.get()), read_redact_spec(pdf, annot.get()), {}, doc.pages[index].uid});
    }
    // Pages without marks are left before their text is loaded.
    if (marks.empty()) continue;
    // Buffer `m` belongs to mark `m`; the two lists must keep the same order and size.
    std::vector<std::string> buffers(marks.size());
    if (auto text = pdfium::adopt<pdfium::TextPage>(pdf, pdf->FPDFText_LoadPage(page->get()))) {
      const int chars = pdf->FPDFText_CountChars(text.get());
      for (int i = 0; i < chars; ++i) {
        const auto code = scalar_value(pdf->FPDFText_GetUnicode(text.get(), i));
        if (!code) continue;
        double left = 0, right = 0, bottom = 0, top = 0;
        if (!pdf->FPDFText_GetCharBox(text.get(), i, &left, &right, &bottom, &top)) left = right = bottom = top = 0;
        // White space goes to every mark's buffer wherever it stands, as its box is not a
        // dependable guide. Otherwise two marked words could run together; the surplus is squeezed
        // out by `words_of`.
        const bool space = text::is_unicode_white_space(*code);
        for (std::size_t m = 0; m < marks.size(); ++m)
          if (space || any_box_contains_centre(marks[m].rects, left, right, bottom, top))
            text::append_utf8(buffers[m], *code);
      }
    }
    for (std::size_t m = 0; m < marks.size(); ++m) {
      // A word the mark covers in both its parts reads whole, as the counts read it.
      marks[m].text = words_of(pdf::join_hyphenated_lines(buffers[m]));
      all.push_back(std::move(marks[m]));
    }
  }
  return all;
}

// Each page ends with a line break, so a search can't match the end of one page joined to the
// start of the next. An unreadable page is an error, because leaving it out would make the counts
// too low.
std::expected<std::string, std::string> document_text_compact(pdf::DocumentRecord& doc) {
  const pdfium::Pdfium& pdf = doc.pdf;
  std::string out;
  const int pages = pdf->FPDF_GetPageCount(doc.handle());
  for (int i = 0; i < pages; ++i) {
    auto page = pdfium::load_page(pdf, doc.handle(), i);
    if (!page) return std::unexpected(page.error());
    auto text = pdfium::load_text_page(pdf, page->get());
    if (!text) return std::unexpected(text.error());
    out += pdf::compact_text(pdf::page_text_hyphens_closed(pdf, text->get()));
    out += '\n';
  }
  return out;
}

// Works out how often each marked text may still occur after the run. Marks with the same compact
// text share one entry: "Smith" marked twice and found five times gives an expected count of 3.
// `texts` receives the readable forms, each once. `text_before` must come from the document before
// any content is removed.
std::vector<pdf::CheckString> marked_strings(const std::vector<CollectedMark>& marks, std::string_view text_before,
                                             std::vector<std::string>& texts) {
  std::vector<std::pair<std::string, std::uint64_t>> counts;
  for (const CollectedMark& mark : marks) {
    std::string compact = pdf::compact_text(mark.text);
    // A single character would turn up all over the document and say nothing about the mark, so
    // such marks give no string to check.
    if (code_points(compact) < 2) continue;
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == compact; });
    if (it == counts.end())
      counts.emplace_back(std::move(compact), 1);
    else
      ++it->second;
    if (std::find(texts.begin(), texts.end(), mark.text) == texts.end()) texts.push_back(mark.text);
  }
  std::vector<pdf::CheckString> strings;
  for (auto& [text, marked] : counts) {
    const std::uint64_t found = pdf::count_occurrences(text_before, text);
    // The counts are unsigned, so fewer finds than marks must give 0 instead of wrapping to a huge
    // number. `found` is computed before `text` is moved away.
    strings.push_back({std::move(text), found > marked ? found - marked : 0});
  }
  sort_marked_strings(strings);
  return strings;
}

// Orders by text and then by expected count, so the list doesn't depend on the order in which the
// marks were collected.
void sort_marked_strings(std::vector<pdf::CheckString>& strings) {
  std::stable_sort(strings.begin(), strings.end(), [](const pdf::CheckString& a, const pdf::CheckString& b) {
    if (a.text != b.text) return a.text < b.text;
    return a.expected < b.expected;
  });
}

// Sums the copies beyond the expected number. With 1 expected, 2 in the page text, and 3 in the
// markups of which 2 were removed, 3 are found and 2 count as traces.
std::uint64_t count_string_traces(const std::vector<pdf::CheckString>& strings, std::string_view text_after,
                                  std::string_view markups_all, std::string_view markups_removed) {
  std::uint64_t traces = 0;
  for (const pdf::CheckString& s : strings) {
    if (s.text.empty()) continue;
    // Markup texts are compact with a line break after each field, so no
    // occurrence spans two markups and the counts add up.
    const std::uint64_t kept_markups = pdf::count_occurrences(markups_all, s.text);
    const std::uint64_t removed = pdf::count_occurrences(markups_removed, s.text);
    const std::uint64_t found =
        pdf::count_occurrences(text_after, s.text) + (kept_markups > removed ? kept_markups - removed : 0);
    // Only an excess counts. A text found less often than expected adds 0 and can't offset another
    // text's traces.
    if (found > s.expected) traces += found - s.expected;
  }
  return traces;
}

std::optional<MarkBox> largest_box(const MarkBoxes& boxes) {
  std::optional<MarkBox> best;
  // Of boxes with equal area the last one wins, since only a smaller box is passed over: areas 4,
  // 9, 9 give the third. An empty list gives nullopt.
  for (const MarkBox& box : boxes)
    if (!best || !(std::strong_order(box.area(), best->area()) < 0)) best = box;
  return best;
}

namespace {

std::vector<std::uint32_t> leftover_in_copy(const pdfium::Pdfium& pdf, const pdf::DocumentRecord& doc,
                                            FPDF_DOCUMENT copy, const Regions& regions, std::string& error) {
  std::vector<std::uint32_t> leftover;
  for (const auto& [uid, boxes] : regions) {
    // The index comes from `doc` but is used in `copy`, so both must have their pages in the same
    // order.
    const auto index = index_of(doc, uid);
    if (!index) {
      error = pdf::kPageNotFound;
      return {};
    }
    auto page = pdfium::load_page(pdf, copy, static_cast<int>(*index));
    if (!page) {
      error = page.error();
      return {};
    }
    // A single visible character under a mark is enough to list the page.
    if (!page_text_compact(pdf, page->get(), boxes).empty()) leftover.push_back(uid);
  }
  return leftover;
}

}  // namespace

// The same leftover check as in the passes, on a copy it saves itself. Without regions it returns
// at once and spares the saving.
std::expected<std::vector<std::uint32_t>, std::string> pages_with_leftover_text(pdf::DocumentRecord& doc,
                                                                                const Regions& regions) {
  if (regions.empty()) return std::vector<std::uint32_t>{};
  auto copy = saved_copy(doc);
  if (!copy) return std::unexpected(copy.error());
  std::string error;
  std::vector<std::uint32_t> leftover = leftover_in_copy(doc.pdf, doc, copy->get(), regions, error);
  if (!error.empty()) return std::unexpected(error);
  return leftover;
}

std::string page_numbers_text(const std::vector<std::uint32_t>& indices) {
  std::string out;
  for (std::uint32_t i : indices) {
    if (!out.empty()) out += ", ";
    // Indexes are zero-based and pages are shown from 1, so {0, 4} gives "1, 5". Widening before
    // the addition keeps the largest 32-bit index from wrapping to 0.
    out += std::to_string(static_cast<std::uint64_t>(i) + 1);
  }
  return out;
}

// Moves the report and the check out together and leaves the document without either; nullopt
// means there was neither. `set_redaction_state` puts the result back.
std::optional<pdf::RedactionState> take_redaction_state(pdf::DocumentRecord& doc) {
  std::optional<pdf::RedactionState> state;
  if (doc.save.redaction || doc.save.redaction_check)
    state = pdf::RedactionState{std::move(doc.save.redaction), std::move(doc.save.redaction_check)};
  // A moved-from optional still counts as set, so both need an explicit reset.
  doc.save.redaction.reset();
  doc.save.redaction_check.reset();
  return state;
}

// Replaces both parts and doesn't merge: nullopt clears them, and a part missing from `state` is
// cleared as well.
void set_redaction_state(pdf::DocumentRecord& doc, std::optional<pdf::RedactionState> state) {
  if (!state) {
    doc.save.redaction.reset();
    doc.save.redaction_check.reset();
    return;
  }
  doc.save.redaction = std::move(state->report);
  doc.save.redaction_check = std::move(state->check);
}

std::expected<pdf::RedactionReport, std::string> apply_redactions(pdf::EngineDoc& doc,
                                                                   const ApplyRedactionsInput& input) {
  // The app's markups come off the pages first: deleting annotations below
  // would shift the indexes they are known by. The store writes them again.
  if (holds_markup_annots(doc)) {
    // Runs before the snapshot is taken, so a later failure restores the pages as they are after
    // this step, with the app's markups already off.
    if (auto detached = detach_markup_annots(doc); !detached) return std::unexpected(detached.error());
  }
  return apply_redaction_marks(doc, input);
}

// Expects the app's own markups to be off the pages already. The order matters: snapshot before
// any change, texts counted before removal, traces counted before the labels, and the save state
// written last.
std::expected<pdf::RedactionReport, std::string> apply_redaction_marks(pdf::DocumentRecord& doc,
                                                                        const ApplyRedactionsInput& input) {
  // The program's kept pages would outlive the content rewritten below.
  doc.release_open_pages();
  std::vector<std::uint32_t> uids;
  for (const pdf::PageEntry& page : doc.pages) uids.push_back(page.uid);
  auto snapshot = pdf::take_snapshot(doc);
  if (!snapshot) return std::unexpected(snapshot.error());
  Restorer restorer(doc, *snapshot);

  auto marks = collect_marks(doc);
  if (!marks) return std::unexpected(marks.error());
  if (uids.empty() || marks->empty()) return restorer.fail(kNoRedactionMarks);
  // An empty input for `markups` to refer to when the caller gave none; it is static so that the
  // reference stays valid.
  static const pdf::RedactionInput kNoMarkups;
  const pdf::RedactionInput& markups = input.markup_texts ? *input.markup_texts : kNoMarkups;
  auto text_before = document_text_compact(doc);
  if (!text_before) return std::unexpected(text_before.error());
  std::vector<std::string> texts;
  // The markup texts are counted together with the page text here, and `count_string_traces` adds
  // the remaining ones again later. Leaving them out on one side would shift the expected counts.
  std::vector<pdf::CheckString> strings = marked_strings(*marks, *text_before + markups.all, texts);
  std::set<std::uint32_t> pages_marked;
  for (const CollectedMark& mark : *marks) pages_marked.insert(mark.uid);

  // The document as it was, to draw each redacted page's ink against.
  auto before = saved_copy(doc);
  if (!before) return restorer.fail(before.error());
  std::map<std::uint32_t, RedactMode> modes;
  auto pass = run_passes(doc, uids, input.colour, input.app_name, input.page_step, restorer, modes, before->get());
  // `run_passes` has dealt with restoring by now, so its error is passed on as it is.
  if (!pass) return std::unexpected(pass.error());
  if (pass->marks == 0 && pass->regions.empty()) return restorer.fail(kNoRedactionMarks);
  // Both cleaners run before the text is read again, so the trace count sees their result. They
  // need `strings`, which is moved into the check further down.
  if (auto removed = remove_redacted_leftovers(doc, redacted_pages(doc, pass->regions, modes), texts_gone_everywhere(strings));
      !removed)
    return restorer.fail(removed.error());
  if (auto pruned = remove_unused_resources(doc, redacted_pages(doc, pass->regions, modes), texts_gone_everywhere(strings));
      !pruned)
    return restorer.fail(pruned.error());

  auto text_after = document_text_compact(doc);
  if (!text_after) return restorer.fail(text_after.error());
  pdf::RedactionReport report;
  report.marks = pass->marks;
  // Counts pages that carry marks, each once however many marks it has.
  report.pages = pages_marked.size();
  report.traces = count_string_traces(strings, *text_after, markups.all, markups.removed);

  pdf::RedactionCheck check;
  for (const CollectedMark& mark : *marks) {
    pdf::CheckRegion region{mark.uid, {}, mark.label};
    for (const MarkBox& box : mark.rects) region.rects.push_back({box.x0, box.y0, box.x1, box.y1});
    check.regions.push_back(std::move(region));
  }
  // Labels go in after the count, so their text never counts as a trace.
  if (auto drawn = draw_labels(doc, *marks, input.colour); !drawn) return restorer.fail(drawn.error());
  // Moved only now, after the cleaners and the trace count have read them.
  check.strings = std::move(strings);
  check.marked_texts = std::move(texts);

  std::set<std::uint32_t> raster, blunt;
  for (const auto& [uid, mode] : modes) {
    if (mode == RedactMode::picture) raster.insert(uid);
    if (mode == RedactMode::objects || mode == RedactMode::forms) blunt.insert(uid);
  }
  // Adds pages that reported a blunt removal while in a finer mode. Pages that ended as pictures
  // are then taken out, so a page appears in one of the two notes, not both.
  blunt.insert(pass->blunt.begin(), pass->blunt.end());
  for (std::uint32_t uid : raster) blunt.erase(uid);
  report.bluntPages = page_indices_of(doc, blunt);
  report.rasterPages = page_indices_of(doc, raster);
  report.notes = report_notes(report.bluntPages, report.rasterPages);

  // Comes after the notes are assigned, because cleaning may append its own and the assignment
  // would overwrite it. A failure here still undoes the whole redaction.
  if (input.clean) {
    if (auto cleaned = clean_document(doc, input, report.notes); !cleaned) return restorer.fail(cleaned.error());
    report.cleaned = true;
  }
  report.original = valid_text(doc.path.native());

  // The save state is touched only once every step that can fail is done, so a failed run doesn't
  // leave a report for content that was restored.
  doc.save.content_rewritten = true;
  doc.save.removed_info = false;
  doc.save.redaction_check = std::move(check);
  doc.save.redaction = report;
  return report;
}

}  // namespace velmo::doc::redact
