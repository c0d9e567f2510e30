/*
 * Rewrites a PDF held in memory so that its catalog carries an explicit page numbering. The bytes
 * are parsed by qpdf, the label tree is built in the markup library's own object form and
 * converted for this file, and the result is written to a new string. Exceptions thrown along the
 * way become the error text.
 */
#include "velmo/files/page_label_file.h"

#ifndef POINTERHOLDER_TRANSITION
// Has to come before the first qpdf header, which reads it to decide whether shared buffers are
// plain std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <exception>

#include "velmo/markup/pdfobj/qpdf_convert.h"
#include "velmo/markup/write/page_labels.h"

namespace velmo::files {

std::expected<std::string, std::string> with_page_labels(const std::string& bytes,
                                                         const std::vector<std::optional<std::string>>& labels) {
  try {
    QPDF file;
    file.setSuppressWarnings(true);
    // qpdf reads from this memory without copying it, so the bytes must outlive the QPDF object.
    file.processMemoryFile("combined", bytes.data(), bytes.size());
    QPDFObjectHandle catalog = file.getRoot();
    if (!catalog.isDictionary()) return std::unexpected(std::string("the combined file has no catalog"));
    markup::PdfObject tree = markup::page_labels_dict(markup::page_label_ranges(labels));
    catalog.replaceKey("/PageLabels", markup::to_qpdf(tree, file));
    QPDFWriter writer(file);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

}  // namespace velmo::files
