/*
 * The details are changed by a round trip: the open document is saved to bytes, parsed into qpdf
 * objects, edited there, written out and loaded back in its place. set_doc_info runs these steps
 * and returns at the first failure, so the reload starts only when complete new bytes exist.
 * write_doc_details does the object edits alone and turns exceptions thrown on the way into error
 * strings.
 */
#include "velmo/doc/doc_info.h"

#include <array>
#include <memory>
#include <utility>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "velmo/doc/object_document.h"
#include "velmo/doc/reload.h"
#include "velmo/doc/xmp.h"
#include "velmo/markup/pdfobj/pdf_object.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/text/utf8.h"

namespace velmo::doc {
namespace {

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

std::expected<ObjectDocument, std::string> read_objects(const pdf::EngineDoc& doc) {
  // The bytes come from the document held by PDFium, not from the file on disk, so edits made
  // since opening are part of the rewrite.
  auto saved = pdfium::save_document(doc.pdf, doc.handle());
  if (!saved) return fail(saved.error());
  return read_object_document(std::move(*saved), std::nullopt, kUnreadableDocument);
}

// The trailer's information dictionary; one written in the trailer itself,
// or none, becomes a new object.
std::expected<QPDFObjectHandle, std::string> info_dictionary(QPDF& qpdf) {
  QPDFObjectHandle trailer = qpdf.getTrailer();
  QPDFObjectHandle info = trailer.getKey("/Info");
  if (info.isIndirect()) {
    if (!info.isDictionary())
      return fail(std::string("the document information is ") + info.getTypeName() + ", not a dictionary");
    return info;
  }
  // Copying a direct dictionary carries over its other entries, such as /Creator. The trailer must
  // then name the new object, or the later edits would land in one that nothing refers to.
  QPDFObjectHandle made =
      qpdf.makeIndirectObject(info.isDictionary() ? info.shallowCopy() : QPDFObjectHandle::newDictionary());
  trailer.replaceKey("/Info", made);
  return made;
}

// A PDF text string: literal bytes when ASCII, else UTF-16BE after FE FF.
QPDFObjectHandle text_string(const std::string& value) {
  const auto text = markup::pdf_text_string(value);
  const auto* string = text.get<markup::PdfString>();
  return QPDFObjectHandle::newString(string ? string->bytes : value);
}

void write_info(QPDFObjectHandle info, const edit::DocInfo& details) {
  const std::array<std::pair<const char*, const std::string*>, 4> keys{{{"/Title", &details.title},
                                                                        {"/Author", &details.author},
                                                                        {"/Subject", &details.subject},
                                                                        {"/Keywords", &details.keywords}}};
  for (const auto& [key, value] : keys) {
    // Trimming comes first, so "  Level 3 plan  " is stored as "Level 3 plan", and a value of
    // white space alone removes its key instead of storing a blank.
    const std::string trimmed(text::trim_unicode_white_space(*value));
    if (trimmed.empty()) info.removeKey(key);
    else info.replaceKey(key, text_string(trimmed));
  }
}

std::string buffer_text(const Buffer& data) {
  return std::string(reinterpret_cast<const char*>(data.getBuffer()), data.getSize());
}

// The XMP packet the catalog points to, when it is a UTF-8 stream; any other
// packet is left as it is.
void write_metadata(QPDF& qpdf, const edit::DocInfo& details) {
  QPDFObjectHandle root = qpdf.getRoot();
  if (!root.isDictionary() || !root.hasKey("/Metadata")) return;
  QPDFObjectHandle metadata = root.getKey("/Metadata");
  if (!metadata.isIndirect() || !metadata.isStream()) return;
  std::string packet;
  try {
    // A filter that qpdf cannot undo makes this throw; the stored bytes are then taken as they
    // are, and the UTF-8 check below decides whether they are usable.
    packet = buffer_text(*metadata.getStreamData(qpdf_dl_generalized));
  } catch (const std::exception&) {
    packet = buffer_text(*metadata.getRawStreamData());
  }
  if (!text::is_valid_utf8(packet)) return;
  // The new bytes are plain text, so the null values drop the old /Filter and /DecodeParms, which
  // would make readers decode them. The details go in untrimmed here.
  metadata.replaceStreamData(write_xmp(packet, details), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
}

}  // namespace

// Both writes share one try block, so after an error the information dictionary may already be
// changed; the caller has to drop `qpdf` then.
std::expected<void, std::string> write_doc_details(QPDF& qpdf, const edit::DocInfo& details) {
  try {
    auto info = info_dictionary(qpdf);
    if (!info) return fail(info.error());
    write_info(*info, details);
    write_metadata(qpdf, details);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return {};
}

std::expected<void, std::string> set_doc_info(pdf::EngineDoc& doc, const edit::DocInfo& details) {
  if (doc.encrypted) return fail(kDetailsOfProtectedPdf);
  auto document = read_objects(doc);
  if (!document) return fail(document.error());
  if (auto written = write_doc_details(*document->qpdf, details); !written) return written;
  auto bytes = write_object_document(*document);
  if (!bytes) return fail(bytes.error());
  return reload_document_bytes(doc, std::move(*bytes));
}

}  // namespace velmo::doc
