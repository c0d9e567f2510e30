/*
 * Takes whole text objects out of forms, at any depth, without changing the forms that other pages
 * or drawings share. For each object place_in_form records the path down from the top form, and
 * place_top_form then puts that form's own place in front. write_form_text_cuts groups the cuts by
 * page and follows the paths through the streams, copying each form on the way and pointing the
 * page's resources at the copies. PDFium's counts travel with each path and are compared with the
 * streams; a difference throws, and that page stays as it was.
 */
#include "velmo/doc/redact/form_text_cut.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

#include "velmo/doc/object_document.h"
#include "velmo/doc/redact/content_ops.h"
#include "velmo/doc/reload.h"
#include "velmo/pdf/engine_doc.h"

namespace velmo::doc::redact {

namespace {

constexpr int kObjectText = 1;
constexpr int kObjectForm = 5;

// Searches depth first and leaves in `cut.forms` the forms entered on the way. The siblings are
// counted before the search, since a step must hold the total before it is descended into. With
// children text, form, text and the last one wanted, text is 1 and texts is 2. When nothing is
// found, `cut.forms` is as it was on entry.
bool find_in_form(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT form, FPDF_PAGEOBJECT object, FormTextCut& cut) {
  const int count = pdf->FPDFFormObj_CountObjects(form);
  std::size_t texts = 0, forms = 0;
  for (int i = 0; i < count; ++i) {
    const int type = pdf->FPDFPageObj_GetType(pdf->FPDFFormObj_GetObject(form, static_cast<unsigned long>(i)));
    texts += type == kObjectText;
    forms += type == kObjectForm;
  }
  std::size_t text = 0, nested = 0;
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT child = pdf->FPDFFormObj_GetObject(form, static_cast<unsigned long>(i));
    const int type = pdf->FPDFPageObj_GetType(child);
    if (type == kObjectText) {
      if (child == object) {
        cut.text = text;
        cut.texts = texts;
        return true;
      }
      ++text;
    } else if (type == kObjectForm) {
      cut.forms.push_back({nested++, forms});
      if (find_in_form(pdf, child, object, cut)) return true;
      cut.forms.pop_back();
    }
  }
  return false;
}

std::vector<ContentOp> read_ops(QPDFObjectHandle content) { return read_content_ops(content).ops; }

// The names of the forms the content draws, in order.
std::vector<std::string> form_names(const std::vector<ContentOp>& ops, QPDFObjectHandle resources) {
  // Pictures are also drawn with `Do`, so the subtype decides what counts: for `/Im1 Do /Fm1 Do
  // /Fm2 Do` the list is /Fm1, /Fm2, and its positions match PDFium's count of form objects. A
  // form drawn twice is listed twice.
  std::vector<std::string> names;
  QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle::newNull();
  for (const ContentOp& op : ops) {
    if (op.name != "Do" || op.operands.size() != 1 || !xobjects.isDictionary()) continue;
    QPDFObjectHandle name = op.operands[0];
    if (!name.isName()) continue;
    QPDFObjectHandle drawn = xobjects.getKey(name.getName());
    if (drawn.isStream() && drawn.getDict().getKey("/Subtype").isName() &&
        drawn.getDict().getKey("/Subtype").getName() == "/Form")
      names.push_back(name.getName());
  }
  return names;
}

// The name of the form drawn `index`-th; throws when the content draws that
// form more than once, as a copy under its name would change every drawing.
const std::string& drawn_once(const std::vector<std::string>& names, std::size_t index) {
  // With the names /Fm1, /Fm2, /Fm1, index 1 is accepted, while 0 and 2 throw.
  if (index >= names.size() || std::count(names.begin(), names.end(), names[index]) != 1)
    throw std::runtime_error("the form is not drawn once");
  return names[index];
}

// Resources the caller may change: a copy with its own XObject dictionary.
QPDFObjectHandle own_resources(QPDFObjectHandle resources) {
  QPDFObjectHandle copy = resources.isDictionary() ? resources.shallowCopy() : QPDFObjectHandle::newDictionary();
  QPDFObjectHandle xobjects = copy.getKey("/XObject");
  // A shallow copy still shares the XObject dictionary inside it. Without this second copy,
  // replacing a form would also change it for everyone else who uses the old resources.
  copy.replaceKey("/XObject", xobjects.isDictionary() ? xobjects.shallowCopy() : QPDFObjectHandle::newDictionary());
  return copy;
}

// A cut seen from one form on its way down. Each level takes off the first step, and an empty
// `below` means the text is in the current form itself.
struct Cut {
  std::vector<FormStep> below;  // steps under the current form
  std::size_t text = 0, texts = 0;
};

QPDFObjectHandle cut_form(QPDF& qpdf, QPDFObjectHandle form, QPDFObjectHandle outer_resources,
                          const std::vector<Cut>& cuts);

// A copy of `resources` in which each form drawn `index`-th (by `names`) is
// replaced by its copy with the cuts made.
QPDFObjectHandle with_cut_forms(QPDF& qpdf, QPDFObjectHandle resources, const std::vector<std::string>& names,
                                const std::map<std::size_t, std::vector<Cut>>& by_form) {
  QPDFObjectHandle changed = own_resources(resources);
  // All cuts under one form are made in a single copy. Copying it once for each cut would start
  // from the original each time, and the last copy would bring back the text the others took out.
  for (const auto& [index, cuts] : by_form) {
    const std::string& name = drawn_once(names, index);
    QPDFObjectHandle form = resources.getKey("/XObject").getKey(name);
    changed.getKey("/XObject").replaceKey(name, cut_form(qpdf, form, resources, cuts));
  }
  return changed;
}

// A copy of the form with the cuts made; throws when the stream does not
// read the way PDFium read it.
QPDFObjectHandle cut_form(QPDF& qpdf, QPDFObjectHandle form, QPDFObjectHandle outer_resources,
                          const std::vector<Cut>& cuts) {
  QPDFObjectHandle dict = form.getDict();
  // PDFium wrote content of its own beside the stream: the form changed in
  // other ways too and its resources no longer fit the stream.
  if (dict.hasKey("/Contents")) throw std::runtime_error("the form was rewritten");
  // A form without resources of its own looks its names up in those of the content that draws it.
  QPDFObjectHandle resources = dict.hasKey("/Resources") ? dict.getKey("/Resources") : outer_resources;
  // The operators' byte ranges count in this decoded text, so both have to come from the same
  // unchanged form.
  const std::string content = stream_text(form);
  const std::vector<ContentOp> ops = read_ops(form);

  std::vector<std::size_t> gone;
  std::map<std::size_t, std::vector<Cut>> deeper;
  for (const Cut& cut : cuts) {
    if (cut.below.empty()) {
      gone.push_back(cut.text);
      continue;
    }
    if (cut.below.front().count != form_names(ops, resources).size())
      throw std::runtime_error("the form's forms read differently");
    // The path loses its first step: [{0, 1}, {2, 3}] goes on as [{2, 3}].
    Cut rest{{cut.below.begin() + 1, cut.below.end()}, cut.text, cut.texts};
    deeper[cut.below.front().index].push_back(std::move(rest));
  }

  std::string written;
  std::size_t at = 0, text = 0;
  // `text` numbers the operators and `at` is the end of what has been dealt with. In `BT (a) Tj
  // (b) Tj ET` with text 1 gone, bytes 0–9 are copied, the range 10–16 becomes a space, and the
  // rest follows after the loop.
  for (const ContentOp& op : ops) {
    if (!is_text_show(op.name)) continue;
    if (std::find(gone.begin(), gone.end(), text) != gone.end()) {
      written.append(content, at, op.start - at);
      // A quote also moves to the next line, and the double quote sets the
      // spacing first: both stay in effect for the text after.
      if (op.name == "'") written += " T* ";
      else if (op.name == "\"" && op.operands.size() == 3) {
        QPDFObjectHandle word = op.operands[0], character = op.operands[1];
        written += " " + word.unparse() + " Tw " + character.unparse() + " Tc T* ";
      }
      else written += " ";
      at = op.end;
    }
    ++text;
  }
  for (const Cut& cut : cuts)
    if (cut.below.empty() && cut.texts != text) throw std::runtime_error("the form's text reads differently");
  written.append(content, at, std::string::npos);

  QPDFObjectHandle fresh = QPDFObjectHandle::newStream(&qpdf, written);
  QPDFObjectHandle fresh_dict = fresh.getDict();
  // The new stream holds decoded data, so the old length and filters would no longer describe it.
  // The other keys, such as the form's box and matrix, are carried over.
  for (const std::string& key : dict.getKeys())
    if (key != "/Length" && key != "/Filter" && key != "/DecodeParms") fresh_dict.replaceKey(key, dict.getKey(key));
  if (!deeper.empty())
    fresh_dict.replaceKey("/Resources", with_cut_forms(qpdf, resources, form_names(ops, resources), deeper));
  return fresh;
}

// The page's content stream is not touched: its `Do` names stay, and the page's own new resources
// lead them to the copies. They are set last, so a throw on the way leaves the page unchanged.
void cut_page(QPDF& qpdf, QPDFObjectHandle page, const std::vector<const FormTextCut*>& cuts) {
  QPDFObjectHandle resources = inherited_resources(page);
  const std::vector<std::string> names = form_names(read_ops(page.getKey("/Contents")), resources);
  std::map<std::size_t, std::vector<Cut>> by_form;
  for (const FormTextCut* cut : cuts) {
    if (cut->forms.empty() || cut->forms.front().count != names.size())
      throw std::runtime_error("the page's forms read differently");
    by_form[cut->forms.front().index].push_back({{cut->forms.begin() + 1, cut->forms.end()}, cut->text, cut->texts});
  }
  page.replaceKey("/Resources", with_cut_forms(qpdf, resources, names, by_form));
}

}  // namespace

// Must run before place_top_form, as it empties the path that the other one adds to.
bool place_in_form(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT top, FPDF_PAGEOBJECT object, FormTextCut& cut) {
  cut.forms.clear();
  return find_in_form(pdf, top, object, cut);
}

bool place_top_form(const pdfium::Pdfium& pdf, FPDF_PAGE page, FPDF_PAGEOBJECT top, FormTextCut& cut) {
  std::optional<std::size_t> index;
  std::size_t forms = 0;
  // The loop goes on after `top` is found because the step also needs the total number of forms on
  // the page.
  for (int i = 0, n = pdf->FPDFPage_CountObjects(page); i < n; ++i) {
    FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page, i);
    if (pdf->FPDFPageObj_GetType(object) != kObjectForm) continue;
    if (object == top) index = forms;
    ++forms;
  }
  if (!index) return false;
  cut.forms.insert(cut.forms.begin(), FormStep{*index, forms});
  return true;
}

std::expected<void, std::string> write_form_text_cuts(pdf::DocumentRecord& doc, const std::vector<FormTextCut>& cuts) {
  if (cuts.empty()) return {};
  auto document = open_object_document(doc);
  if (!document) return std::unexpected(document.error());
  QPDF& qpdf = *document->qpdf;
  std::map<std::size_t, std::vector<const FormTextCut*>> by_page;
  // One page's cuts are handled together, as they are all counted against the same untouched
  // resources.
  for (const FormTextCut& cut : cuts) by_page[cut.page].push_back(&cut);
  std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
  bool changed = false;
  for (const auto& [index, list] : by_page) {
    if (index >= pages.size()) continue;
    try {
      cut_page(qpdf, pages[index], list);
      changed = true;
    } catch (const std::exception&) {
      // Left as it was; the check after the pass finds the text.
    }
  }
  // With no page changed there is nothing to write, and the document is not reloaded.
  if (!changed) return {};
  auto written = write_object_document(*document);
  if (!written) return std::unexpected(written.error());
  return reload_document_bytes(doc, std::move(*written));
}

}  // namespace velmo::doc::redact
