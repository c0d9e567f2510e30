/*
 * Passes a whole PDF file between PDFium, memory and libqpdf. A document saved from PDFium, or
 * bytes a caller already holds, first gets the metadata filter update appended and is then parsed
 * into an ObjectDocument, which write_object_document later serialises to a new string. Exceptions
 * thrown by libqpdf while reading or writing are caught here and become error texts.
 */
#include "velmo/doc/object_document.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDFWriter.hh>

#include "velmo/doc/metadata_filter_repair.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/base/json/number_format.h"

namespace velmo::doc {

std::expected<ObjectDocument, std::string> read_object_document(std::string saved,
                                                                const std::optional<std::string>& password,
                                                                std::string_view unreadable) {
  ObjectDocument document{std::move(saved), std::make_unique<QPDF>()};
  // PDFium's bytes lose the filter of deflated XMP packets; libqpdf reads
  // them with it given back.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(document.saved.data()),
                                            document.saved.size());
  auto repair = metadata_filter_update(bytes, password);
  if (!repair) return std::unexpected(std::string(unreadable) + repair.error());
  // The update has to be appended before libqpdf is given the buffer: growing the string may move
  // its storage, and libqpdf keeps reading from that pointer as it resolves objects.
  document.saved += *repair;
  try {
    document.qpdf->setSuppressWarnings(true);
    document.qpdf->processMemoryFile("document", document.saved.data(), document.saved.size(),
                                     password ? password->c_str() : nullptr);
  } catch (const std::exception& e) {
    return std::unexpected(std::string(unreadable) + e.what());
  }
  return document;
}

std::expected<ObjectDocument, std::string> open_object_document(const pdf::DocumentRecord& doc) {
  auto saved = pdfium::save_document(doc.pdf, doc.handle());
  if (!saved) return std::unexpected(saved.error());
  return read_object_document(std::move(*saved), doc.password);
}

std::expected<std::string, std::string> write_object_document(ObjectDocument& document, bool keep_stream_bytes) {
  try {
    QPDFWriter writer(*document.qpdf);
    writer.setOutputMemory();
    writer.setStaticID(false);
    // Both settings are needed: the decode level stops existing filters from being undone, and the
    // compression switch stops unfiltered streams from being deflated.
    if (keep_stream_bytes) {
      writer.setCompressStreams(false);
      writer.setDecodeLevel(qpdf_dl_none);
    }
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

QPDFObjectHandle pdf_real(float value) {
  // PDF has no exponent form: tiny or huge values are written out in full.
  std::string text = json::format_float(value);
  if (text.find('e') != std::string::npos) return QPDFObjectHandle::newReal(static_cast<double>(value), 6, true);
  // A whole number gets a fraction, so 3 becomes 3.0 and is read back as a real, not an integer.
  if (text.find('.') == std::string::npos) text += ".0";
  return QPDFObjectHandle::newReal(text);
}

}  // namespace velmo::doc
