/*
 * Fills form fields and adds new ones as undoable edits on an open document. Each job unwraps the
 * lookup, notes the revision, detaches the markup annotations, applies its operation and builds a
 * reply from the noted revision. Widget indexes that come in are shifted before the detach,
 * because later reads and writes address the page without markups. An error at any step ends the
 * job with its text.
 */
#include "velmo/edit/jobs/field_jobs.h"

#include <algorithm>

#include "velmo/doc/detach_markups.h"
#include "velmo/doc/fields.h"
#include "velmo/doc/pages.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/edit/history_labels.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace velmo::edit {
namespace {

namespace op = pdf::op;

constexpr const char* kNoForm = "this PDF has no form";
constexpr const char* kFieldNotFound = "field not found";
constexpr int kRadioButton = 3;  // FPDF_FORMFIELD_RADIOBUTTON

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

struct WidgetFacts {
  std::string name;
  int type = 0;
};

// The name and type of the field whose widget is annotation `index` of page
// `uid`; the form is told the page is open while it is read.
std::expected<WidgetFacts, std::string> widget_facts(EngineDoc& doc, std::uint32_t uid, std::int32_t index) {
  // Without a form handle there is nothing to ask for names or types, so this fails before a page
  // is loaded.
  FPDF_FORMHANDLE form = doc.form_handle();
  if (!form) return fail(kNoForm);
  auto loaded = doc::load_page_view(doc, uid);
  if (!loaded) return fail(loaded.error());
  FPDF_PAGE page = loaded->page.get();
  doc.pdf->FORM_OnAfterLoadPage(page, form);
  WidgetFacts facts;
  bool present = false;
  {
    // The inner scope ends the annotation's life before the form hears that the page is closing;
    // the page itself stays held by `loaded` until the return.
    auto annot = pdfium::adopt<pdfium::Annotation>(doc.pdf, doc.pdf->FPDFPage_GetAnnot(page, index));
    if (annot) {
      present = true;
      facts.name = pdfium::get_text([&](FPDF_WCHAR* buffer, unsigned long length) {
        return doc.pdf->FPDFAnnot_GetFormFieldName(form, annot.get(), buffer, length);
      });
      facts.type = doc.pdf->FPDFAnnot_GetFormFieldType(form, annot.get());
    }
  }
  // Reached for a missing annotation too, which is why `present` is noted above instead of
  // returning there: the open and close calls stay paired.
  doc.pdf->FORM_OnBeforeClosePage(page, form);
  if (!present) return fail(kFieldNotFound);
  return facts;
}

bool app_made(const std::string& name) { return name.starts_with(doc::kFieldPrefix); }

// Which history path a single fill takes: those whose inverse fill cannot
// bring the old state back go by snapshot.
std::expected<bool, std::string> fill_needs_snapshot(EngineDoc& doc, const FieldItem& item) {
  if (std::holds_alternative<FieldText>(item.value)) return false;
  if (std::holds_alternative<FieldChecked>(item.value)) {
    auto facts = widget_facts(doc, item.uid, item.index);
    if (!facts) return fail(facts.error());
    // A radio button goes by snapshot, any other checked widget by an inverse fill.
    return facts->type == kRadioButton;
  }
  auto now = doc::read_field_state(doc, item.uid, static_cast<std::uint32_t>(item.index), item.value);
  if (!now) return fail(now.error());
  const auto* choice = std::get_if<FieldChoice>(&*now);
  // A choice with an entry selected now can be filled back; one with nothing selected, or a state
  // that is no choice, takes the snapshot.
  return !choice || choice->selected.empty();
}

}  // namespace

std::int32_t widget_index_without_markups(const EngineDoc& doc, std::uint32_t uid, std::int32_t index) {
  // With the markups already off, or no lists read, there is nothing to subtract.
  if (doc.markups_detached || !doc.markup_lists) return index;
  auto at = doc::page_index(doc, uid);
  if (!at || *at >= doc.markup_lists->size()) return index;
  const auto& markups = (*doc.markup_lists)[*at];
  // Only markups listed before the widget shift it: with markups at 0 and 3, index 5 becomes 3 and
  // index 2 becomes 1.
  const auto before = std::ranges::count_if(markups, [index](std::uint32_t k) { return k < static_cast<std::uint32_t>(index); });
  return index - static_cast<std::int32_t>(before);
}

EditResult add_fields_job(DocLookup found, const std::vector<FoundField>& fields) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  // Checked before the detach, so an empty list leaves the document untouched.
  if (fields.empty()) return fail(kNoFieldsFound);
  if (auto detached = doc::detach_markup_annots(doc); !detached) return fail(detached.error());
  const std::string label = add_fields_label();
  if (auto done = apply_op_with_snapshot(doc, label, DocOp{op::AddFields{fields}}); !done) return fail(done.error());
  return edit_reply(doc, rev, label, kContentOnly, {}, {});
}

EditResult set_fields_job(DocLookup found, std::vector<FieldItem> items) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  // Must come before the detach, since the shift is worked out only while the markups count as
  // attached.
  for (FieldItem& item : items) item.index = widget_index_without_markups(doc, item.uid, item.index);
  if (auto detached = doc::detach_markup_annots(doc); !detached) return fail(detached.error());
  op::Batch batch;
  for (const FieldItem& item : items) {
    auto facts = widget_facts(doc, item.uid, item.index);
    if (!facts) return fail(facts.error());
    if (app_made(facts->name)) continue;
    batch.ops.push_back(DocOp{op::SetFields{item.uid, static_cast<std::uint32_t>(item.index), item.value}});
  }
  // Reached when no items came in or when all of them were the app's own fields.
  if (batch.ops.empty()) return fail(kNoFieldsToFill);
  // Counts the fills that remain: five items with two skipped give a label for three.
  const std::string label = fill_fields_label(batch.ops.size());
  if (auto done = apply_op_with_history(doc, label, DocOp{std::move(batch)}); !done) return fail(done.error());
  return edit_reply(doc, rev, label, kContentOnly, {}, {});
}

EditResult set_field_job(DocLookup found, FieldItem item) {
  if (!found) return fail(found.error());
  EngineDoc& doc = **found;
  const std::uint32_t rev = doc.revision;
  item.index = widget_index_without_markups(doc, item.uid, item.index);
  if (auto detached = doc::detach_markup_annots(doc); !detached) return fail(detached.error());
  // Reads the page with the shifted index, so it has to follow the detach, and it needs the old
  // value, so it precedes the fill.
  auto snapshot = fill_needs_snapshot(doc, item);
  if (!snapshot) return fail(snapshot.error());
  const std::string label = fill_fields_label(1);
  DocOp fill{op::SetFields{item.uid, static_cast<std::uint32_t>(item.index), item.value}};
  auto done = *snapshot ? apply_op_with_snapshot(doc, label, std::move(fill))
                        : apply_op_with_history(doc, label, std::move(fill));
  if (!done) return fail(done.error());
  return edit_reply(doc, rev, label, kContentOnly, {}, {});
}

}  // namespace velmo::edit
