/*
 * Cleans an open document in stages: page annotations and objects, then attachments, then form
 * fields, and last the object structure. The earlier stages edit the live PDFium document, and the
 * structure stage opens that edited document with libqpdf, changes its dictionaries and reloads
 * the written bytes in its place. A stage that fails returns its error text and the later ones do
 * not run. In the structure stage, unsafe actions are first gathered as a set of object
 * identifiers, and that set then decides which references to them are dropped.
 */
#include "velmo/doc/sanitize.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "velmo/doc/annot_string.h"
#include "velmo/doc/flatten.h"
#include "velmo/doc/object_document.h"
#include "velmo/doc/pages.h"
#include "velmo/doc/reload.h"
#include "velmo/pdf/history.h"

namespace velmo::doc {
namespace {

using Fail = std::unexpected<std::string>;

constexpr int kAnnotLink = 2;     // FPDF_ANNOT_LINK
constexpr int kAnnotWidget = 20;  // FPDF_ANNOT_WIDGET
constexpr int kObjectText = 1;    // FPDF_PAGEOBJ_TEXT
constexpr int kInvisibleText = 3; // FPDF_TEXTRENDERMODE_INVISIBLE

// Compared with names as libqpdf returns them, so the leading slash is part of each entry.
constexpr std::array<std::string_view, 6> kUnsafeActions = {"/GoToE",     "/Launch",    "/Rendition",
                                                           "/JavaScript", "/ImportData", "/SubmitForm"};

// Attachments and forms belong to neither stage; remove_hidden_info handles them between the two.
bool wants_page_stage(const edit::Sanitize& o) { return o.comments || o.outside_crop || o.invisible_text; }
bool wants_structure_stage(const edit::Sanitize& o) { return o.metadata || o.scripts || o.bookmarks; }

// Touching or overlapping the crop is not outside. With a crop of 0 to 100 across, an object from
// 90 to 150 stays and one starting at 101 goes.
bool lies_outside(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object, const Box& crop) {
  float left = 0, bottom = 0, right = 0, top = 0;
  if (!pdf->FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top)) return false;
  return right < crop[0] || left > crop[2] || top < crop[1] || bottom > crop[3];
}

// The type is tested first because a render mode exists for text objects alone.
bool is_invisible_text(const pdfium::Pdfium& pdf, FPDF_PAGEOBJECT object) {
  return pdf->FPDFPageObj_GetType(object) == kObjectText &&
         pdf->FPDFTextObj_GetTextRenderMode(object) == kInvisibleText;
}

std::expected<void, std::string> clean_page(pdf::DocumentRecord& doc, std::uint32_t uid, const edit::Sanitize& o,
                                            const std::set<std::string>& signatures) {
  const pdfium::Pdfium& pdf = doc.pdf;
  // Looked up by uid on each call, since PDFium addresses pages by their present position.
  auto index = page_index(doc, uid);
  if (!index) return Fail(index.error());
  // Stays all zeros without outside_crop, which is fine because remove_page_objects reads the box
  // under that option alone.
  Box crop{};
  if (o.outside_crop) {
    auto box = current_crop_box(doc, uid);
    if (!box) return Fail(box.error());
    crop = *box;
  }
  auto page = pdfium::load_page(pdf, doc.handle(), static_cast<int>(*index));
  if (!page) return Fail(page.error());
  if (o.comments) remove_comments(pdf, page->get(), signatures);
  if (o.outside_crop || o.invisible_text) {
    remove_page_objects(pdf, page->get(), o, crop);
    // The page's outer box shrinks to the crop too, so the page no longer claims the area whose
    // objects were removed.
    if (o.outside_crop) pdf->FPDFPage_SetMediaBox(page->get(), crop[0], crop[1], crop[2], crop[3]);
    // Writes the remaining objects back into the page's content stream. Without it the removals
    // would be lost when the page handle closes at return.
    pdf->FPDFPage_GenerateContent(page->get());
  }
  return {};
}

std::vector<QPDFObjectHandle> objects_in_order(QPDF& qpdf) {
  std::vector<QPDFObjectHandle> objects = qpdf.getAllObjects();
  std::ranges::sort(objects, [](QPDFObjectHandle& a, QPDFObjectHandle& b) { return a.getObjGen() < b.getObjGen(); });
  return objects;
}

// Works in two passes because a dictionary may refer to an action that comes later in the list:
// the first pass finds all unsafe objects, the second removes the keys that lead to them.
void remove_from_objects(QPDF& qpdf, const edit::Sanitize& o, StreamNext stream_next) {
  std::set<QPDFObjGen> unsafe;
  const std::vector<QPDFObjectHandle> objects = objects_in_order(qpdf);
  if (o.scripts)
    for (const QPDFObjectHandle& object : objects)
      if (is_unsafe_action(object)) unsafe.insert(object.getObjGen());

  for (QPDFObjectHandle object : objects) {
    const bool is_stream = object.isStream();
    if (!is_stream && !object.isDictionary()) continue;
    // A stream's keys live in its own dictionary, so both kinds of object are cleaned through the
    // same handle.
    QPDFObjectHandle dict = is_stream ? object.getDict() : object;
    if (o.scripts) {
      const bool unsafe_a = dict_has_unsafe_action(unsafe, dict, "/A");
      // With StreamNext::kept a stream keeps its key, yet an unsafe action it refers to still
      // becomes null below.
      const bool unsafe_next =
          (!is_stream || stream_next == StreamNext::removed) && dict_has_unsafe_action(unsafe, dict, "/Next");
      dict.removeKey("/AA");
      if (unsafe_a) dict.removeKey("/A");
      if (unsafe_next) dict.removeKey("/Next");
      dict.removeKey("/JS");
      dict.removeKey("/XFA");
    }
    if (o.metadata) {
      dict.removeKey("/PieceInfo");
      if (dict.getKey("/Type").isNameAndEquals("/Page")) {
        dict.removeKey("/Thumb");
        dict.removeKey("/Metadata");
      }
    }
  }
  // Covers references the key removal does not reach, such as those inside a /Next array: they now
  // lead to null. It comes last because the loop above still edits these same objects.
  for (const QPDFObjGen& id : unsafe) qpdf.replaceObject(id, QPDFObjectHandle::newNull());
}

void remove_from_catalog(QPDF& qpdf, const edit::Sanitize& o) {
  QPDFObjectHandle catalog = qpdf.getTrailer().getKey("/Root");
  if (!catalog.isDictionary()) return;
  if (o.metadata) {
    catalog.removeKey("/Metadata");
    catalog.removeKey("/PieceInfo");
  }
  QPDFObjectHandle names = catalog.getKey("/Names");
  if (o.scripts) {
    // Goes whatever it holds, even a plain destination to open at.
    catalog.removeKey("/OpenAction");
    catalog.removeKey("/AA");
    // Direct or referenced, the name dictionary loses only its scripts.
    if (names.isDictionary()) names.removeKey("/JavaScript");
  }
  if (o.bookmarks) {
    catalog.removeKey("/Outlines");
    // Without an outline, this mode would ask a viewer to open an empty bookmarks panel.
    if (catalog.getKey("/PageMode").isNameAndEquals("/UseOutlines")) catalog.removeKey("/PageMode");
  }
}

// Objects nothing refers to any more are not written: the writer copies
// only what the trailer reaches.
std::expected<void, std::string> clean_structure(pdf::DocumentRecord& doc, const edit::Sanitize& o) {
  auto document = open_object_document(doc);
  if (!document) return Fail(document.error());
  try {
    // libqpdf reports damaged structure by throwing; the exception ends here as error text, before
    // the open document has been replaced.
    remove_hidden_structure(*document->qpdf, o, StreamNext::kept);
  } catch (const std::exception& e) {
    return Fail(std::string("could not read the document structure: ") + e.what());
  }
  auto written = write_object_document(*document);
  if (!written) return Fail(written.error());
  // The written bytes stand on their own, so the parsed document is released before they are
  // loaded.
  document->qpdf.reset();
  return reload_document_bytes(doc, std::move(*written));
}

}  // namespace

void remove_comments(const pdfium::Pdfium& pdf, FPDF_PAGE page, const std::set<std::string>& keep) {
  // From the last to the first, so that the indexes still to visit stay valid.
  for (int i = pdf->FPDFPage_GetAnnotCount(page) - 1; i >= 0; --i) {
    int subtype = 0;
    std::string name;
    {
      // The handle lives in this inner scope so that it is closed before the annotation is
      // removed; subtype and name are copied out for the test below.
      auto annot = pdfium::adopt<pdfium::Annotation>(pdf, pdf->FPDFPage_GetAnnot(page, i));
      if (!annot) continue;
      subtype = pdf->FPDFAnnot_GetSubtype(annot.get());
      name = annot_string(pdf, annot.get(), "NM");
    }
    if (subtype == kAnnotLink || subtype == kAnnotWidget || keep.contains(name)) continue;
    pdf->FPDFPage_RemoveAnnot(page, i);
  }
}

void remove_page_objects(const pdfium::Pdfium& pdf, FPDF_PAGE page, const edit::Sanitize& o, const Box& visible) {
  int i = 0;
  // The count is read again on each pass because a removal moves later objects down by one. The
  // index advances only when the object stays, and a refused removal also advances it, so the loop
  // ends.
  while (i < pdf->FPDFPage_CountObjects(page)) {
    FPDF_PAGEOBJECT object = pdf->FPDFPage_GetObject(page, i);
    const bool goes = object && ((o.invisible_text && is_invisible_text(pdf, object)) ||
                                 (o.outside_crop && lies_outside(pdf, object, visible)));
    if (goes && pdf->FPDFPage_RemoveObject(page, object)) {
      // Removing an object from its page passes ownership to the caller, so it has to be destroyed
      // here or it leaks.
      pdf->FPDFPageObj_Destroy(object);
    } else {
      ++i;
    }
  }
}

void remove_hidden_structure(QPDF& qpdf, const edit::Sanitize& options, StreamNext stream_next) {
  // Dropping the trailer's reference is enough: the details dictionary is then unreachable from
  // there and is left out of the written file unless something else refers to it.
  if (options.metadata) qpdf.getTrailer().removeKey("/Info");
  remove_from_objects(qpdf, options, stream_next);
  remove_from_catalog(qpdf, options);
}

bool is_unsafe_action(QPDFObjectHandle object) {
  if (!object.isDictionary()) return false;
  // A type written as a string instead of a name does not count.
  QPDFObjectHandle type = object.getKey("/S");
  if (!type.isName()) return false;
  const std::string name = type.getName();
  return std::ranges::find(kUnsafeActions, name) != kUnsafeActions.end();
}

bool dict_has_unsafe_action(const std::set<QPDFObjGen>& unsafe, QPDFObjectHandle dictionary, const std::string& key) {
  if (!dictionary.hasKey(key)) return false;
  QPDFObjectHandle value = dictionary.getKey(key);
  // A reference is judged by the set alone, without looking at its target, so the caller must have
  // filled the set beforehand.
  if (auto id = object_ref(value)) return !unsafe.empty() && unsafe.contains(*id);
  return is_unsafe_action(value);
}

std::optional<QPDFObjGen> object_ref(QPDFObjectHandle object) {
  if (!object.isIndirect()) return std::nullopt;
  return object.getObjGen();
}

// Takes the names of the signature pictures as the annotations to keep, then runs the general
// form.
std::expected<void, std::string> remove_hidden_info(pdf::EngineDoc& doc, const edit::Sanitize& options) {
  std::set<std::string> signatures;
  for (const auto& [name, picture] : doc.stamps.signature_pictures) signatures.insert(name);
  return remove_hidden_info(doc, options, signatures);
}

std::expected<void, std::string> remove_hidden_info(pdf::DocumentRecord& doc, const edit::Sanitize& options,
                                                    const std::set<std::string>& signatures) {
  // Refused before anything is touched, so an encrypted document stays exactly as it was.
  if (doc.encrypted) return Fail(std::string(kEncryptedNoClean));
  std::vector<std::uint32_t> uids;
  for (const pdf::PageEntry& page : doc.pages) uids.push_back(page.uid);

  if (wants_page_stage(options)) {
    // Pages held open elsewhere are let go first, because each one is now loaded and changed
    // through its own handle.
    doc.release_open_pages();
    for (std::uint32_t uid : uids)
      if (auto cleaned = clean_page(doc, uid, options, signatures); !cleaned) return cleaned;
  }
  if (options.attachments)
    for (int i = doc.pdf->FPDFDoc_GetAttachmentCount(doc.handle()) - 1; i >= 0; --i)
      doc.pdf->FPDFDoc_DeleteAttachment(doc.handle(), i);
  if (options.forms)
    if (auto flat = flatten_annots(doc); !flat) return flat;
  // Removing content beyond the crop changes page boxes, so the recorded sizes are read again.
  pdf::refresh_page_sizes(doc, uids);
  if (wants_structure_stage(options))
    if (auto cleaned = clean_structure(doc, options); !cleaned) return cleaned;
  // Set once all the stages have succeeded; an early return leaves both marks as they were.
  doc.save.content_rewritten = true;
  doc.save.removed_info = true;
  return {};
}

}  // namespace velmo::doc
