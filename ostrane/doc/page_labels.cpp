/*
 * Reads and writes a document's page numbering. On reading, PDFium gives the label of each page,
 * while the ranges behind those labels come from saving the document to bytes and walking the
 * catalog's number tree with libqpdf. The two results are independent, so failing to read the
 * ranges still leaves one label per page. On writing, the whole tree is replaced or removed, and
 * new document bytes or an error text come back.
 */
#include "ostrane/doc/page_labels.h"

#include <algorithm>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "ostrane/doc/object_rewrite.h"
#include "velmo/base/json/write.h"
#include "velmo/doc/object_document.h"
#include "velmo/markup/pdfobj/qpdf_convert.h"
#include "velmo/pdf/pdfium/pdfium_handles.h"
#include "velmo/pdf/pdfium/pdfium_text.h"

namespace ostrane::doc {
namespace {

using velmo::pdfium::Pdfium;

// Number trees nest this deep at most; deeper ones are taken as malformed.
constexpr int kMaxTreeDepth = 32;

bool fits_u32(long long v) { return v >= 0 && v <= std::numeric_limits<std::uint32_t>::max(); }

// A PDF text string as libqpdf decodes it: UTF-16BE after FE FF, else
// single bytes.
std::string text_of(QPDFObjectHandle value) { return value.isString() ? value.getUTF8Value() : std::string(); }

// Turns one key and value pair of the tree into a range. A bad key or a value that is no
// dictionary drops the pair, while a bad style, prefix or first number only leaves that field at
// its default.
std::optional<LabelRange> range_of(QPDFObjectHandle key, QPDFObjectHandle entry) {
  // A page index is never negative nor beyond 32 bits: such keys name no page.
  if (!key.isInteger() || !fits_u32(key.getIntValue())) return std::nullopt;
  if (!entry.isDictionary()) return std::nullopt;
  LabelRange range;
  range.start = static_cast<std::uint32_t>(key.getIntValue());
  QPDFObjectHandle style = entry.getKey("/S");
  // getName keeps the leading slash, so /D is stored as "D".
  if (style.isName()) range.style = style.getName().substr(1);
  range.prefix = text_of(entry.getKey("/P"));
  QPDFObjectHandle first = entry.getKey("/St");
  if (first.isInteger() && fits_u32(first.getIntValue())) range.first = static_cast<std::uint32_t>(first.getIntValue());
  return range;
}

// Appends a node's own pairs before those of its kids, so `out` follows the order of the tree,
// which later decides between equal starts.
void read_number_tree(QPDFObjectHandle node, std::set<QPDFObjGen>& seen, int depth, std::vector<LabelRange>& out) {
  if (!node.isDictionary() || depth > kMaxTreeDepth) return;
  // Stops cycles and reads a node shared by two parents once. Direct nodes have no object number
  // of their own to remember, so only the depth limit bounds them.
  if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
  QPDFObjectHandle nums = node.getKey("/Nums");
  if (nums.isArray()) {
    // A last key without a value is ignored: five items give the pairs at 0 and 2.
    for (int i = 0; i + 1 < nums.getArrayNItems(); i += 2)
      if (auto range = range_of(nums.getArrayItem(i), nums.getArrayItem(i + 1))) out.push_back(std::move(*range));
  }
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (kids.isArray())
    for (int i = 0; i < kids.getArrayNItems(); ++i) read_number_tree(kids.getArrayItem(i), seen, depth + 1, out);
}

std::vector<LabelRange> read_ranges(const Pdfium& pdf, FPDF_DOCUMENT document) {
  auto saved = velmo::pdfium::save_document(pdf, document);
  if (!saved) return {};
  auto objects = velmo::doc::read_object_document(std::move(*saved), std::nullopt);
  if (!objects) return {};
  std::vector<LabelRange> ranges;
  try {
    std::set<QPDFObjGen> seen;
    read_number_tree(objects->qpdf->getRoot().getKey("/PageLabels"), seen, 0, ranges);
  } catch (const std::exception&) {
    // Ranges gathered before the exception are dropped too, so a half-read tree never passes for
    // the full numbering.
    return {};
  }
  // Stable, so ranges with the same start stay in tree order; none is removed.
  std::ranges::stable_sort(ranges, {}, &LabelRange::start);
  return ranges;
}

std::string pdfium_label(const Pdfium& pdf, FPDF_DOCUMENT document, int index) {
  return velmo::pdfium::get_text([&](FPDF_WCHAR* buffer, unsigned long length) {
    return pdf->FPDF_GetPageLabel(document, index, buffer, length);
  });
}

}  // namespace

PageLabels read_page_labels(const Pdfium& pdf, FPDF_DOCUMENT document, bool encrypted) {
  PageLabels out;
  // A negative count would turn into a huge size in the reserve below.
  const int pages = std::max(0, pdf->FPDF_GetPageCount(document));
  out.labels.reserve(static_cast<std::size_t>(pages));
  bool numbered = false;
  for (int i = 0; i < pages; ++i) {
    std::string label = pdfium_label(pdf, document, i);
    // Must come before the next line, which may move the label away.
    numbered = numbered || !label.empty();
    out.labels.push_back(label.empty() ? std::to_string(i + 1) : std::move(label));
  }
  // The ranges are read from the objects, which means writing the whole
  // document out and parsing it again; a document none of whose pages has a
  // label has no numbering to read, and is spared that after every edit.
  if (!encrypted && numbered) out.ranges = read_ranges(pdf, document);
  return out;
}

std::expected<std::string, std::string> page_labels_written(const Pdfium& pdf, FPDF_DOCUMENT document, bool encrypted,
                                                            const std::vector<LabelRange>& ranges) {
  if (encrypted) return std::unexpected(protected_refusal("page numbering"));
  return rewrite_objects(pdf, document, "could not read the document structure: ",
                         [&](QPDF& qpdf) -> std::expected<void, std::string> {
                           // libqpdf reports errors by throwing; here they become the error value
                           // that the callback's return type promises.
                           try {
                             QPDFObjectHandle catalog = qpdf.getRoot();
                             if (ranges.empty()) catalog.removeKey("/PageLabels");
                             else
                               catalog.replaceKey("/PageLabels",
                                                  velmo::markup::to_qpdf(velmo::markup::page_labels_dict(ranges), qpdf));
                           } catch (const std::exception& e) {
                             return std::unexpected(std::string(e.what()));
                           }
                           return {};
                         });
}

nlohmann::ordered_json page_labels_json(const PageLabels& labels) {
  // Made an array explicitly, since a default value would be written as null when there are no
  // ranges.
  nlohmann::ordered_json ranges = nlohmann::ordered_json::array();
  for (const LabelRange& r : labels.ranges) {
    nlohmann::ordered_json range;
    range["start"] = r.start;
    range["style"] = r.style;
    range["prefix"] = r.prefix;
    range["first"] = r.first;
    ranges.push_back(std::move(range));
  }
  return nlohmann::ordered_json::array({std::move(ranges), labels.labels});
}

}  // namespace ostrane::doc
