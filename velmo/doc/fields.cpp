/*
 * Reads and sets the values of existing form fields, and adds new fields to a document. Values go
 * through PDFium's form filling, as if a user typed or clicked: FieldPage holds the page and
 * widget open, read_field_state reads, and set_field reads the old value, fills in the new one and
 * returns the old. New fields go through qpdf instead: add_form_fields has the document rewritten
 * as bytes with the extra objects in it, then reloads the document from those bytes.
 */
#include "velmo/doc/fields.h"

#include <algorithm>

#include <fmt/format.h>

#include "velmo/doc/object_document.h"
#include "velmo/doc/pdfium_routines.h"
#include "velmo/pdf/history.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace velmo::doc {

namespace {

using pdfium::Pdfium;

// A page loaded with the form attached, and one widget of it; the form is
// told before the page closes.
class FieldPage {
 public:
  // The index counts all annotations of the page, as FieldInfo::index does. Once the object is
  // built, an early return also runs its destructor, so the form is told of the close even when
  // the widget is not found.
  static std::expected<FieldPage, std::string> open(pdf::EngineDoc& doc, std::uint32_t uid, std::uint32_t index) {
    FPDF_FORMHANDLE form = doc.form_handle();
    if (!form) return std::unexpected(std::string("this PDF has no form"));
    auto at = page_index_of(doc, uid);
    if (!at) return std::unexpected(at.error());
    auto page = pdfium::load_page(doc.pdf, doc.handle(), *at);
    if (!page) return std::unexpected(page.error());
    FieldPage opened(doc.pdf, form, std::move(*page));
    opened.widget_ = pdfium::adopt<pdfium::Annotation>(doc.pdf,
                                                       doc.pdf->FPDFPage_GetAnnot(opened.page(), static_cast<int>(index)));
    if (!opened.widget_) return std::unexpected(std::string("field not found"));
    return opened;
  }

  // Moving empties the other object's page, so its destructor skips the call to the form and the
  // form hears of the close once.
  FieldPage(FieldPage&& other) noexcept
      : pdf_(other.pdf_), form_(other.form_), page_(std::move(other.page_)), widget_(std::move(other.widget_)) {}
  // The order matters: the widget is released first, then the form is told while the page is still
  // loaded, and the page itself closes when the members are destroyed after this body.
  ~FieldPage() {
    widget_.reset();
    if (page_) pdf_->FORM_OnBeforeClosePage(page_.get(), form_);
  }

  FPDF_PAGE page() const { return page_.get(); }
  FPDF_ANNOTATION widget() const { return widget_.get(); }
  FPDF_FORMHANDLE form() const { return form_; }

 private:
  FieldPage(const Pdfium& pdf, FPDF_FORMHANDLE form, pdfium::Page page)
      : pdf_(pdf), form_(form), page_(std::move(page)) {
    pdf_->FORM_OnAfterLoadPage(page_.get(), form_);
  }

  // Held by reference, so the document's Pdfium must outlive this object.
  const Pdfium& pdf_;
  FPDF_FORMHANDLE form_;
  pdfium::Page page_;
  pdfium::Annotation widget_;
};

// Returns option indexes in rising order. PDFium reports -1 options for a field that has none,
// which the max turns into an empty result.
std::vector<std::uint64_t> selected_options(const Pdfium& pdf, const FieldPage& field) {
  std::vector<std::uint64_t> out;
  const int count = std::max(0, pdf->FPDFAnnot_GetOptionCount(field.form(), field.widget()));
  for (int i = 0; i < count; ++i)
    if (pdf->FPDFAnnot_IsOptionSelected(field.form(), field.widget(), i)) out.push_back(static_cast<std::uint64_t>(i));
  return out;
}

bool is_checked(const Pdfium& pdf, const FieldPage& field) {
  return pdf->FPDFAnnot_IsChecked(field.form(), field.widget()) != 0;
}

// Types the text as a user would. Selecting everything first makes the new text replace the old
// value instead of being inserted into it, and giving up the focus commits the edit.
std::expected<void, std::string> fill_text(const Pdfium& pdf, const FieldPage& field, const std::string& text) {
  if (!pdf->FORM_SetFocusedAnnot(field.form(), field.widget()))
    return std::unexpected(std::string("could not focus the field"));
  pdf->FORM_SelectAllText(field.form(), field.page());
  pdfium::WideString wide(text);
  pdf->FORM_ReplaceSelection(field.form(), field.page(), wide.get());
  pdf->FORM_ForceToKillFocus(field.form());
  return {};
}

// A click toggles, so a box already in the wanted state must be left alone or it would flip the
// wrong way.
std::expected<void, std::string> fill_checked(const Pdfium& pdf, const FieldPage& field, bool wanted) {
  if (is_checked(pdf, field) == wanted) return {};
  FS_RECTF rect{};
  pdf->FPDFAnnot_GetRect(field.widget(), &rect);
  // The click goes to the centre of the widget in page coordinates: a box from (100, 500) to (112,
  // 512) is clicked at (106, 506).
  const double x = (rect.left + rect.right) / 2, y = (rect.top + rect.bottom) / 2;
  pdf->FORM_OnMouseMove(field.form(), field.page(), 0, x, y);
  pdf->FORM_OnLButtonDown(field.form(), field.page(), 0, x, y);
  pdf->FORM_OnLButtonUp(field.form(), field.page(), 0, x, y);
  // If the click did not bring the wanted state, the field is focused and sent a space (character
  // 32), which toggles a focused button.
  if (is_checked(pdf, field) != wanted) {
    pdf->FORM_SetFocusedAnnot(field.form(), field.widget());
    pdf->FORM_OnChar(field.form(), field.page(), 32, 0);
  }
  pdf->FORM_ForceToKillFocus(field.form());
  // The state is read again after the focus is dropped, so that success is reported from what the
  // field holds and not from the calls made.
  if (is_checked(pdf, field) != wanted) return std::unexpected(std::string("PDFium would not change the checkbox"));
  return {};
}

// Changes only the options whose state differs: with option 0 selected and {2} wanted, 0 is turned
// off and 2 on. Duplicates in the wanted list have no effect, and an index beyond the last option
// matches nothing.
std::expected<void, std::string> fill_choice(const Pdfium& pdf, const FieldPage& field,
                                             const std::vector<std::uint64_t>& wanted_list) {
  if (!pdf->FORM_SetFocusedAnnot(field.form(), field.widget()))
    return std::unexpected(std::string("could not focus the field"));
  const int count = std::max(0, pdf->FPDFAnnot_GetOptionCount(field.form(), field.widget()));
  for (int i = 0; i < count; ++i) {
    const bool wanted = std::find(wanted_list.begin(), wanted_list.end(), std::uint64_t(i)) != wanted_list.end();
    const bool current = pdf->FPDFAnnot_IsOptionSelected(field.form(), field.widget(), i) != 0;
    if (wanted != current) pdf->FORM_SetIndexSelected(field.form(), field.page(), i, wanted);
  }
  pdf->FORM_ForceToKillFocus(field.form());
  if (wanted_list.empty() && !selected_options(pdf, field).empty()) {
    // PDFium keeps one option of a combo box selected; clear the value by hand.
    auto parent = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFAnnot_GetLinkedAnnot(field.widget(), "Parent"));
    // When a field is split into a parent and its widgets, the value belongs to the parent; a
    // widget without a parent is its own field.
    FPDF_ANNOTATION target = parent ? parent.get() : field.widget();
    pdfium::WideString empty("");
    pdf->FPDFAnnot_SetStringValue(target, "V", empty.get());
    // The list of selected indexes has to be overwritten along with the value, or it would go on
    // naming the old option. It is not created where it is absent.
    if (pdf->FPDFAnnot_HasKey(target, "I")) pdf->FPDFAnnot_SetStringValue(target, "I", empty.get());
    parent.reset();
    // Passing null removes the normal appearance, which would otherwise still show the old option.
    pdf->FPDFAnnot_SetAP(field.widget(), FPDF_ANNOT_APPEARANCEMODE_NORMAL, nullptr);
  }
  return {};
}

}  // namespace

// Only the type held in `like` matters, not its content: it selects whether the field is read as
// text, as a checked state or as selected options.
std::expected<edit::FieldValue, std::string> read_field_state(pdf::EngineDoc& doc, std::uint32_t uid,
                                                              std::uint32_t index, const edit::FieldValue& like) {
  auto field = FieldPage::open(doc, uid, index);
  if (!field) return std::unexpected(field.error());
  const Pdfium& pdf = doc.pdf;
  if (std::holds_alternative<edit::FieldText>(like)) {
    return edit::FieldText{pdfium::get_text([&](FPDF_WCHAR* buffer, unsigned long length) {
      return pdf->FPDFAnnot_GetFormFieldValue(field->form(), field->widget(), buffer, length);
    })};
  }
  if (std::holds_alternative<edit::FieldChecked>(like)) return edit::FieldChecked{is_checked(pdf, *field)};
  return edit::FieldChoice{selected_options(pdf, *field)};
}

std::expected<edit::FieldValue, std::string> set_field(pdf::EngineDoc& doc, std::uint32_t uid, std::uint32_t index,
                                                       const edit::FieldValue& value) {
  // Read before anything changes, and in the same form as the new value, so the result can be
  // passed back to set_field to restore the field.
  auto previous = read_field_state(doc, uid, index, value);
  if (!previous) return std::unexpected(previous.error());
  {
    auto field = FieldPage::open(doc, uid, index);
    if (!field) return std::unexpected(field.error());
    const Pdfium& pdf = doc.pdf;
    std::expected<void, std::string> filled;
    if (const auto* text = std::get_if<edit::FieldText>(&value)) filled = fill_text(pdf, *field, text->text);
    else if (const auto* check = std::get_if<edit::FieldChecked>(&value)) filled = fill_checked(pdf, *field, check->checked);
    else filled = fill_choice(pdf, *field, std::get<edit::FieldChoice>(value).selected);
    if (!filled) return std::unexpected(filled.error());
  }
  // Runs after the block above has ended, so the page and widget are closed and the form has been
  // told before the sizes are refreshed.
  pdf::refresh_page_sizes(doc, {uid});
  return previous;
}

namespace {

QPDFObjectHandle name(const char* text) { return QPDFObjectHandle::newName(text); }
QPDFObjectHandle literal(const std::string& text) { return QPDFObjectHandle::newString(text); }

// The dictionary behind a value (following one reference), else a new one.
QPDFObjectHandle dictionary_or_empty(QPDFObjectHandle value) {
  return value.isDictionary() ? value : QPDFObjectHandle::newDictionary();
}

std::string two(double v) { return fmt::format("{:.2f}", v); }

// Builds the field part of a tick box with its two appearances; the caller adds the keys shared by
// all widgets. The mark is character 4 of ZapfDingbats, a check mark, sized at 0.8 of the height
// and centred by taking it as 0.75 wide and 0.7 high. A 14 × 14 box gives size 11.20 at offset
// 2.80, 3.08.
QPDFObjectHandle check_box(QPDF& qpdf, const edit::FoundField& found, QPDFObjectHandle zapf) {
  const double w = double(found.rect[2]) - found.rect[0], h = double(found.rect[3]) - found.rect[1];
  const double size = 0.8 * h, tx = (w - 0.75 * size) * 0.5, ty = (h - 0.7 * size) * 0.5;
  // Appearance coordinates start at 0, 0 whatever the place on the page. Each call makes a new
  // array, so the two streams do not share one object.
  const auto bbox = [&] {
    return QPDFObjectHandle::newArray({QPDFObjectHandle::newInteger(0), QPDFObjectHandle::newInteger(0),
                                       pdf_real(float(w)), pdf_real(float(h))});
  };
  QPDFObjectHandle on = QPDFObjectHandle::newStream(
      &qpdf, fmt::format("q 0 g BT /ZaDb {} Tf {} {} Td (4) Tj ET Q", two(size), two(tx), two(ty)));
  QPDFObjectHandle on_dict = on.getDict();
  on_dict.replaceKey("/Type", name("/XObject"));
  on_dict.replaceKey("/Subtype", name("/Form"));
  on_dict.replaceKey("/BBox", bbox());
  QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
  fonts.replaceKey("/ZaDb", zapf);
  QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
  resources.replaceKey("/Font", fonts);
  on_dict.replaceKey("/Resources", resources);
  QPDFObjectHandle off = QPDFObjectHandle::newStream(&qpdf, std::string());
  off.getDict().replaceKey("/Type", name("/XObject"));
  off.getDict().replaceKey("/Subtype", name("/Form"));
  off.getDict().replaceKey("/BBox", bbox());

  QPDFObjectHandle field = QPDFObjectHandle::newDictionary();
  field.replaceKey("/FT", name("/Btn"));
  field.replaceKey("/DA", literal("/ZaDb 0 Tf 0 g"));
  // The appearance state and the value both name a key of the /N dictionary below; /Off makes the
  // box start unticked, and /Yes is the name of the ticked state.
  field.replaceKey("/AS", name("/Off"));
  field.replaceKey("/V", name("/Off"));
  QPDFObjectHandle mk = QPDFObjectHandle::newDictionary();
  mk.replaceKey("/CA", literal("4"));
  field.replaceKey("/MK", mk);
  QPDFObjectHandle normal = QPDFObjectHandle::newDictionary();
  normal.replaceKey("/Yes", on);
  normal.replaceKey("/Off", off);
  QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
  ap.replaceKey("/N", normal);
  field.replaceKey("/AP", ap);
  return field;
}

// The widget must already be an indirect object, so that the page and the form's field list refer
// to the same one. An annotation array behind a reference is extended in place, a direct one is
// copied and put back, and a page without annotations gets a new array.
void add_to_annots(QPDFObjectHandle page, QPDFObjectHandle widget) {
  QPDFObjectHandle annots = page.getKey("/Annots");
  if (annots.isIndirect()) {
    if (annots.isArray()) annots.appendItem(widget);
    return;
  }
  if (annots.isArray()) {
    QPDFObjectHandle copy = annots.shallowCopy();
    copy.appendItem(widget);
    page.replaceKey("/Annots", copy);
    return;
  }
  page.replaceKey("/Annots", QPDFObjectHandle::newArray({widget}));
}

}  // namespace

// Edits qpdf in place. A failure part way, such as an unknown page, leaves earlier widgets already
// attached to their pages, so after an error the caller must discard the document instead of
// writing it. Exceptions from qpdf come back as their message.
std::expected<void, std::string> add_field_objects(QPDF& qpdf, const std::vector<edit::FoundField>& fields,
                                                   const PagePosition& page_position) {
  try {
    QPDFObjectHandle helvetica = QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                                         "/Encoding /WinAnsiEncoding >>");
    helvetica = qpdf.makeIndirectObject(helvetica);
    QPDFObjectHandle zapf =
        qpdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>"));

    QPDFObjectHandle root = qpdf.getRoot();
    QPDFObjectHandle form = root.getKey("/AcroForm");
    // A reference to the form is kept; one that leads to no dictionary is
    // treated like a missing form.
    if (!form.isIndirect() || !form.isDictionary()) {
      // A form stored directly in the root moves to an object of its own with its entries kept; a
      // missing one starts with an empty field list.
      form = form.isDictionary() ? qpdf.makeIndirectObject(form.shallowCopy())
                                 : qpdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Fields [] >>"));
    }
    root.replaceKey("/AcroForm", form);

    QPDFObjectHandle field_list = form.getKey("/Fields");
    if (!field_list.isArray()) {
      field_list = QPDFObjectHandle::newArray();
      form.replaceKey("/Fields", field_list);
    }
    // Numbering continues from the length of the top-level list: with three entries there, the
    // first new field gets the prefix followed by 4.
    const std::size_t first_number = static_cast<std::size_t>(field_list.getArrayNItems()) + 1;
    // The text fields made below carry no appearance stream, so viewers are asked to build one.
    form.replaceKey("/NeedAppearances", QPDFObjectHandle::newBool(true));
    if (!form.hasKey("/DA")) form.replaceKey("/DA", literal("/Helv 0 Tf 0 g"));
    QPDFObjectHandle resources = dictionary_or_empty(form.getKey("/DR"));
    QPDFObjectHandle fonts = dictionary_or_empty(resources.getKey("/Font"));
    // The appearance strings name their fonts /Helv and /ZaDb, which must be found in the form's
    // resources. Entries already there under those names are kept.
    if (!fonts.hasKey("/Helv")) fonts.replaceKey("/Helv", helvetica);
    if (!fonts.hasKey("/ZaDb")) fonts.replaceKey("/ZaDb", zapf);
    // A dictionary behind a reference has been changed in place and keeps its reference; a direct
    // or newly made one is put back into its owner.
    if (!resources.getKey("/Font").isIndirect()) resources.replaceKey("/Font", fonts);
    if (!form.getKey("/DR").isIndirect()) form.replaceKey("/DR", resources);

    const std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
    std::vector<QPDFObjectHandle> added;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const edit::FoundField& found = fields[i];
      const std::optional<std::size_t> at = page_position(found.uid);
      if (!at || *at >= pages.size()) return std::unexpected(std::string(pdf::kPageNotFound));
      QPDFObjectHandle page = pages[*at];
      // Field and widget are one merged dictionary. A tick box arrives with its type, value and
      // appearances set; a text field starts empty and gets its type further down.
      QPDFObjectHandle widget = found.check ? check_box(qpdf, found, zapf) : QPDFObjectHandle::newDictionary();
      widget.replaceKey("/Type", name("/Annot"));
      widget.replaceKey("/Subtype", name("/Widget"));
      widget.replaceKey("/T", literal(fmt::format("{}{}", kFieldPrefix, first_number + i)));
      widget.replaceKey("/Rect", QPDFObjectHandle::newArray({pdf_real(found.rect[0]), pdf_real(found.rect[1]),
                                                             pdf_real(found.rect[2]), pdf_real(found.rect[3])}));
      // Flag 4 is Print: without it the field would show on screen but be left out on paper.
      widget.replaceKey("/F", QPDFObjectHandle::newInteger(4));
      widget.replaceKey("/P", page);
      if (!found.check) {
        widget.replaceKey("/FT", name("/Tx"));
        widget.replaceKey("/DA", literal("/Helv 0 Tf 0 g"));
        // The multiline bit of the field flags, the same one list_page_fields tests.
        if (found.multiline) widget.replaceKey("/Ff", QPDFObjectHandle::newInteger(4096));
      }
      QPDFObjectHandle stored = qpdf.makeIndirectObject(widget);
      add_to_annots(page, stored);
      added.push_back(stored);
    }
    // The form's list is extended only after every field has found its page.
    for (const QPDFObjectHandle& field : added) field_list.appendItem(field);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

// The fields exist only in the returned bytes; the open document is not changed until
// add_form_fields reloads it.
std::expected<std::string, std::string> bytes_with_fields(const pdf::EngineDoc& doc,
                                                        const std::vector<edit::FoundField>& fields) {
  auto document = open_object_document(doc);
  if (!document) return std::unexpected(document.error());
  // Turns a failed lookup or a negative index into no position, which add_field_objects reports as
  // a page not found.
  const auto position = [&](std::uint32_t uid) -> std::optional<std::size_t> {
    auto at = page_index_of(doc, uid);
    if (!at || *at < 0) return std::nullopt;
    return static_cast<std::size_t>(*at);
  };
  if (auto added = add_field_objects(*document->qpdf, fields, position); !added)
    return std::unexpected(added.error());
  return write_object_document(*document);
}

std::expected<std::size_t, std::string> add_form_fields(pdf::EngineDoc& doc,
                                                        const std::vector<edit::FoundField>& fields) {
  // Checked before the empty list, so an encrypted document gives this error even when there is
  // nothing to add.
  if (doc.encrypted)
    return std::unexpected(std::string("This PDF is password protected, so Velmo can't add fields to it."));
  // Nothing to add means no rewrite and no reload.
  if (fields.empty()) return 0;
  auto written = bytes_with_fields(doc, fields);
  if (!written) return std::unexpected(written.error());
  if (auto reloaded = reload_document_bytes(doc, std::move(*written)); !reloaded)
    return std::unexpected(reloaded.error());
  return fields.size();
}

}  // namespace velmo::doc
