/*
 * Both entry points reach a widget by page uid and annotation index, through a page that is
 * registered with PDFium's form filler only for the length of one opening. set_field first reads
 * the present value with read_field_state, then opens the field again and picks a fill helper by
 * the kind of value it was given. The helpers report failure through an error string that stays
 * empty on success. The result of a successful fill is another SetField carrying the earlier
 * value, which serves as the reverse operation.
 */
#include "ostrane/doc/field_operations.h"

#include <algorithm>

#include "velmo/pdf/pdfium/pdfium_text.h"

namespace ostrane::doc {

namespace pdfium = velmo::pdfium;
namespace op = pdf::op;
using velmo::edit::FieldChecked;
using velmo::edit::FieldChoice;
using velmo::edit::FieldText;
using velmo::edit::FieldValue;

namespace {

// A page handed to the form filler for as long as this lives.
struct FormPage {
  LoadedPage loaded;
  FPDF_FORMHANDLE form = nullptr;
  const pdfium::Pdfium* pdf = nullptr;
  pdfium::Annotation widget;
  FormPage() = default;
  // The defaulted move copies the raw pointers form and pdf, so they stay set in the object moved
  // from; that is why the destructor looks at loaded.page as well.
  FormPage(FormPage&&) = default;
  ~FormPage() {
    // The annotation handle belongs to the page, so it is released first; the form filler is then
    // told about the closing while the page is still loaded, as members are destroyed only after
    // this body.
    widget.reset();
    if (pdf && form && loaded.page) (*pdf)->FORM_OnBeforeClosePage(loaded.get(), form);
  }
};

// The index counts the page's whole annotation list, not just its fields: with two comments ahead
// of it, the first field has index 2.
std::expected<FormPage, std::string> open_field(const pdf::DocSession& session, PageUid uid, int index) {
  if (!session.form_handle()) return std::unexpected(std::string(kNoForm));
  auto loaded = load_page_by_uid(session, uid);
  if (!loaded) return std::unexpected(loaded.error());
  FormPage page;
  page.loaded = std::move(*loaded);
  // Form and pdf are set before FORM_OnAfterLoadPage, so every return after that call, the one for
  // a missing widget included, runs the matching FORM_OnBeforeClosePage in the destructor.
  page.form = session.form_handle();
  page.pdf = &session.pdf;
  session.pdf->FORM_OnAfterLoadPage(page.loaded.get(), page.form);
  page.widget = pdfium::adopt<pdfium::Annotation>(session.pdf,
                                                  session.pdf->FPDFPage_GetAnnot(page.loaded.get(), index));
  if (!page.widget) return std::unexpected(std::string(kFieldNotFound));
  return page;
}

void fill_text(const pdfium::Pdfium& pdf, FormPage& page, const std::string& text, std::string& error) {
  if (!pdf->FORM_SetFocusedAnnot(page.form, page.widget.get())) {
    error = "could not focus the field";
    return;
  }
  pdfium::WideString wide(text);
  // Selecting everything first makes the replacement overwrite the old value; otherwise the text
  // would go in at the caret. An empty text thus clears the field.
  pdf->FORM_SelectAllText(page.form, page.loaded.get());
  pdf->FORM_ReplaceSelection(page.form, page.loaded.get(), wide.get());
  // The form filler commits typed text when the field loses focus, so this must come before the
  // page is closed.
  pdf->FORM_ForceToKillFocus(page.form);
}

void fill_checked(const pdfium::Pdfium& pdf, FormPage& page, bool wanted, std::string& error) {
  FPDF_ANNOTATION widget = page.widget.get();
  // A click toggles, so a box already in the wanted state must not be clicked.
  if (static_cast<bool>(pdf->FPDFAnnot_IsChecked(page.form, widget)) == wanted) return;
  FS_RECTF rect{};
  pdf->FPDFAnnot_GetRect(widget, &rect);
  // The click goes to the middle of the widget in page coordinates: a rectangle from (100, 600) to
  // (112, 612) is clicked at (106, 606).
  const double x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
  pdf->FORM_OnMouseMove(page.form, page.loaded.get(), 0, x, y);
  pdf->FORM_OnLButtonDown(page.form, page.loaded.get(), 0, x, y);
  pdf->FORM_OnLButtonUp(page.form, page.loaded.get(), 0, x, y);
  if (static_cast<bool>(pdf->FPDFAnnot_IsChecked(page.form, widget)) != wanted) {
    // When the click did not bring the wanted state, the box gets the focus and a space (character
    // 32), the keyboard's way of toggling it. The state is read once more at the end, and only
    // that reading decides about the error.
    pdf->FORM_SetFocusedAnnot(page.form, widget);
    pdf->FORM_OnChar(page.form, page.loaded.get(), 32, 0);
  }
  pdf->FORM_ForceToKillFocus(page.form);
  if (static_cast<bool>(pdf->FPDFAnnot_IsChecked(page.form, widget)) != wanted)
    error = "PDFium would not change the checkbox";
}

void fill_choice(const pdfium::Pdfium& pdf, FormPage& page, const std::vector<std::uint64_t>& selected,
                 std::string& error) {
  FPDF_ANNOTATION widget = page.widget.get();
  if (!pdf->FORM_SetFocusedAnnot(page.form, widget)) {
    error = "could not focus the field";
    return;
  }
  const int count = pdf->FPDFAnnot_GetOptionCount(page.form, widget);
  if (!selected.empty()) {
    // Only options whose state differs are touched. With 1 and 2 selected and {0} wanted, 0 is
    // switched on, then 1 and 2 off. Wanted indexes at or past count match no option and are
    // ignored without an error.
    for (int i = 0; i < count; ++i) {
      const bool wanted = std::find(selected.begin(), selected.end(), static_cast<std::uint64_t>(i)) != selected.end();
      if (static_cast<bool>(pdf->FPDFAnnot_IsOptionSelected(page.form, widget, i)) != wanted)
        pdf->FORM_SetIndexSelected(page.form, page.loaded.get(), i, wanted);
    }
    pdf->FORM_ForceToKillFocus(page.form);
    return;
  }
  // An empty selection is written straight into the field's dictionary, so the widget gives up its
  // focus first. If no option is selected by then, there is nothing to clear.
  pdf->FORM_ForceToKillFocus(page.form);
  bool any = false;
  for (int i = 0; i < count && !any; ++i) any = pdf->FPDFAnnot_IsOptionSelected(page.form, widget, i);
  if (!any) return;
  // No option chosen any more: the field's value goes, and its appearance with it.
  auto parent = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFAnnot_GetLinkedAnnot(widget, "Parent"));
  // A widget may be one of several belonging to a field, in which case the value sits in the
  // parent dictionary; without a parent, the widget is the field itself.
  FPDF_ANNOTATION field = parent ? parent.get() : widget;
  set_annot_text_value(pdf, field, "V", "");
  if (pdf->FPDFAnnot_HasKey(field, "I")) set_annot_text_value(pdf, field, "I", "");
  parent.reset();
  pdf->FPDFAnnot_SetAP(widget, FPDF_ANNOT_APPEARANCEMODE_NORMAL, nullptr);
}

}  // namespace

std::expected<FieldValue, std::string> read_field_state(const pdf::DocSession& session, PageUid uid, int index,
                                                       const FieldValue& like) {
  auto page = open_field(session, uid, index);
  if (!page) return std::unexpected(page.error());
  const auto& pdf = session.pdf;
  FPDF_ANNOTATION widget = page->widget.get();
  // The kind comes from the alternative held in `like`, not from the widget, so the answer has the
  // same alternative as the value about to be set. Anything that is neither text nor checked is
  // read as a choice, with indexes in ascending order.
  if (std::holds_alternative<FieldText>(like)) {
    return FieldValue{FieldText{pdfium::get_text([&](FPDF_WCHAR* buffer, unsigned long length) {
      return pdf->FPDFAnnot_GetFormFieldValue(page->form, widget, buffer, length);
    })}};
  }
  if (std::holds_alternative<FieldChecked>(like))
    return FieldValue{FieldChecked{static_cast<bool>(pdf->FPDFAnnot_IsChecked(page->form, widget))}};
  FieldChoice choice;
  const int count = pdf->FPDFAnnot_GetOptionCount(page->form, widget);
  for (int i = 0; i < count; ++i)
    if (pdf->FPDFAnnot_IsOptionSelected(page->form, widget, i)) choice.selected.push_back(static_cast<std::uint64_t>(i));
  return FieldValue{std::move(choice)};
}

OpResult set_field(pdf::DocSession& session, const op::SetField& fill) {
  // The old value has to be read before filling, as it goes into the returned operation. Setting
  // {0} on a list that holds {1, 2} returns a SetField with {1, 2}.
  auto before = read_field_state(session, fill.uid, static_cast<int>(fill.index), fill.value);
  if (!before) return std::unexpected(before.error());
  {
    auto page = open_field(session, fill.uid, static_cast<int>(fill.index));
    if (!page) return std::unexpected(page.error());
    const auto& pdf = session.pdf;
    std::string error;
    std::visit(
        [&](const auto& value) {
          using V = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<V, FieldText>) fill_text(pdf, *page, value.text, error);
          else if constexpr (std::is_same_v<V, FieldChecked>) fill_checked(pdf, *page, value.checked, error);
          else fill_choice(pdf, *page, value.selected, error);
        },
        fill.value);
    if (!error.empty()) return std::unexpected(error);
  }
  // Reached only without an error, and after the block above has let go of its page.
  touch_pages(session, {fill.uid});
  return DocOp{op::SetField{fill.uid, fill.index, std::move(*before)}};
}

}  // namespace ostrane::doc
